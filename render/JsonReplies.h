// The JSON error replies of the commands: the fixed message of each JSON
// error code (TJsonErrorCode) that has one. The renderer's JsonErrorReply
// and RunGuarded (HtmlShow.h) write the replies themselves.
#pragma once

#include <exception>
#include <string>

namespace kx {

class TResourceString;
class TSession;

// The message of codes 1, 2, 3, 4, 8 and 9; null for the codes whose text
// the command gives (99, and the printing and login codes).
const TResourceString* JsonErrorMessage(int ErrorCode);

// The text of a failure as the browser may see it, not yet escaped: a
// script's error text, or the failure's own message; but a database or
// library error, and a failure that names a form the session's role may not
// view, become the generic message whose details the log holds under its
// number (PublicErrors.h). Out of memory (IsOutOfMemory) raises
// std::bad_alloc instead, for the request's handler to answer.
std::string BrowserErrorText(const std::exception& E, const TSession* Session);

} // namespace kx
