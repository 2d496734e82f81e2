// A read-only INI text reader: the syntax of the server's configuration file.
// Sections in square brackets, key=value lines; section names and keys are
// compared without regard to ASCII case; keys and values are trimmed of
// blanks; lines beginning with ";" or "#" are comments; no escapes, no quoting.
// A key given twice in one section keeps its first value; a section given
// twice adds its keys to the first one. Lines that are none of these (a key
// before any section, a line without "=") are kept aside, so that the
// settings can name them instead of dropping them unseen.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TIniReader {
public:
  TIniReader() = default;
  explicit TIniReader(std::string_view Text) { SetText(Text); }
  // Replaces the content with the parse of Text (a byte-order mark is skipped).
  void SetText(std::string_view Text);

  // Section names in file order, as written (a repeated name once).
  std::vector<std::string> Sections() const;
  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Key) const;

  // The value forms of the configuration: a missing or empty value gives
  // Default; an integer that does not read as a 32-bit whole number gives
  // Default; a boolean is true exactly when its first character is "1".
  std::string ReadString(std::string_view Section, std::string_view Key,
                         std::string_view Default) const;
  int32_t ReadInteger(std::string_view Section, std::string_view Key, int32_t Default) const;
  bool ReadBool(std::string_view Section, std::string_view Key, bool Default) const;

  // The keys of a section in file order, as written, with their values
  // (the first of a repeated key); empty for a section that is not there.
  std::vector<std::pair<std::string, std::string>> Keys(std::string_view Section) const;
  // Whether a Read* call asked for the key of the section.
  bool WasRead(std::string_view Section, std::string_view Key) const;

  // A line the reader could not place, with its number (1-based).
  struct TIgnoredLine {
    int Number = 0;
    std::string Text;            // trimmed
    bool OutsideSection = false; // a key=value line before any section
  };
  const std::vector<TIgnoredLine>& IgnoredLines() const { return FIgnored; }

private:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Keys;
  };
  const TSection* FindSection(std::string_view Section) const;
  const std::string* FindValue(std::string_view Section, std::string_view Key) const;

  std::vector<TSection> FSections;
  std::vector<TIgnoredLine> FIgnored;
  // "section\nkey", lower-cased in ASCII, of every key asked for.
  mutable std::set<std::string> FRead;
};

} // namespace kx
