// The parts of login that stand on their own: checking a user's name and
// password against a design's users, and the call point of the database's
// start-up action list. The login and logout themselves are operations of
// TMainServer (Login.cpp), since they work on its session list and design
// cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TkxUserManager;
class TSession;

// One user from one address (an IPv6 one: from one /64) holds at most this
// many live sessions of a connection: a further login of theirs ends their
// oldest one first, so that one user cannot fill the server's MaxSessions.
constexpr int MaxSessionsPerUserAndAddress = 4;

// What CheckUser answers besides a user id.
constexpr int32_t AnonymousUserId = -1; // the design has no users: anyone may log in
constexpr int32_t LoginFailedId = -2;

// The stored digest must be exactly the lower-case hexadecimal MD5 of the
// password's UTF-8 bytes, as the designer writes it (an upper-case stored
// digest never matches). Compared in constant time.
bool LoginDigestMatches(std::string_view StoredHex, std::string_view Password);

// AnonymousUserId when the design defines no users; LoginFailedId when no
// user has that name (UTF-8, case-insensitive, first match) or the password
// does not match; else the user's id.
int32_t CheckUser(const TkxUserManager& Users, std::string_view Name, std::string_view Password);

// The database's start-up action list, run after DATABASE_OPEN on a blank
// record set of no form. An empty text runs nothing; a message box or a page
// to go to ends the list for good (nothing resumes it); an action's error is
// raised to the caller, which shows it as the session's run-time error.
void RunStartActions(TSession& Session, const std::string& Actions);

} // namespace kx
