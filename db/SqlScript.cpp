/*
 * Cuts a script into statements and runs them one after another in the caller's transaction. The
 * whole text is split before anything runs, and SqlLexemeAt decides which stretches are copied
 * without a search for the terminator. RunSqlScript then prepares and executes the pieces, turning
 * COMMIT into a commit of the transaction object, and ExecuteSqlScript adds the final commit or
 * the rollback.
 */
#include "db/SqlScript.h"

#include "base/Exceptions.h"
#include "db/SqlLexemes.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <cctype>

namespace kx {

namespace {

std::string_view TrimSql(std::string_view S) {
  while (!S.empty() && std::isspace((unsigned char)S.front()))
    S.remove_prefix(1);
  while (!S.empty() && std::isspace((unsigned char)S.back()))
    S.remove_suffix(1);
  return S;
}

// Word must be given in upper case, since only S is folded. White space or the end must follow it,
// so SETTING does not match SET.
bool StartsWithWord(std::string_view S, std::string_view Word) {
  if (S.size() < Word.size()) return false;
  for (size_t I = 0; I < Word.size(); ++I)
    if (std::toupper((unsigned char)S[I]) != Word[I]) return false;
  return S.size() == Word.size() || std::isspace((unsigned char)S[Word.size()]);
}

// "SET TERM x" gives x; anything else gives "".
std::string SetTermArgument(std::string_view Stmt) {
  if (!StartsWithWord(Stmt, "SET")) return "";
  Stmt = TrimSql(Stmt.substr(3));
  if (!StartsWithWord(Stmt, "TERM")) return "";
  return std::string(TrimSql(Stmt.substr(4)));
}

bool IsCommit(std::string_view Stmt) {
  if (!StartsWithWord(Stmt, "COMMIT")) return false;
  std::string_view Rest = TrimSql(Stmt.substr(6));
  return Rest.empty() || (Rest.size() == 4 && StartsWithWord(Rest, "WORK"));
}

} // namespace

std::vector<std::string> SplitSqlScript(std::string_view Script, std::string Terminator) {
  std::vector<std::string> Out;
  std::string Cur;
  auto Flush = [&] {
    std::string_view T = TrimSql(Cur);
    std::string Term = SetTermArgument(T);
    if (!Term.empty())
      Terminator = Term;
    else if (!T.empty())
      Out.emplace_back(T);
    Cur.clear();
  };
  size_t I = 0, N = Script.size();
  while (I < N) {
    if (TSqlLexemeSpan L = SqlLexemeAt(Script, I); L.Kind != TSqlLexeme::None) {
      Cur.append(Script.substr(I, L.End - I));
      I = L.End;
    } else if (!Terminator.empty() && Script.compare(I, Terminator.size(), Terminator) == 0) {
      Flush();
      I += Terminator.size();
    } else {
      Cur += Script[I];
      ++I;
    }
  }
  // The last statement needs no terminator: what is left in Cur is flushed here.
  Flush();
  // A statement of only comments has nothing to run.
  std::vector<std::string> Result;
  for (std::string& S : Out) {
    std::string_view Rest = S;
    for (;;) {
      Rest = TrimSql(Rest);
      TSqlLexemeSpan L = SqlLexemeAt(Rest, 0);
      if (L.Kind != TSqlLexeme::LineComment && L.Kind != TSqlLexeme::BlockComment) break;
      // Only Rest moves, as a probe: a statement with code after its comments is kept together
      // with them.
      Rest.remove_prefix(L.End);
    }
    if (!Rest.empty()) Result.push_back(std::move(S));
  }
  return Result;
}

void RunSqlScript(TFbConnection& Conn, TFbTransaction& Trans, std::string_view Script,
                  const std::string& Terminator) {
  std::vector<std::string> Statements = SplitSqlScript(Script, Terminator);
  for (size_t I = 0; I < Statements.size(); ++I) {
    const std::string& Sql = Statements[I];
    if (IsCommit(Sql)) {
      Trans.Commit();
      continue;
    }
    try {
      TFbStatement S(Conn);
      S.Prepare(Trans, Sql, false);
      S.Execute(Trans);
    } catch (EDatabaseError& E) {
      // The number counts from 1 in the split list, where COMMIT has a place and SET TERM has
      // none.
      E.SetMessage("Script statement " + std::to_string(I + 1) + ": " + E.Message());
      throw;
    }
  }
}

void ExecuteSqlScript(TFbConnection& Conn, TFbTransaction& Trans, std::string_view Script,
                      const std::string& Terminator) {
  try {
    RunSqlScript(Conn, Trans, Script, Terminator);
    Trans.Commit();
  } catch (...) {
    try {
      // An error of the rollback itself is swallowed, so that the caller gets the first one. Work
      // before a COMMIT inside the script stays committed.
      Trans.Rollback();
    } catch (...) {
    }
    throw;
  }
}

} // namespace kx
