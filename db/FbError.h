// The database error of the Firebird layer: the message text the client
// library makes from the status vector, with the primary error code and every
// code of the vector, so callers can tell a lock conflict by isc_lock_conflict
// as well as by its text.
#pragma once

#include "base/Exceptions.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace kx {

class TFbClient;

class EIBDatabaseError : public EDatabaseError {
public:
  EIBDatabaseError(std::string Msg, int64_t GdsCode, int SqlCode, std::vector<int64_t> Codes)
      : EDatabaseError(std::move(Msg)), FGdsCode(GdsCode), FSqlCode(SqlCode),
        FCodes(std::move(Codes)) {}
  const char* ClassName() const noexcept override { return "EIBDatabaseError"; }

  int64_t GDSErrorCode() const { return FGdsCode; } // the first code of the status vector
  int SQLCode() const { return FSqlCode; }
  // Whether Code is anywhere in the status vector (primary or secondary).
  bool HasErrorCode(int64_t Code) const;
  bool IsLockConflict() const; // isc_lock_conflict, isc_deadlock or isc_update_conflict
  // The attachment is gone: the connection to the server broke
  // (isc_network_error, isc_net_read_err, isc_net_write_err,
  // isc_lost_db_connection, isc_conn_lost) or the database or the
  // attachment was shut down (isc_shutdown, isc_att_shutdown).
  bool IsConnectionLost() const;
  // The engine could not get memory from the system (isc_virmemexh): the
  // embedded engine shares the process's.
  bool IsOutOfMemory() const;

private:
  int64_t FGdsCode;
  int FSqlCode;
  std::vector<int64_t> FCodes;
};

// Whether E says that memory ran out: std::bad_alloc, or the engine's
// isc_virmemexh. Such a failure is the server's state, not the request's:
// it is answered with 503 and a sentence, never as the command's error.
bool IsOutOfMemory(const std::exception& E);

// Raises EIBDatabaseError from a failed status vector, the message prefixed
// with Context (for example "Prepare: ") when it is not empty.
[[noreturn]] void RaiseFbError(const TFbClient& Client, const intptr_t* Status,
                               const std::string& Context);

} // namespace kx
