/*
 * Reads parts of a zip archive through libzip and replaces or adds parts in it. The constructor
 * opens the archive, and Put, PutFile and PutText only queue changes, which reach the disk in
 * Commit. A package destroyed without a successful Commit leaves the file as it was. Failures are
 * thrown as EPrintFileError with a short reason and a longer message.
 */
#include "render/ZipPackage.h"

#include "base/SysUtils.h"
#include "render/PrintMessages.h"

#include <zip.h>

namespace kx {

void TZipPackage::Fail(const std::string& What, zip_error_t* Error,
                       EPrintFileError::TPart Part) const {
  const std::string Reason = Error ? zip_error_strerror(Error) : "unknown error";
  throw EPrintFileError(Part, Reason, What + ": " + Reason);
}

TZipPackage::TZipPackage(const std::string& Path, EPrintFileError::TPart Part)
    : FPath(Path), FPart(Part) {
  int Code = 0;
  FZip = zip_open(Path.c_str(), 0, &Code);
  if (!FZip) {
    // No archive handle exists to ask, so the message is built from the bare code; Reason copies
    // it before zip_error_fini frees it.
    zip_error_t E;
    zip_error_init_with_code(&E, Code);
    const std::string Reason = zip_error_strerror(&E);
    zip_error_fini(&E);
    throw EPrintFileError(Part, Reason, "Could not open the document " + Path + ": " + Reason);
  }
}

TZipPackage::~TZipPackage() {
  if (FZip) zip_discard(FZip);
}

bool TZipPackage::Has(const std::string& Name) const {
  return zip_name_locate(FZip, Name.c_str(), 0) >= 0;
}

std::string TZipPackage::Read(const std::string& Name) const {
  zip_stat_t St;
  zip_stat_init(&St);
  if (zip_stat(FZip, Name.c_str(), 0, &St) != 0)
    throw EPrintFileError(FPart, "it has no part " + Name,
                          "The document " + FPath + " has no part " + Name);
  // Checked before the buffer is allocated, so an oversized or unstated size costs no memory.
  if (!(St.valid & ZIP_STAT_SIZE) || St.size > MaxPackagePartSize) {
    const std::string Reason = Format(rspartoversized.Text(), {Name});
    throw EPrintFileError(FPart, Reason, FPath + ": " + Reason);
  }
  zip_file_t* F = zip_fopen(FZip, Name.c_str(), 0);
  if (!F) Fail("Could not read " + Name, zip_get_error(FZip));
  std::string Data(size_t(St.size), '\0');
  zip_int64_t Got = Data.empty() ? 0 : zip_fread(F, Data.data(), Data.size());
  // One byte more must not come: the stated size is what we allowed.
  char Extra;
  const bool More = zip_fread(F, &Extra, 1) > 0;
  zip_error_t* Err = zip_file_get_error(F);
  // Copied now because the error belongs to F, which zip_fclose frees.
  std::string Reason = Err ? zip_error_strerror(Err) : "";
  zip_fclose(F);
  // With a stated size of 10, both 8 bytes and an 11th byte end here.
  if (Got < 0 || size_t(Got) != Data.size() || More) {
    if (Reason.empty()) Reason = "its size is not the one the package states";
    throw EPrintFileError(FPart, Reason, "Could not read " + Name + " of " + FPath + ": " + Reason);
  }
  return Data;
}

// Takes over Source: libzip owns it once the call succeeds, and on failure it is freed here.
void TZipPackage::Put(const std::string& Name, zip_source_t* Source) {
  zip_int64_t Index = zip_name_locate(FZip, Name.c_str(), 0);
  if (Index >= 0) {
    if (zip_file_replace(FZip, zip_uint64_t(Index), Source, 0) != 0) {
      zip_source_free(Source);
      Fail("Could not replace " + Name, zip_get_error(FZip));
    }
    return;
  }
  if (zip_file_add(FZip, Name.c_str(), Source, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(Source);
    Fail("Could not add " + Name, zip_get_error(FZip));
  }
}

void TZipPackage::PutFile(const std::string& Name, const std::string& FilePath) {
  // The content is read during Commit, so the file must stay in place until then.
  zip_source_t* S = zip_source_file(FZip, FilePath.c_str(), 0, -1);
  if (!S) Fail("Could not read " + FilePath, zip_get_error(FZip), EPrintFileError::Document);
  Put(Name, S);
}

void TZipPackage::PutText(const std::string& Name, std::string Data) {
  // libzip does not copy the buffer, so the bytes must live in FBuffers until Commit.
  FBuffers.push_back(std::move(Data));
  const std::string& B = FBuffers.back();
  zip_source_t* S = zip_source_buffer(FZip, B.data(), B.size(), 0);
  if (!S) Fail("Could not write " + Name, zip_get_error(FZip));
  Put(Name, S);
}

void TZipPackage::Commit() {
  if (zip_close(FZip) != 0) Fail("Could not write the document " + FPath, zip_get_error(FZip));
  // zip_close has freed the handle; null keeps the destructor from discarding it again.
  FZip = nullptr;
}

} // namespace kx
