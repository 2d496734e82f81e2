// The printed SELECT against a real Firebird database made by the test: every
// printed text prepares, and the original and the printed text return the
// same rows, so the tree keeps what the author meant.
#include "FirebirdScratch.h"

#include "sql/SqlParser.h"

#include "db/Connection.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

// The suite shares one database, since its tests change no rows; the one thing they move is the
// value of gen_t, on which no expected result depends.
class SqlParserFirebird : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Conn = test::CreateScratchDatabase(test::FirebirdScratchDir() + "/parser.fdb");
    for (const char* Ddl : {
             "create table t (id integer not null primary key, name varchar(20), "
             "qty integer, price numeric(15,2), d date, \"Mixed\" integer)",
             "create table u (id integer not null primary key, tid integer, amount double "
             "precision, note varchar(40))",
             "create index ix_u_tid on u (tid)",
             "create generator gen_t",
         })
      Conn->ExecuteDirect(Ddl);
    // The nulls and gaps are there to tell readings apart. Each of qty, name, price and d is null
    // in some row, so a condition can be unknown as well as true or false. Row 4 of u points to a
    // t that does not exist, and t 3 to 5 have no u, so inner, left, right and full joins all
    // return different rows.
    for (const char* Dml : {
             "insert into t values (1, 'apple', 3, 1.50, '2024-01-15', 10)",
             "insert into t values (2, 'banana', null, 2.25, '2024-02-29', 20)",
             "insert into t values (3, 'cherry', 7, null, '2023-12-31', 30)",
             "insert into t values (4, 'a''postrophe', 0, 10.00, null, null)",
             "insert into t values (5, null, 12, 0.05, '2024-06-01', 50)",
             "insert into u values (1, 1, 1.5, 'one')",
             "insert into u values (2, 1, 2.5, 'two')",
             "insert into u values (3, 2, -4, null)",
             "insert into u values (4, 9, 0, 'orphan')",
         }) {
      // Each row is committed on its own. The queries run later in read transactions of their own,
      // which see committed rows only.
      TFbTransaction W(*Conn);
      W.Params = {"write", "read_committed", "rec_version", "nowait"};
      Conn->ExecuteDirect(Dml, &W);
      W.Commit();
    }
  }
  static void TearDownTestSuite() {
    // Conn is null when the database could not be created, and only an attached database can be
    // dropped.
    if (Conn && Conn->Connected()) Conn->DropDatabase();
    // Released here and not at process exit: this pointer is older than the function statics
    // behind the client and the scratch folder, so it would be destroyed after both.
    Conn.reset();
  }

  static std::vector<std::string> Rows(const std::string& Sql) {
    return test::QueryRows(*Conn, Sql);
  }

  // Static because the test framework makes a new fixture object for each test, while the suite's
  // set-up runs once and without an object.
  static inline std::unique_ptr<TFbConnection> Conn;
};

