// Where the server's files are: everything is found relative to the
// executable's directory, never the working directory. Also the layout of
// the cache folder (one folder per loaded design, one per browser session in
// it), the names of files copied into storage folders, and the reader of
// whole text files (page templates).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// The directory of the running executable, absolute, ending in "/".
std::string GetAppDir();
// Replaces the directory for the rest of the process (tests); "/" is added
// when missing. An empty text goes back to the executable's directory.
void SetAppDir(std::string_view Dir);
// GetAppDir() + "html/": the page templates.
std::string GetHtmlPath();

// The folder of generated files that the URLs "/cache/..." serve, ending in
// "/": GetAppDir() + "cache/" unless start-up placed it elsewhere (the
// setting CacheFolder) with SetCacheDir; an empty text goes back to that.
std::string GetCacheDir();
void SetCacheDir(std::string_view Dir);

// The cache folders of a loaded design (connection name, six-digit id) and
// of a session in it. AsUrl gives the form the static file handler serves
// ("/cache/..."), otherwise the file path under GetCacheDir(). The connection
// name is lower-cased (full Unicode mapping); every result ends in "/".
std::string GetMetaCachePath(std::string_view ConnName, std::string_view MetaId, bool AsUrl);
std::string GetCachePath(std::string_view ConnName, std::string_view MetaId,
                         std::string_view BrowserId, bool AsUrl);
std::string GetImagesCachePath(std::string_view ConnName, std::string_view MetaId, bool AsUrl);
std::string GetEmbeddedImagesPath(std::string_view ConnName, std::string_view MetaId, bool AsUrl);

// S unchanged when it begins with "/" or its first ":" is its second
// character (a drive form such as C:), otherwise GetAppDir() + S; so the
// empty text gives the application directory.
std::string GetAbsolutePath(std::string_view S);

// The file name part of a name a browser or a stored column gives: the last
// component ("/" and "\" both separate), NUL bytes dropped, "." and ".."
// empty; so the result, when not empty, names a file inside a folder.
std::string LastFileNameComponent(std::string_view FileName);
// Name as a file on disk may be named: unchanged up to 255 bytes, else its
// start cut at a character's end and its extension (up to 32 bytes) kept,
// 255 bytes in all. A browser may send a longer name (Windows allows 255
// characters, twice as many bytes in Cyrillic).
std::string DiskFileName(std::string_view Name);

// A print template's name (as a design or a script gives it) as a path
// relative to the templates folder: "\" read as "/", a leading "/" as the
// folder itself, "." and "a/.." segments resolved. Empty when the name
// leaves the folder (a ".." above it), contains a NUL or names no file.
// Every print path takes the template, and the place of its document in
// the session's cache folder, from this one answer.
std::string TemplateRelativePath(std::string_view Name);

// The name under which a file is copied into a storage folder:
// RecId "_" FieldId "_" name-without-extension, then the extension. The file
// name is reduced to its last component first ("/" and "\" both separate),
// NUL bytes are dropped and "." or ".." count as empty, so the result never
// leaves its folder; the name part is cut on a character boundary so that the
// whole result has at most 255 bytes (the file-system limit).
std::string MakeStorageFileName(int64_t RecId, int64_t FieldId, std::string_view FileName);

// The whole text of a file with every line end (LF, CR LF, CR) made LF and a
// final LF; a UTF-8 byte-order mark is dropped; an empty file gives "".
// Raises EFOpenError when the file cannot be opened, EInOutError when reading fails.
std::string LoadTextFile(const std::string& FileName);

} // namespace kx
