// Our small layer over libzip for the zipped print formats (.docx, .docm,
// .odt, .ods): reading one part of a package into memory and editing a copy
// of a package in place. Nothing is ever unpacked to disk, so an entry name
// never becomes a path. Entries that are not replaced keep their bytes and
// their order (ODF's stored "mimetype" stays first); replaced ones keep
// their place, added ones go to the end.
#pragma once

#include "render/PrintFileError.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

struct zip;
struct zip_error;
struct zip_source;

namespace kx {

// The largest part read into memory: a template is a small document, and a
// part that unpacks to more is refused rather than exhausting memory.
constexpr uint64_t MaxPackagePartSize = uint64_t(256) << 20;

class TZipPackage {
public:
  // Opens an existing archive for reading and editing. Every failure of the
  // package raises EPrintFileError of Part (the template, or the document
  // made from it) with libzip's reason and, in its message, the path.
  explicit TZipPackage(const std::string& Path,
                       EPrintFileError::TPart Part = EPrintFileError::Template);
  // Without Commit every change is discarded.
  ~TZipPackage();
  TZipPackage(const TZipPackage&) = delete;
  TZipPackage& operator=(const TZipPackage&) = delete;

  bool Has(const std::string& Name) const;
  // The unpacked part; raises when it is missing, damaged or larger than
  // MaxPackagePartSize.
  std::string Read(const std::string& Name) const;
  // Replaces the entry of that name in its place, or adds it at the end.
  // The file is a document's (a picture it shows): its failure is one of the
  // document.
  void PutFile(const std::string& Name, const std::string& FilePath);
  void PutText(const std::string& Name, std::string Data);
  // Writes the archive with its changes; raises on failure.
  void Commit();

private:
  void Put(const std::string& Name, ::zip_source* Source);
  [[noreturn]] void Fail(const std::string& What, ::zip_error* Error,
                         EPrintFileError::TPart Part) const;
  [[noreturn]] void Fail(const std::string& What, ::zip_error* Error) const {
    Fail(What, Error, FPart);
  }

  std::string FPath;
  EPrintFileError::TPart FPart;
  ::zip* FZip = nullptr;
  std::deque<std::string> FBuffers; // kept alive until the archive is written
};

} // namespace kx
