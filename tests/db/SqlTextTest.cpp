// Named parameters and script splitting: both must leave literals, quoted
// names and comments alone.
#include "base/Exceptions.h"
#include "db/SqlParams.h"
#include "db/SqlScript.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

struct TParamCase {
  const char* Sql;
  const char* Rewritten;
  std::vector<std::string> Names;
};

TEST(NamedParams, RewritesOnlyRealParameters) {
  const TParamCase Cases[] = {
      {"select * from t where id=:id", "select * from t where id=?", {"id"}},
      {"update t12 set id=:id,f101=:f101 where id=:id",
       "update t12 set id=?,f101=? where id=?",
       {"id", "f101", "id"}},
      {"select ':x' from t where a = :a", "select ':x' from t where a = ?", {"a"}},
      {"select 'it''s :no' from t", "select 'it''s :no' from t", {}},
      {"select \"odd:name\" from t where b=:b", "select \"odd:name\" from t where b=?", {"b"}},
      {"select 1 -- :comment\nfrom t where c=:c", "select 1 -- :comment\nfrom t where c=?", {"c"}},
      {"select /* :block */ 1 from t where d=:D_1",
       "select /* :block */ 1 from t where d=?",
       {"D_1"}},
      {"select ? from t where e=:e", "select ? from t where e=?", {"", "e"}},
      {"select '12:30' from t", "select '12:30' from t", {}},
      {"select a : b", "select a : b", {}},
      {"select 'unterminated :x", "select 'unterminated :x", {}},
  };
  for (const TParamCase& C : Cases) {
    TParsedSql P = ParseNamedParams(C.Sql);
    EXPECT_EQ(P.Sql, C.Rewritten) << C.Sql;
    EXPECT_EQ(P.Names, C.Names) << C.Sql;
  }
}

TEST(NamedParams, ParamsFoundCaseInsensitively) {
  TParams P;
  P.Add("Id");
  P.Set("ID", 5);
  ASSERT_NE(P.FindParam("id"), nullptr);
  EXPECT_EQ(P.FindParam("id")->Value.GetInt(), 5);
  EXPECT_EQ(P.FindParam("other"), nullptr);
  try {
    P.ParamByName("other");
    FAIL();
  } catch (const EDatabaseError& E) {
    EXPECT_STREQ(E.what(), "Parameter \"other\" not found");
  }
}

struct TScriptCase {
  const char* Script;
  std::vector<std::string> Statements;
};

TEST(SqlScript, SplitsAtTheTerminatorOnly) {
  const TScriptCase Cases[] = {
      {"create table a (x int); insert into a values (1);",
       {"create table a (x int)", "insert into a values (1)"}},
      {"insert into a values ('x;y'); select 1 from b",
       {"insert into a values ('x;y')", "select 1 from b"}},
      {"insert into \"we;ird\" values (1);", {"insert into \"we;ird\" values (1)"}},
      {"-- a comment; still a comment\nselect 1 from c;",
       {"-- a comment; still a comment\nselect 1 from c"}},
      {"/* one; two */ select 2 from d;", {"/* one; two */ select 2 from d"}},
      {";;  ;\n", {}},
      {"-- only a comment;\n", {}},
      {"set term ^ ;\ncreate procedure p as begin exit; end^\nset term ; ^\nselect 3 from e;",
       {"create procedure p as begin exit; end", "select 3 from e"}},
      {"SET TERM ~;EXECUTE BLOCK AS BEGIN delete from t where id=1; END~ EXECUTE BLOCK AS BEGIN "
       "END~",
       {"EXECUTE BLOCK AS BEGIN delete from t where id=1; END", "EXECUTE BLOCK AS BEGIN END"}},
      {"select 'it''s; fine' from f", {"select 'it''s; fine' from f"}},
  };
  for (const TScriptCase& C : Cases)
    EXPECT_EQ(SplitSqlScript(C.Script), C.Statements) << C.Script;
}

} // namespace
} // namespace kx
