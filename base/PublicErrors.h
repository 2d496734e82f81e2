// What a browser may be told of a failure. The server's own messages (the
// message table's texts, the checks' refusals) go out as they are; a
// database error or any other failure whose text comes from a library
// (Firebird's statement errors quote the statement, names and typed text;
// a C++ library's texts describe the server's insides) goes out as a
// generic message with a number, and its whole text goes to the log under
// that number, so the one who reads the log finds it from what the user
// reports.
#pragma once

#include "base/Messages.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace kx {

KX_RESOURCESTRING(rsdatabaseerror, "Database error %d. The server log holds its details.");
KX_RESOURCESTRING(rsservererror, "Server error %d. The server log holds its details.");

// True for a failure whose text is not the server's own: a database error
// (EDatabaseError and what derives from it) or an exception that is not one
// of the server's (std::exception from a library).
bool IsPrivateError(const std::exception& E);

// Writes "Error N: <class>: <text>" to the log under a new number N and
// answers the generic message of that number: the database error's for a
// database error, else the server error's.
std::string LogPrivateError(const std::exception& E);
// The same for a failure known only by its text (Detail), with the
// database error's message.
std::string LogPrivateError(std::string_view Detail, bool Database);

// The text of E a browser may see: its own message, or LogPrivateError.
std::string PublicErrorText(const std::exception& E);

} // namespace kx
