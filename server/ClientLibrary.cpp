#include "server/ClientLibrary.h"

#include "base/Exceptions.h"
#include "data/DBEngine.h"
#include "db/FbClient.h"
#include "server/ServerMessages.h"

namespace kx {

std::string ClientLibraryPath(std::string_view Version, const std::string& AppDir) {
  if (Version == "2.5") return AppDir + "libfbclient.so";
  if (Version == "5") return AppDir + "fb5/libfbclient.so";
  throw Exception(rsunknownfbversion.Text());
}

void LoadClientLibrary(const std::string& Path) {
  // Never unloaded: the client registers exit hooks and threads of its own.
  // Every session's database engine connects through this one client.
  SetDBClient(TFbClient::Load(Path));
}

} // namespace kx
