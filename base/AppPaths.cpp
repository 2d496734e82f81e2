// The application directory, cache paths, storage file names and the text
// file reader.
#include "base/AppPaths.h"

#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/Utf8.h"

#include <filesystem>
#include <mutex>

namespace kx {

namespace {

// Guards both overrides below. The getters copy the string while holding it, so a concurrent
// setter cannot change the text under a reader.
std::mutex AppDirLock;
std::string AppDirOverride;
std::string CacheDirOverride;

std::string WithSlash(std::string S) {
  if (S.empty() || S.back() != '/') S += '/';
  return S;
}

// The link is resolved once, on the first call, and the static keeps the answer for the process.
// If the link cannot be read, the working directory of that moment stands in.
std::string ExecutableDir() {
  static const std::string Dir = [] {
    std::error_code Ec;
    std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Ec);
    if (Ec) return WithSlash(std::filesystem::current_path(Ec).string());
    return WithSlash(Exe.parent_path().string());
  }();
  return Dir;
}

} // namespace

std::string GetAppDir() {
  {
    std::lock_guard<std::mutex> G(AppDirLock);
    if (!AppDirOverride.empty()) return AppDirOverride;
  }
  return ExecutableDir();
}

void SetAppDir(std::string_view Dir) {
  std::lock_guard<std::mutex> G(AppDirLock);
  AppDirOverride = Dir.empty() ? std::string() : WithSlash(std::string(Dir));
}

std::string GetHtmlPath() {
  return GetAppDir() + "html/";
}

std::string GetCacheDir() {
  {
    // The inner block releases the lock before GetAppDir runs: that function takes the same
    // non-recursive mutex, so calling it with the lock held would deadlock.
    std::lock_guard<std::mutex> G(AppDirLock);
    if (!CacheDirOverride.empty()) return CacheDirOverride;
  }
  return GetAppDir() + "cache/";
}

void SetCacheDir(std::string_view Dir) {
  std::lock_guard<std::mutex> G(AppDirLock);
  CacheDirOverride = Dir.empty() ? std::string() : WithSlash(std::string(Dir));
}

std::string GetMetaCachePath(std::string_view ConnName, std::string_view MetaId, bool AsUrl) {
  std::string R = AsUrl ? std::string("/cache/") : GetCacheDir();
  // No separator goes between name and id: "Sales" with "000012" gives "/cache/sales000012/" as a
  // URL.
  R += Utf8LowerCase(ConnName);
  R += MetaId;
  R += '/';
  return R;
}

std::string GetCachePath(std::string_view ConnName, std::string_view MetaId,
                         std::string_view BrowserId, bool AsUrl) {
  std::string R = GetMetaCachePath(ConnName, MetaId, AsUrl);
  R += BrowserId;
  R += '/';
  return R;
}

std::string GetImagesCachePath(std::string_view ConnName, std::string_view MetaId, bool AsUrl) {
  return GetMetaCachePath(ConnName, MetaId, AsUrl) + "img/";
}

std::string GetEmbeddedImagesPath(std::string_view ConnName, std::string_view MetaId, bool AsUrl) {
  return GetMetaCachePath(ConnName, MetaId, AsUrl) + "eimg/";
}

std::string GetAbsolutePath(std::string_view S) {
  if (!S.empty() && S[0] == '/') return std::string(S);
  if (S.find(':') == 1) return std::string(S);
  return GetAppDir() + std::string(S);
}

std::string TemplateRelativePath(std::string_view Name) {
  if (Name.find('\0') != std::string_view::npos) return {};
  std::string N(Name);
  for (char& C : N)
    if (C == '\\') C = '/';
  namespace fs = std::filesystem;
  // The normalisation is textual and touches no disk: "/a/../b.html" becomes "b.html", while
  // "a/../../b" keeps a leading ".." and is refused below.
  const fs::path Rel = fs::path(N).relative_path().lexically_normal();
  // "forms/" has an empty file name and "a/.." normalises to ".", so both give the empty result.
  if (Rel.empty() || *Rel.begin() == ".." || Rel.filename().empty() || Rel.filename() == "." ||
      Rel.filename() == "..")
    return {};
  return Rel.generic_string();
}

std::string LastFileNameComponent(std::string_view FileName) {
  // Only the last component counts, whichever separator the browser used.
  size_t Slash = FileName.find_last_of("/\\");
  if (Slash != std::string_view::npos) FileName.remove_prefix(Slash + 1);
  std::string Name;
  // NULs go before the dot test, so two dots with a NUL between them are seen as ".." and emptied.
  for (char C : FileName)
    if (C != '\0') Name += C;
  if (Name == "." || Name == "..") Name.clear();
  return Name;
}

std::string DiskFileName(std::string_view Name) {
  constexpr size_t MaxName = 255; // NAME_MAX of the file systems the server runs on
  constexpr size_t MaxExt = 32;
  if (Name.size() <= MaxName) return std::string(Name);
  const size_t Dot = Name.rfind('.');
  // The extension's length includes its dot; past 32 bytes it counts as part of the stem and is
  // cut with it. A 300-byte name ending in ".pdf" keeps at most 251 bytes of stem plus those 4.
  const std::string_view Ext =
      Dot == std::string_view::npos || Name.size() - Dot > MaxExt ? "" : Name.substr(Dot);
  const std::string_view Stem = Name.substr(0, Name.size() - Ext.size());
  return std::string(Utf8TruncateBytes(Stem, MaxName - Ext.size())) + std::string(Ext);
}

std::string MakeStorageFileName(int64_t RecId, int64_t FieldId, std::string_view FileName) {
  constexpr size_t MaxName = 255; // NAME_MAX of the file systems the server runs on
  const std::string Name = LastFileNameComponent(FileName);

  size_t Dot = Name.rfind('.');
  std::string Ext = Dot == std::string::npos ? std::string() : Name.substr(Dot);
  std::string Stem = Dot == std::string::npos ? Name : Name.substr(0, Dot);
  std::string Prefix = std::to_string(RecId) + "_" + std::to_string(FieldId) + "_";
  // The extension has no limit of its own here. The prefix "12_7_" takes 5 bytes, so an extension
  // of 251 or more would make the unsigned subtraction below wrap; the joined text is cut at its
  // end instead.
  if (Prefix.size() + Ext.size() > MaxName)
    return std::string(Utf8TruncateBytes(Prefix + Stem + Ext, MaxName));
  return Prefix + std::string(Utf8TruncateBytes(Stem, MaxName - Prefix.size() - Ext.size())) + Ext;
}

std::string LoadTextFile(const std::string& FileName) {
  TFileText F = TFileText::Read(FileName);
  if (!F && !F.Opened())
    throw EFOpenError("Unable to open file \"" + FileName + "\": " + F.Reason());
  if (!F) throw EInOutError(F.Message());
  const std::string& Raw = F.Text();

  std::string_view S = Raw;
  if (S.substr(0, 3) == "\xEF\xBB\xBF") S.remove_prefix(3);
  std::string R;
  R.reserve(S.size() + 1);
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] != '\r') {
      R += S[I];
      continue;
    }
    R += '\n';
    // The LF of a CR LF pair is skipped because its CR has already produced one: "a\r\nb\rc"
    // becomes "a\nb\nc\n".
    if (I + 1 < S.size() && S[I + 1] == '\n') ++I;
  }
  if (!R.empty() && R.back() != '\n') R += '\n';
  return R;
}

} // namespace kx
