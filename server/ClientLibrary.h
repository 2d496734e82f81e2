// Start-up's choice and load of the database client library by the
// configured Firebird version.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// "2.5" -> AppDir + "libfbclient.so", "5" -> AppDir + "fb5/libfbclient.so";
// any other value raises rsunknownfbversion.
std::string ClientLibraryPath(std::string_view Version, const std::string& AppDir);

// Loads the library (kept loaded for the life of the process); raises
// EInOutError naming the file and the loader's reason.
void LoadClientLibrary(const std::string& Path);

} // namespace kx
