// Every statement of the corpus printed and run on Firebird 3 next to the
// text it was read from, and both compared by what they do: data statements
// change the same rows; schema statements, procedures, triggers and
// privileges leave the same metadata (the engine's compiled BLR included)
// and the procedures and triggers then give the same results; CREATE
// DATABASE makes the same database; COMMIT, ROLLBACK and CONNECT do the same
// in isql-fb.
#include "FirebirdScratch.h"
#include "SqlCorpus.h"

#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "sql/SqlParser.h"
#include "sql/SqlTreeSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::TCorpusCase;

std::string Printed(const TCorpusCase& C) {
  return ParseAndPrintSQL(C.Text);
}

bool IsCreateDatabase(const TCorpusCase& C) {
  std::istringstream In(C.Text);
  TSQLParser P(In);
  return dynamic_cast<TSQLCreateDatabaseStatement*>(P.Parse().get()) != nullptr;
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  for (size_t Pos = 0; (Pos = Text.find(From, Pos)) != std::string::npos; Pos += To.size())
    Text.replace(Pos, From.size(), To);
  return Text;
}

// Values as text; the bytes of binary values (BLR) as escapes.
std::string Printable(const std::string& Text) {
  std::string Result;
  for (unsigned char C : Text) {
    if (C >= 0x20 && C < 0x7F) {
      Result += static_cast<char>(C);
      continue;
    }
    char Buf[8];
    std::snprintf(Buf, sizeof Buf, "\\x%02X", C);
    Result += Buf;
  }
  return Result;
}

std::string Lines(const std::vector<std::string>& Rows) {
  std::string Result;
  for (const std::string& R : Rows)
    Result += Printable(R) + "\n";
  return Result;
}

// A statement run in its own committed transaction: "" or the error.
std::string Execute(TFbConnection& Conn, const std::string& Sql) {
  try {
    Conn.ExecuteDirect(Sql);
    return {};
  } catch (const Exception& E) {
    return "error: " + E.Message();
  }
}

// The rows a statement returns and how many it changed.
std::string Outcome(TFbStatement& S) {
  std::vector<std::string> Rows;
  while (S.ColumnCount() > 0 && S.Fetch()) {
    std::string Row;
    for (int I = 0; I < S.ColumnCount(); ++I)
      Row += (S.IsNull(I) ? std::string("<null>") : S.GetValue(I).AsString()) + "|";
    Rows.push_back(Row);
  }
  return Lines(Rows) + "rows affected: " + std::to_string(S.RowsAffected()) + "\n";
}

// A call run and committed: its rows and the rows it changed, or the error.
std::string Call(TFbConnection& Conn, const std::string& Sql) {
  try {
    TFbTransaction W(Conn);
    W.Params = {"write", "read_committed", "rec_version", "nowait"};
    TFbStatement S(Conn);
    S.Prepare(W, Sql, false);
    S.Execute(W);
    std::string Result = Outcome(S);
    W.Commit();
    return Result;
  } catch (const Exception& E) {
    return "error: " + E.Message();
  }
}

