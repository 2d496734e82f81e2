// Templates and printed documents of the print tests as the tests see them:
// zipped packages built from XML strings, and a printed package read back
// entry by entry in its stored order.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kx::test {

using TEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP archive with the entries in order; "mimetype" is stored
// uncompressed, as OpenDocument files keep it.
void WritePackage(const std::string& Path, const TEntries& Entries);
// Every entry of the archive in its stored order, unpacked.
TEntries ReadPackage(const std::string& Path);
// The text of the entry of that name; "" and a test failure when absent.
std::string EntryText(const TEntries& Entries, const std::string& Name);
// Whether the text parses as XML and names no attribute twice in one tag
// (the reason in Error).
bool IsWellFormed(const std::string& Xml, std::string& Error);

} // namespace kx::test
