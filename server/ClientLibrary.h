// Start-up's choice and load of the database client library by the
// configured Firebird version.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// "2.5" -> AppDir + "libfbclient.so", "5" -> AppDir + "fb5/libfbclient.so";
// any other value raises rsunknownfbversion.
std::string ClientLibraryPath(std::string_view Version, const std::string& AppDir);

// Loads the library and resolves its entry points (kept loaded for the life
// of the process) and makes it the client of every database engine; raises
// EDatabaseError naming the file and the loader's reason.
void LoadClientLibrary(const std::string& Path);

} // namespace kx