// What the schema statements leave behind, read from the system tables:
// names, types, flags and the compiled BLR of defaults, checks, computed
// columns, views, triggers and procedures (source texts are left out: they
// keep the text as written).
const char* const MetadataQueries[] = {
    "select rdb$relation_name, rdb$relation_type, rdb$view_blr, rdb$external_file "
    "from rdb$relations where coalesce(rdb$system_flag, 0) = 0 order by 1",
    "select rdb$relation_name, rdb$field_name, rdb$field_position, rdb$field_source, "
    "rdb$null_flag, rdb$default_value, rdb$collation_id from rdb$relation_fields "
    "where coalesce(rdb$system_flag, 0) = 0 order by 1, 2",
    "select rdb$field_name, rdb$field_type, rdb$field_sub_type, rdb$field_length, rdb$field_scale, "
    "rdb$field_precision, rdb$segment_length, rdb$character_set_id, rdb$collation_id, "
    "rdb$character_length, rdb$dimensions, rdb$null_flag, rdb$default_value, rdb$validation_blr, "
    "rdb$computed_blr from rdb$fields where coalesce(rdb$system_flag, 0) = 0 order by 1",
    "select rdb$field_name, rdb$dimension, rdb$lower_bound, rdb$upper_bound "
    "from rdb$field_dimensions order by 1, 2",
    "select rdb$constraint_name, rdb$constraint_type, rdb$relation_name, rdb$index_name "
    "from rdb$relation_constraints order by 1",
    "select rdb$constraint_name, rdb$const_name_uq, rdb$update_rule, rdb$delete_rule "
    "from rdb$ref_constraints order by 1",
    "select rdb$constraint_name, rdb$trigger_name from rdb$check_constraints order by 1, 2",
    "select rdb$index_name, rdb$relation_name, rdb$unique_flag, rdb$index_inactive, "
    "rdb$index_type, rdb$foreign_key from rdb$indices where coalesce(rdb$system_flag, 0) = 0 "
    "order by 1",
    "select s.rdb$index_name, s.rdb$field_name, s.rdb$field_position from rdb$index_segments s "
    "join rdb$indices i on i.rdb$index_name = s.rdb$index_name "
    "where coalesce(i.rdb$system_flag, 0) = 0 order by 1, 3",
    "select rdb$trigger_name, rdb$relation_name, rdb$trigger_sequence, "
    "rdb$trigger_inactive, rdb$trigger_blr, rdb$flags from rdb$triggers "
    "where coalesce(rdb$system_flag, 0) <> 1 order by 1",
    "select rdb$procedure_name, rdb$procedure_inputs, rdb$procedure_outputs, rdb$procedure_blr, "
    "rdb$procedure_type from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 order by 1",
    "select p.rdb$procedure_name, p.rdb$parameter_name, p.rdb$parameter_number, "
    "p.rdb$parameter_type, p.rdb$field_source, p.rdb$default_value, p.rdb$null_flag, "
    "p.rdb$parameter_mechanism, p.rdb$collation_id, f.rdb$field_type, f.rdb$field_length, "
    "f.rdb$field_scale, f.rdb$character_set_id from rdb$procedure_parameters p "
    "join rdb$fields f on f.rdb$field_name = p.rdb$field_source "
    "where coalesce(p.rdb$system_flag, 0) = 0 order by 1, 4, 3",
    "select rdb$exception_name, rdb$message from rdb$exceptions order by 1",
    "select rdb$role_name, rdb$owner_name from rdb$roles where coalesce(rdb$system_flag, 0) = 0 "
    "order by 1",
    "select rdb$user, rdb$grantor, rdb$privilege, rdb$grant_option, rdb$relation_name, "
    "rdb$field_name, rdb$user_type, rdb$object_type from rdb$user_privileges "
    "where rdb$grantor is not null order by 1, 3, 5, 6, 7, 8, 4",
    "select rdb$function_name, rdb$module_name, rdb$entrypoint, rdb$return_argument "
    "from rdb$functions where coalesce(rdb$system_flag, 0) = 0 order by 1",
    "select rdb$function_name, rdb$argument_position, rdb$mechanism, rdb$field_type, "
    "rdb$field_scale, rdb$field_length, rdb$field_sub_type, rdb$character_set_id, "
    "rdb$field_precision, rdb$character_length from rdb$function_arguments order by 1, 2",
    "select rdb$file_name, rdb$file_sequence, rdb$file_start, rdb$file_length, rdb$file_flags, "
    "rdb$shadow_number from rdb$files order by 6, 2",
};

// A table trigger's type as its moment and its set of operations. The
// number also encodes the order the operations were written in, which the
// statement tree does not keep (it prints them as DELETE, INSERT, UPDATE)
// and which does not change when the trigger fires.
std::string TriggerType(int Type) {
  if (Type <= 0 || Type >= 128) return std::to_string(Type); // not a table trigger
  std::string Result = (Type - 1) % 2 ? "AFTER" : "BEFORE";
  std::set<std::string> Operations;
  for (int Slots = (Type - 1) / 2 + 1; Slots != 0; Slots >>= 2)
    Operations.insert((Slots & 3) == 1 ? "INSERT" : (Slots & 3) == 2 ? "UPDATE" : "DELETE");
  for (const std::string& O : Operations)
    Result += " " + O;
  return Result;
}

const char* const TriggerTypesQuery = "select rdb$trigger_name, rdb$trigger_type from rdb$triggers "
                                      "where coalesce(rdb$system_flag, 0) <> 1 order by 1";

const char* const GeneratorsQuery =
    "select rdb$generator_name from rdb$generators where coalesce(rdb$system_flag, 0) = 0 "
    "order by 1";