// Valid Firebird SQL: the printed text must return the same rows in the same
// order (every query orders its rows or returns one).
const char* const Queries[] = {
    "select id, name from t order by id",
    "select id from t where qty > 1 or qty is null and price > 2 order by id",
    "select id from t where not qty = 3 order by 1",
    "select id from t where not qty = 3 and price < 5 order by 1",
    "select id from t where qty not in (3, 7) or id between 4 and 5 order by id desc",
    "select id from t where name starting with 'b' or name containing 'err' or name like 'a%'",
    "select id from t where name like 'a\\_%' escape '\\' or name is not null and id = 1",
    "select id, qty - 1, qty-1, -qty, +qty, qty * 2 + 1, (qty + 1) * 2, name || '-' || id "
    "from t order by id",
    "select 1.00 / 3, 1.0 / 3, 7 / 2, 0xFF, 0xFFFFFFFF, 4294967296 * 2 from rdb$database",
    "select first 2 skip 1 id from t order by id",
    "select first 2 distinct qty from t where qty is not null order by qty",
    "select count(*), count(qty), count(distinct qty), sum(qty), avg(price), max(d), min(name) "
    "from t",
    "select qty, count(*) from t group by qty having count(*) > 0 order by 1",
    "select t.id, u.amount from t left outer join u on u.tid = t.id order by 1, 2",
    "select t.id, u.id from t join u on u.tid = t.id order by 2",
    "select t.id, u.id from t right join u on u.tid = t.id order by 2",
    "select t.id, u.id from t full join u on u.tid = t.id order by 1, 2",
    "select a.id, b.id, c.id from t a join u b on b.tid = a.id join t c on c.id = b.id order "
    "by 2",
    "select x.n from (select id * 10 as n from t) x where x.n > 20 order by 1",
    "select id from t where exists (select * from u where u.tid = t.id) order by id",
    "select id, (select max(amount) from u where u.tid = t.id) from t order by id",
    "select id from t where id in (select tid from u) order by id",
    "select id from t where qty > all (select tid from u where tid < 5) order by id",
    "select id from t where id = any (select tid from u) or id = some (select 5 from "
    "rdb$database) order by id",
    "select id from t union select tid from u order by 1",
    "select id from t union all select tid from u order by 1",
    "with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r where n "
    "< 5) select n from r order by n",
    "with a as (select id, name from t where id < 3), b as (select id from a) select id from b "
    "order by id",
    "select upper(name), coalesce(qty, -1), cast(price as integer), cast(id as varchar(5)), "
    "cast(d as timestamp) from t order by id",
    "select extract(year from d), extract(month from d), extract(day from d) from t order by id",
    "select \"Mixed\", t.\"Mixed\" + 1 from t where \"Mixed\" > 10 order by 1",
    "select id from t plan (t natural) order by id",
    "select u.id from u where tid = 1 plan (u index (ix_u_tid)) order by u.id",
    "select id as \"Order\", name \"name\" from t order by \"Order\"",
    "select id from t order by name collate unicode, id",
    "select user, null from rdb$database",
};

// Runs each query as written and as printed and compares the rows, which shows lost grouping that
// a look at the text may miss. For "qty > 1 or qty is null and price > 2" the rows are 1, 2, 3 and
// 5; if the printer grouped the "or" first, only row 2 would be left.
TEST_F(SqlParserFirebird, PrintedTextReturnsTheSameRows) {
  for (const char* Sql : Queries) {
    // Adds the query to each failure message, as one test covers the whole list.
    SCOPED_TRACE(Sql);
    std::string Printed = ParseAndPrintSQL(Sql);
    std::vector<std::string> Expected;
    // A query that fails is recorded and the loop goes on. Two failures leave two empty lists that
    // compare equal, so it is these checks for exceptions that report them.
    EXPECT_NO_THROW(Expected = Rows(Sql));
    std::vector<std::string> Actual;
    EXPECT_NO_THROW(Actual = Rows(Printed)) << Printed;
    // Values are compared as text, so the scale of a number counts too: 1.00 / 3 is 0.33 in
    // Firebird and 1.0 / 3 is 0.3, and a literal printed with fewer decimals would be noticed.
    EXPECT_EQ(Actual, Expected) << Printed;
  }
}

// Texts Firebird does not take as written but our parser reads: the printed
// statement must still prepare.
TEST_F(SqlParserFirebird, PrintedTextOfLenientInputPrepares) {
  // There are no rows of the original to compare with here, so running the printed text without an
  // error is the whole test. For instance, "distinct first 2" has to come out as "first 2
  // distinct", the order used in the list above.
  for (const char* Sql : {
           "select gen_id(gen_t, 1) from rdb$database",
           "select distinct first 2 qty from t where qty is not null order by qty",
           "select id from t where name starting 'b'",
           "select f.id from t f outer join u on u.tid = f.id",
           "select abs(qty, ) from t",
           "select id from t for update of id",
       }) {
    SCOPED_TRACE(Sql);
    std::string Printed = ParseAndPrintSQL(Sql);
    // Rows prepares, executes and fetches, so an error in any of these steps fails the check, and
    // the message shows the printed text.
    EXPECT_NO_THROW(Rows(Printed)) << Printed;
  }
}

} // namespace
} // namespace kx
