// Which requests may send a body, and how much: decided right after the
// header, before a byte of the body is read. A client without a session
// cannot make the server hold more than a small body (a login's fields);
// only an upload command of a live session, or a request for its script
// handler, streams to disk.
#include "server/CommandTable.h"
#include "server/MainServer.h"
#include "server/StaticFiles.h"
#include "server/UrlGrammar.h"

#include "base/AppSettings.h"
#include "data/AddressFields.h"

namespace kx {

TBodyRoute TMainServer::BodyRouteOf(const TRequest& Req) {
  if (Req.Url == "/" || IsStaticUrl(Req.Url)) return TBodyRoute::Small;
  std::string Conn;
  if (!IsLocalPath(Req.PathPart) || !CheckConnectionName(Req.PathPart, Conn) ||
      !FSettings.DBList.FindItem(Conn))
    return TBodyRoute::Small;
  // The login's fields are small; a login is no session's request yet.
  if (Req.QueryString == "login") return TBodyRoute::Small;
  const std::string BrowserId = Req.GetCookie(Conn + "_browserid");
  if (!IsGuidText(BrowserId) || !HasLiveSession(BrowserId, Conn)) return TBodyRoute::Small;
  // The command word as the dispatcher will find it (the session's own
  // fields are filled later, under its lock).
  TAddressFields Scratch;
  std::string Word;
  ParseQuery(Scratch, Req.QueryFields, Word);
  const TCommand C = FindCommand(Word).Command;
  // A word the server has no command for goes to the session's script
  // request handler, which reads uploads as files as the upload commands do.
  if (C == TCommand::UploadImage || C == TCommand::UploadFile || C == TCommand::Unknown)
    return TBodyRoute::Upload;
  return TBodyRoute::Memory;
}

} // namespace kx
