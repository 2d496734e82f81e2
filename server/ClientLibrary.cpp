#include "server/ClientLibrary.h"

#include "base/Exceptions.h"
#include "server/ServerMessages.h"

#include <dlfcn.h>

namespace kx {

std::string ClientLibraryPath(std::string_view Version, const std::string& AppDir) {
  if (Version == "2.5") return AppDir + "libfbclient.so";
  if (Version == "5") return AppDir + "fb5/libfbclient.so";
  throw Exception(rsunknownfbversion.Text());
}

void LoadClientLibrary(const std::string& Path) {
  // Never closed: the client registers exit hooks and threads of its own.
  void* H = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (H) return;
  const char* Why = ::dlerror();
  throw EInOutError("Can not load the client library " + Path + ": " + (Why ? Why : "unknown"));
}

} // namespace kx
