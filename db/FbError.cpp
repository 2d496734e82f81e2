/*
 * Turns a Firebird status vector into an EIBDatabaseError and classifies such errors afterwards.
 * RaiseFbError gathers the message text and every error code; the predicates search that whole
 * list, so a code matches even when it is not the first.
 */
#include "db/FbError.h"

#include "db/FbClient.h"

#include <algorithm>
#include <new>

namespace kx {

bool EIBDatabaseError::HasErrorCode(int64_t Code) const {
  return std::find(FCodes.begin(), FCodes.end(), Code) != FCodes.end();
}

bool EIBDatabaseError::IsLockConflict() const {
  return HasErrorCode(isc_lock_conflict) || HasErrorCode(isc_deadlock) ||
         HasErrorCode(isc_update_conflict);
}

bool EIBDatabaseError::IsConnectionLost() const {
  for (int64_t Code : {isc_network_error, isc_net_read_err, isc_net_write_err,
                       isc_lost_db_connection, isc_conn_lost, isc_shutdown, isc_att_shutdown})
    if (HasErrorCode(Code)) return true;
  return false;
}

bool EIBDatabaseError::IsOutOfMemory() const {
  return HasErrorCode(isc_virmemexh);
}

bool IsOutOfMemory(const std::exception& E) {
  if (dynamic_cast<const std::bad_alloc*>(&E)) return true;
  const auto* Db = dynamic_cast<const EIBDatabaseError*>(&E);
  return Db && Db->IsOutOfMemory();
}

// Collects the error codes of a status vector: clusters of isc_arg_gds codes
// with their arguments, ended by isc_arg_end.
static std::vector<int64_t> StatusCodes(const ISC_STATUS* Status) {
  std::vector<int64_t> Codes;
  // The step must match each cluster's size, or an argument would be read as a kind. For example,
  // gds, code, cstring, length, pointer, end takes steps of 2 and 3 and yields one code.
  for (const ISC_STATUS* P = Status; *P != isc_arg_end;) {
    ISC_STATUS Kind = *P++;
    if (Kind == isc_arg_gds) {
      Codes.push_back(*P++);
    } else if (Kind == isc_arg_cstring) {
      P += 2; // length and pointer
    } else {
      ++P; // one argument: number, string pointer, sql state...
    }
  }
  return Codes;
}

void RaiseFbError(const TFbClient& Client, const intptr_t* Status, const std::string& Context) {
  std::string Msg;
  const ISC_STATUS* P = Status;
  char Buf[1024];
  // fb_interpret advances P one message per call and gives 0 at the end; Status keeps the start
  // for the calls below.
  while (Client.fb_interpret(Buf, sizeof Buf, &P) > 0) {
    if (!Msg.empty()) Msg += "\n";
    Msg += Buf;
  }
  if (Msg.empty()) Msg = "unknown Firebird error";
  std::vector<int64_t> Codes = StatusCodes(Status);
  // 0 stands for a vector without any gds code.
  int64_t Gds = Codes.empty() ? 0 : Codes.front();
  int SqlCode = int(Client.isc_sqlcode(Status));
  throw EIBDatabaseError(Context + Msg, Gds, SqlCode, std::move(Codes));
}

} // namespace kx
