// The JSON error replies of the commands: the fixed message of each JSON
// error code (TJsonErrorCode) that has one. The renderer's JsonErrorReply
// and RunGuarded (HtmlShow.h) write the replies themselves.
#pragma once

namespace kx {

class TResourceString;

// The message of codes 1, 2, 3, 4, 8 and 9; null for the codes whose text
// the command gives (99, and the printing and login codes).
const TResourceString* JsonErrorMessage(int ErrorCode);

} // namespace kx
