// SQL scripts: the client runs one statement at a time, so a script is split
// at its terminator (";" unless SET TERM changes it), never inside string
// literals (q-strings too), quoted names or comments (SqlLexemes.h). Running
// a script executes each statement in a transaction; COMMIT [WORK]
// statements commit it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TFbConnection;
class TFbTransaction;

// The statements of Script, trimmed, without their terminators; SET TERM
// statements are consumed, empty statements dropped.
std::vector<std::string> SplitSqlScript(std::string_view Script, std::string Terminator = ";");

// Runs every statement of Script in Trans (":x" inside them is left to the
// server: PSQL bodies use it for variables). A failing statement raises with
// its number and the server's message; nothing is committed or rolled back.
void RunSqlScript(TFbConnection& Conn, TFbTransaction& Trans, std::string_view Script,
                  const std::string& Terminator = ";");

// RunSqlScript and a commit; any exception on the way rolls Trans back before
// it propagates, so half of a script is never committed later.
void ExecuteSqlScript(TFbConnection& Conn, TFbTransaction& Trans, std::string_view Script,
                      const std::string& Terminator = ";");

} // namespace kx