// The metadata of a database, its scratch folder written as "@DIR@".
std::string Metadata(TFbConnection& Conn, const std::string& Dir) {
  std::string Result;
  for (const char* Q : MetadataQueries)
    Result += std::string(Q).substr(0, 60) + "\n" + Lines(test::QueryRows(Conn, Q));
  TFbTransaction Read(Conn);
  TFbStatement Types(Conn);
  Types.Prepare(Read, TriggerTypesQuery, false);
  Types.Execute(Read);
  while (Types.Fetch())
    Result += Types.GetValue(0).AsString() + " " +
              TriggerType(static_cast<int>(Types.GetValue(1).AsInteger())) + "\n";
  // Generator values are no column of a system table.
  for (const std::string& Row : test::QueryRows(Conn, GeneratorsQuery)) {
    std::string Name = Row.substr(0, Row.find_last_not_of(" |") + 1);
    Result += Name + " = " +
              Lines(test::QueryRows(Conn, "select gen_id(\"" + Name + "\", 0) from rdb$database"));
  }
  return Replaced(Result, Dir, "@DIR@");
}

// The lines of one text missing from the other: "- " for the expected
// text's, "+ " for the actual text's. Empty when both hold the same lines.
std::string LineDifference(const std::string& Expected, const std::string& Actual) {
  auto Split = [](const std::string& Text) {
    std::multiset<std::string> Set;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);)
      Set.insert(Line);
    return Set;
  };
  const std::multiset<std::string> E = Split(Expected), A = Split(Actual);
  std::vector<std::string> Missing, Extra;
  std::set_difference(E.begin(), E.end(), A.begin(), A.end(), std::back_inserter(Missing));
  std::set_difference(A.begin(), A.end(), E.begin(), E.end(), std::back_inserter(Extra));
  std::string Result;
  for (const std::string& L : Missing)
    Result += "- " + L + "\n";
  for (const std::string& L : Extra)
    Result += "+ " + L + "\n";
  return Result;
}

// --- data statements ---

class SqlStatementsFirebird : public ::testing::Test {
protected:
  static std::string Folder(const std::string& Name) {
    std::string Dir = test::FirebirdScratchDir() + "/" + Name;
    fs::create_directories(Dir);
    return Dir;
  }
};

// Rows changed, rows returned and the tables afterwards, rolled back again.
std::string DataOutcome(TFbConnection& Conn, const std::string& Sql) {
  // A generator keeps its steps through a rollback.
  Conn.ExecuteDirect("set generator gen_stock to 0");
  TFbTransaction W(Conn);
  W.Params = {"write", "read_committed", "rec_version", "nowait"};
  std::string Result;
  try {
    TFbStatement S(Conn);
    S.Prepare(W, Sql, false);
    S.Execute(W);
    Result = Outcome(S);
    for (const char* Table :
         {"select * from items order by code", "select * from stock order by id",
          "select * from \"Mixed Case\" order by 1", "select * from log_table order by 1, 2"})
      Result += Lines(test::QueryRows(Conn, W, Table));
  } catch (const Exception& E) {
    Result = "error: " + E.Message();
  }
  W.Rollback();
  return Result;
}

TEST_F(SqlStatementsFirebird, DataStatementsChangeTheSameRows) {
  auto Conn = test::CreateScratchDatabase(Folder("data") + "/data.fdb");
  for (const char* Sql : {
           "create generator gen_stock",
           "create table items (code varchar(10) not null primary key, name varchar(40), "
           "price numeric(15, 2), kind varchar(10))",
           "create table stock (id integer, code varchar(10), qty integer)",
           "create table \"Mixed Case\" (\"Value\" integer, plain varchar(10))",
           "create table log_table (id integer, msg varchar(100))",
           "create procedure p_double (x integer) returns (y integer) as begin y = x * 2; end",
           "create procedure p_pair (a integer, b varchar(10)) returns (r varchar(20)) as "
           "begin r = b || ':' || a; end",
           "insert into items values ('A10', 'Apricot', 0.80, 'fruit')",
           "insert into items values ('B20', 'Bread', 2.10, null)",
           "insert into items values ('B_1', 'B_underscore', 1.00, 'odd')",
           "insert into items values ('C30', 'Cheese', 5.50, 'dairy')",
           "insert into stock values (1, 'A10', 3)",
           "insert into stock values (2, 'B20', 7)",
           "insert into stock values (3, 'C30', 1)",
           "insert into \"Mixed Case\" values (1, 'one')",
       })
    ASSERT_EQ(Execute(*Conn, Sql), "") << Sql;
  for (const TCorpusCase& C : test::ReadCorpus("data")) {
    SCOPED_TRACE(C.Name);
    const std::string Original = DataOutcome(*Conn, test::WithoutTerminator(C.Text));
    EXPECT_EQ(Original.find("error:"), std::string::npos) << C.Text << "\n" << Original;
    EXPECT_EQ(DataOutcome(*Conn, Printed(C)), Original) << Printed(C);
  }
  Conn->DropDatabase();
}

