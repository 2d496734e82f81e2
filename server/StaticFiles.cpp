#include "server/StaticFiles.h"

#include "base/Logger.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"
#include "server/MimeTypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace kx {

namespace {

constexpr std::string_view NoStore = "no-store, no-cache, must-revalidate";

// A decoded path that holds NUL or a ".." segment could name a file outside
// its folder (or cut the name short): such a request is not served.
bool IsSafeDecodedPath(std::string_view P) {
  if (P.find('\0') != std::string_view::npos) return false;
  size_t Start = 0;
  while (Start <= P.size()) {
    size_t End = P.find('/', Start);
    if (End == std::string_view::npos) End = P.size();
    if (P.substr(Start, End - Start) == "..") return false;
    Start = End + 1;
  }
  return true;
}

// The file opened for reading when it is a regular file, else none; St
// gets its status.
TUniqueFd OpenRegularFile(const std::string& FileName, struct stat& St) {
  TUniqueFd Fd(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (Fd && ::fstat(Fd.Get(), &St) == 0 && S_ISREG(St.st_mode)) return Fd;
  return {};
}

std::string ValidatorOf(const struct stat& St) {
  return std::to_string(static_cast<long long>(St.st_mtime));
}

void NotFound(TResponse& Res) {
  Res.Code = 404;
  Res.Body.clear();
  Res.ContentFile.clear();
  Res.SetContentFd({});
}

bool StartsWith(std::string_view S, std::string_view P) {
  return S.substr(0, P.size()) == P;
}

// The Content-Disposition of a cache file fetched with "name=" in its query
// (a field's download, whose file on disk may bear a shortened name): an
// attachment under that whole name, RFC 6266's filename* for UTF-8 and a
// plain filename of ASCII for old clients. Control characters and bytes
// that are no UTF-8 become "_": a name that cannot be sent as it is still
// makes the file an attachment, never a page shown inline. Empty without a
// name.
std::string DownloadDisposition(std::string_view Query) {
  std::string Name;
  for (const TQueryParam& P : SplitQuery(Query))
    if (P.Name == "name") Name = ReplaceControlChars(P.Value);
  if (Name.empty()) return {};
  std::string Plain;
  for (unsigned char C : Name)
    Plain += C >= 0x80 || C == '"' || C == '\\' ? '_' : char(C);
  return "attachment; filename=\"" + Plain + "\"; filename*=UTF-8''" + PercentEncode(Name);
}

void ServeFile(const TRequest& Req, TResponse& Res, const std::string& AppDir,
               const std::string& CacheDir) {
  Res.SetHeader("X-Content-Type-Options", "nosniff");
  std::string Decoded = DecodeURLElement(Req.PathPart);
  if (!IsSafeDecodedPath(Decoded)) return NotFound(Res);
  // The cache folder may lie elsewhere than beside the executable (an
  // installed server writes only under /var).
  constexpr std::string_view CacheUrl = "/cache/";
  const bool InCacheDir = StartsWith(Decoded, CacheUrl);
  const std::string& Dir = InCacheDir ? CacheDir : AppDir;
  const std::string Rel = Decoded.substr(InCacheDir ? CacheUrl.size() : 1);
  std::string FileName = Dir + Rel;
  bool IsCache = Req.Url.find("/cache/") != std::string::npos;
  if (IsCache) Res.SetHeader("Content-Security-Policy", "sandbox");
  Res.SetHeader("Content-Type", MimeByExt(UrlPathExt(Req.PathPart)));

  struct stat St {};
  TUniqueFd Fd = OpenRegularFile(FileName, St);
  // A file that is not there is the client's matter, not the server's: any
  // client may ask for names that do not exist, and must not fill the log.
  if (!Fd) return NotFound(Res);
  std::string Validator = ValidatorOf(St);
  if (!IsCache && Req.GetHeader("If-None-Match") == Validator) {
    Res.Code = 304;
    Res.SetHeader("ETag", Validator);
    return;
  }
  Res.ContentFile = FileName;
  Res.SetContentFd(std::move(Fd), St.st_size);
  if (IsCache) {
    Res.SetHeader("Cache-Control", NoStore);
    if (std::string D = DownloadDisposition(Req.QueryString); !D.empty())
      Res.SetHeader("Content-Disposition", D);
  } else
    Res.SetHeader("ETag", Validator);
}

void ServeAcme(const TRequest& Req, TResponse& Res, const std::string& AppDir) {
  Res.SetHeader("X-Content-Type-Options", "nosniff");
  std::string Decoded = DecodeURLElement(Req.PathPart);
  if (!IsSafeDecodedPath(Decoded)) return NotFound(Res);
  std::string FileName = AppDir + "letsencrypt/" + Decoded.substr(1);
  struct stat St {};
  TUniqueFd Fd = OpenRegularFile(FileName, St);
  if (!Fd) return NotFound(Res);
  Res.ContentFile = FileName;
  Res.SetContentFd(std::move(Fd), St.st_size);
  WriteLog("Let's Encrypt verify: " + AppDir + "letsencrypt/" + LogClientText(Decoded.substr(1)));
}

} // namespace

std::string FileValidator(const std::string& FileName) {
  struct stat St {};
  if (::stat(FileName.c_str(), &St) != 0) return "-1";
  return ValidatorOf(St);
}

namespace {

bool IsFileUrl(std::string_view Url) {
  return StartsWith(Url, "/img/") || StartsWith(Url, "/html/") || StartsWith(Url, "/cache/") ||
         Url == "/favicon.ico";
}

bool IsAcmeUrl(std::string_view Url) {
  return StartsWith(Url, "/.well-known/acme-challenge/");
}

} // namespace

bool IsStaticUrl(std::string_view Url) {
  return IsFileUrl(Url) || IsAcmeUrl(Url);
}

bool ServeStaticRequest(const TRequest& Req, TResponse& Res, const std::string& AppDir,
                        const std::string& CacheDir) {
  if (IsFileUrl(Req.Url)) {
    ServeFile(Req, Res, AppDir, CacheDir);
    return true;
  }
  if (IsAcmeUrl(Req.Url)) {
    ServeAcme(Req, Res, AppDir);
    return true;
  }
  return false;
}

} // namespace kx
