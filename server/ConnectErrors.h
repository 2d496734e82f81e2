// What the log says about a database connect that failed: the reason as
// the engine gave it, and, where the reason shows a fault of the set-up
// rather than of the database, a second line saying what to change. The
// embedded engine keeps its lock files in a folder that belongs to the
// group firebird (mode 0770); a service user outside that group gets only
// Firebird's "operating system directive access failed / Permission
// denied", which does not say what to do.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kx {

// The embedded engine's lock folder: FIREBIRD_LOCK when set, else the one
// Debian's Firebird 3 uses (/tmp/firebird, made by its tmpfiles.d entry).
std::string EmbeddedLockFolder();

// The advice for a connect error Reason when it is the lock folder refusing
// access (the reason names LockFolder and "Permission denied"); empty for
// any other reason.
std::string LockFolderAdvice(std::string_view Reason, std::string_view LockFolder);

// Logs "Connect error. Connection <Conn>: <class>: <reason>" and the
// advice line, if there is one.
void LogConnectError(const std::string& Conn, const std::exception& E);

} // namespace kx