// --- schema statements, procedures, triggers, privileges ---

// Calls of the corpus's procedures and statements that fire its triggers.
const char* const Calls[] = {
    "select * from p_count_orders(0)",
    "select * from p_nested(5)",
    "select * from p_nested(20)",
    "select * from p_nested(-3)",
    "select * from p_empty(9)",
    "select * from p_two_lines",
    "execute procedure p_nothing",
    "insert into customers (id, name, code, amount) values (1, 'Ann', 'A1', 10)",
    "insert into orders (customer_id, partner_id, qty, price) values (1, 1, 5, 2.5)",
    "insert into orders (customer_id, partner_id, qty, price) values (1, 1, 50, 1.25)",
    "update orders set qty = qty + 1",
    "select * from p_count_orders(10)",
    "select * from p_every_statement(4, 7, 'ab')",
    "select id, customer_id, partner_id, qty, price from orders order by id",
    "select id, msg from log_table order by msg",
};

TEST_F(SqlStatementsFirebird, SchemaStatementsLeaveTheSameMetadata) {
  const std::string OriginalDir = Folder("schema-original");
  const std::string PrintedDir = Folder("schema-printed");
  auto Original = test::CreateScratchDatabase(OriginalDir + "/schema.fdb");
  auto Print = test::CreateScratchDatabase(PrintedDir + "/schema.fdb");
  for (const std::string& Family :
       std::vector<std::string>{"schema", "tables", "procedures", "privileges", "databases"}) {
    for (const TCorpusCase& C : test::ReadCorpus(Family)) {
      if (IsCreateDatabase(C)) continue; // its own test
      SCOPED_TRACE(Family + ": " + C.Name);
      const std::string Text = Printed(C);
      EXPECT_EQ(Execute(*Original, test::WithDir(test::WithoutTerminator(C.Text), OriginalDir)), "")
          << C.Text;
      EXPECT_EQ(Execute(*Print, test::WithDir(Text, PrintedDir)), "") << Text;
      EXPECT_EQ(LineDifference(Metadata(*Original, OriginalDir), Metadata(*Print, PrintedDir)), "")
          << Text;
    }
    if (Family != "procedures") continue;
    for (const char* Sql : Calls) {
      SCOPED_TRACE(Sql);
      const std::string Result = Call(*Original, Sql);
      EXPECT_EQ(Result.find("error:"), std::string::npos) << Result;
      EXPECT_EQ(Call(*Print, Sql), Result);
    }
  }
  Original->DropDatabase();
  Print->DropDatabase();
}

// --- CREATE DATABASE ---

// The database a CREATE DATABASE text makes, through the client's execute
// immediate without an attachment: page size, character set and files.
std::string CreatedDatabase(const std::string& Sql, const std::string& File,
                            const std::string& Dir) {
  auto Client = test::FirebirdClient();
  ISC_STATUS_ARRAY Status;
  isc_db_handle Db = 0;
  isc_tr_handle Tr = 0;
  try {
    if (Client->isc_dsql_execute_immediate(Status, &Db, &Tr, 0, Sql.c_str(), SQL_DIALECT_V6,
                                           nullptr))
      RaiseFbError(*Client, Status, "");
  } catch (const Exception& E) {
    return "error: " + E.Message();
  }
  Client->isc_detach_database(Status, &Db);
  TFbConnection Conn(Client);
  Conn.DatabaseName = File;
  Conn.Open();
  std::string Result =
      Lines(test::QueryRows(Conn, "select mon$page_size, mon$sql_dialect from mon$database")) +
      Lines(test::QueryRows(Conn, "select rdb$character_set_name from rdb$database")) +
      Lines(test::QueryRows(Conn, "select rdb$file_name, rdb$file_sequence, rdb$file_start, "
                                  "rdb$file_length from rdb$files order by 2"));
  Conn.DropDatabase();
  return Replaced(Result, Dir, "@DIR@");
}

