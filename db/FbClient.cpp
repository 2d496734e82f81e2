/*
 * Loads the Firebird client at run time and hands out a shared object whose function pointers are
 * all resolved. A failure at any step raises EDatabaseError, so no caller receives a partly filled
 * client.
 */
#include "db/FbClient.h"

#include "base/Exceptions.h"

#include <dlfcn.h>

namespace kx {

std::shared_ptr<TFbClient> TFbClient::Load(const std::string& Path) {
  // RTLD_NOW makes the library's own missing symbols fail here, not at a later call.
  void* Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    const char* Why = dlerror();
    throw EDatabaseError("Can not load the Firebird client library \"" + Path +
                         "\": " + (Why ? Why : "unknown error"));
  }
  // The private constructor rules out std::make_shared.
  std::shared_ptr<TFbClient> Client(new TFbClient());
  Client->FPath = Path;
  Client->FHandle = Handle;
#define KX_FB_RESOLVE(Name)                                                                        \
  {                                                                                                \
    void* Sym = dlsym(Handle, #Name);                                                              \
    if (!Sym)                                                                                      \
      throw EDatabaseError("Firebird client library \"" + Path +                                   \
                           "\": entry point " #Name " not found");                                 \
    Client->Name = reinterpret_cast<decltype(Client->Name)>(Sym);                                  \
  }
  try {
    // The defaulted destructor leaves the handle alone, so a failed lookup must close it here.
    KX_FB_ENTRY_POINTS(KX_FB_RESOLVE)
  } catch (...) {
    // Nothing of the library has run yet, so unloading it is safe here.
    dlclose(Handle);
    throw;
  }
#undef KX_FB_RESOLVE
  return Client;
}

} // namespace kx
