// A streaming reader of multipart/form-data bodies: fields are kept in wire
// order, file parts go straight into temporary files, so an upload never
// sits in memory whole.
#pragma once

#include "base/Exceptions.h"
#include "base/HttpTypes.h"
#include "base/UniqueFd.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

KX_DECLARE_EXCEPTION(EMultipartError, Exception);

struct TMultipartLimits {
  size_t MaxHeaderBytes = 16 * 1024;      // the header block of one part
  size_t MaxFieldBytes = 8 * 1024 * 1024; // all plain fields together
  size_t MaxParts = 1000;
};

// The boundary of a "multipart/form-data; boundary=..." content type;
// empty for any other type.
std::string MultipartBoundary(std::string_view ContentType);

class TMultipartParser {
public:
  // Temporary files are made in TempDir (which must exist). With an empty
  // TempDir the body may not reach the disk: file parts are read and
  // dropped, and only the plain fields are kept.
  TMultipartParser(std::string_view Boundary, std::string TempDir, TMultipartLimits Limits = {});
  TMultipartParser(const TMultipartParser&) = delete;
  TMultipartParser& operator=(const TMultipartParser&) = delete;

  // Takes the next piece of the body; raises EMultipartError for a body that
  // breaks the format or a limit.
  void Feed(std::string_view Data);
  // The body has ended; raises when the closing boundary was not seen.
  void Finish();

  TFieldList Fields;
  std::vector<std::unique_ptr<TUploadedFile>> Files;

private:
  enum class TState { Preamble, AfterBoundary, Headers, Data, Done };
  void Process();
  void StartPart(std::string_view HeaderBlock);
  void PartData(std::string_view Data);
  void EndPart();

  std::string FDelimiter; // CR LF "--" boundary
  std::string FTempDir;
  TMultipartLimits FLimits;
  std::string FBuf;
  TState FState = TState::Preamble;
  size_t FParts = 0;
  size_t FFieldBytes = 0;
  bool FInFile = false;
  bool FSkipPart = false;
  TUniqueFd FFd; // the file part being written
  std::string FFieldName;
  std::string FFieldValue;
};

} // namespace kx