TEST_F(SqlStatementsFirebird, CreateDatabaseMakesTheSameDatabase) {
  const std::string OriginalDir = Folder("create-original");
  const std::string PrintedDir = Folder("create-printed");
  for (const TCorpusCase& C : test::ReadCorpus("databases")) {
    if (!IsCreateDatabase(C)) continue;
    SCOPED_TRACE(C.Name);
    std::istringstream In(C.Text);
    TSQLParser P(In);
    auto Tree = P.Parse();
    const std::string File = static_cast<TSQLCreateDatabaseStatement&>(*Tree).FileName;
    const std::string Original =
        CreatedDatabase(test::WithDir(test::WithoutTerminator(C.Text), OriginalDir),
                        test::WithDir(File, OriginalDir), OriginalDir);
    EXPECT_EQ(Original.find("error:"), std::string::npos) << Original;
    EXPECT_EQ(CreatedDatabase(test::WithDir(Printed(C), PrintedDir),
                              test::WithDir(File, PrintedDir), PrintedDir),
              Original)
        << Printed(C);
  }
}

// --- COMMIT, ROLLBACK and CONNECT through isql-fb ---

struct TIsqlOutcome {
  int Status;
  std::string Output;
};

TIsqlOutcome RunIsql(const std::string& Script, const std::string& Dir) {
  const std::string File = Dir + "/script.sql";
  std::ofstream(File) << Script;
  const std::string Command = "isql-fb -q -b -i '" + File + "' 2>&1";
  TIsqlOutcome Result{-1, {}};
  FILE* Pipe = popen(Command.c_str(), "r");
  if (!Pipe) return Result;
  char Buf[4096];
  size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, Pipe)) > 0)
    Result.Output.append(Buf, N);
  const int Status = pclose(Pipe);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  Result.Output = Replaced(Result.Output, Dir, "@DIR@");
  return Result;
}

// A COMMIT or ROLLBACK after an insert, followed by a ROLLBACK: the count
// shows whether the row was kept. A CONNECT is followed by who is connected.
std::string IsqlScript(const TCorpusCase& C, const std::string& Statement, const std::string& Dir) {
  if (C.Text.rfind("connect", 0) == 0)
    return test::WithDir(Statement, Dir) +
           ";\nselect current_user, current_role from rdb$database;\n";
  return "connect '" + Dir + "/isql.fdb' user 'SYSDBA';\ninsert into t values (1);\n" + Statement +
         ";\nrollback;\nselect count(*) from t;\ndelete from t;\ncommit;\n";
}

TEST_F(SqlStatementsFirebird, TransactionsAndConnectRunInIsql) {
  const std::string OriginalDir = Folder("isql-original");
  const std::string PrintedDir = Folder("isql-printed");
  for (const std::string& Dir : {OriginalDir, PrintedDir}) {
    auto Conn = test::CreateScratchDatabase(Dir + "/isql.fdb");
    ASSERT_EQ(Execute(*Conn, "create table t (id integer)"), "");
    ASSERT_EQ(Execute(*Conn, "create role clerk"), "");
    // The engine of this process would keep the file from isql-fb.
    Conn->Close();
  }
  for (const TCorpusCase& C : test::ReadCorpus("transactions")) {
    SCOPED_TRACE(C.Name);
    TIsqlOutcome Original =
        RunIsql(IsqlScript(C, test::WithoutTerminator(C.Text), OriginalDir), OriginalDir);
    EXPECT_EQ(Original.Status, 0) << Original.Output;
    TIsqlOutcome Print = RunIsql(IsqlScript(C, Printed(C), PrintedDir), PrintedDir);
    EXPECT_EQ(Print.Status, 0) << Printed(C) << "\n" << Print.Output;
    EXPECT_EQ(Print.Output, Original.Output) << Printed(C);
  }
  for (const std::string& Dir : {OriginalDir, PrintedDir}) {
    TFbConnection Conn(test::FirebirdClient());
    Conn.DatabaseName = Dir + "/isql.fdb";
    Conn.Open();
    Conn.DropDatabase();
  }
}

} // namespace
} // namespace kx
