// The reply statuses of session commands beyond the standard HTTP ones. The
// page scripts tell a command's outcome by the status alone (the body is an
// update, a fragment, a JSON error object or a whole page), so these numbers
// are part of the protocol between the server and its page templates.
#pragma once

#include <cstdint>

namespace kx {

enum TReplyStatus : int32_t {
  // A whole error page: a script or other failure stopped a record page, the
  // opening of a new record or a report page.
  stFailedPage = 99,
  // A JSON command succeeded: the body is a page update, an HTML fragment, a
  // URL text or empty, as the command says.
  stJsonOk = 222,
  // A JSON command failed: the body is the JSON error object.
  stJsonError = 223,
  // Saving a record was refused by validation: a page update with the errors.
  stRecordInvalid = 224,
};

} // namespace kx
