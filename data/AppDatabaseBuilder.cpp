/*
 * Turns a design folder into a new database. The table definitions are gathered and checked first;
 * then the database is created, its tables and generators are made, and the rows go in through one
 * transaction. The parsers and the functions that write SQL text touch no database; Build strings
 * them together. Form designs and the column list both end in the same vector of TFormTable, which
 * drives the table SQL, the sample rows and the generator values. A failure after creation drops
 * the database and passes the exception on.
 */
#include "data/AppDatabaseBuilder.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "data/DBObjectNames.h"
#include "data/FormDesignTable.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "db/ValueConvert.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

namespace kx {

namespace fs = std::filesystem;

namespace {

// Splits on runs of white space, so no word is empty and a blank line gives no words. A file name
// with a space in it counts as two words.
std::vector<std::string> Words(std::string_view Line) {
  std::vector<std::string> W;
  std::istringstream In{std::string(Line)};
  for (std::string X; In >> X;)
    W.push_back(X);
  return W;
}

// Parses through 64 bits so that a number too large for int32_t is refused, not wrapped:
// 2147483648 fails, as does -1. V is written only on success.
bool ToInt(const std::string& S, int32_t& V) {
  int64_t X;
  if (!TryTextToInt64(S, X) || X < 0 || X > INT32_MAX) return false;
  V = int32_t(X);
  return true;
}

// The leading number of a file name ("12-orders.lfm" gives 12); -1 when none.
int32_t LeadingId(const fs::path& P) {
  std::string S = P.filename().string();
  size_t N = 0;
  // Stopping at nine digits keeps the number within int, so std::stoi cannot overflow.
  while (N < S.size() && N < 9 && S[N] >= '0' && S[N] <= '9')
    ++N;
  return N ? int32_t(std::stoi(S.substr(0, N))) : -1;
}

// The files of a sub-folder, sorted by name, with the given extension.
std::vector<fs::path> FilesOf(const fs::path& Dir, const std::string& Ext) {
  std::vector<fs::path> R;
  // A missing folder counts as an empty one, which lets a design folder leave out forms, reports
  // or images.
  if (!fs::is_directory(Dir)) return R;
  for (const auto& E : fs::directory_iterator(Dir))
    if (E.is_regular_file() && (Ext.empty() || E.path().extension() == Ext)) R.push_back(E.path());
  // Directory iteration has no fixed order; sorting makes builds repeatable. Names compare as
  // text, so "10-a.lfm" comes before "2-b.lfm".
  std::sort(R.begin(), R.end());
  return R;
}

TFormColumnKind KindOfClass(const std::string& Class) {
  if (Class == "TkxDBImage") return TFormColumnKind::Image;
  if (Class == "TkxFile") return TFormColumnKind::File;
  return TFormColumnKind::Plain;
}

} // namespace

// A form line opens a table, and the column lines after it go to the table opened last. Parents
// are looked up only after the last line, so a sub-form may be listed before its parent.
std::vector<TFormTable> ParseColumnList(std::string_view Text, const std::string& FileName) {
  std::vector<TFormTable> Tables;
  std::istringstream In{std::string(Text)};
  int LineNo = 0;
  for (std::string Line; std::getline(In, Line);) {
    ++LineNo;
    if (size_t Hash = Line.find('#'); Hash != std::string::npos) Line.erase(Hash);
    std::vector<std::string> W = Words(Line);
    if (W.empty()) continue;
    // Fail always throws, so the code after each check may rely on what was checked. It quotes
    // Line with the comment already cut off.
    auto Fail = [&](const std::string& Why) {
      throw EConvertError(FileName + ":" + std::to_string(LineNo) + ": " + Why + ": '" + Line +
                          "'");
    };
    if (W[0] == "form") {
      TFormTable T;
      if (W.size() != 2 && !(W.size() == 4 && W[2] == "pid")) Fail("expected form <id> [pid <id>]");
      if (!ToInt(W[1], T.FormId) || T.FormId <= 0) Fail("invalid form id");
      // A parent id of 0 is refused because the rest of the code takes PId > 0 as the sign of a
      // sub-form.
      if (W.size() == 4 && (!ToInt(W[3], T.PId) || T.PId <= 0)) Fail("invalid parent form id");
      for (const TFormTable& O : Tables)
        if (O.FormId == T.FormId) Fail("form " + W[1] + " given twice");
      Tables.push_back(std::move(T));
      continue;
    }
    if (Tables.empty()) Fail("a column before the first form line");
    TFormColumn C;
    if (W.size() < 2 || W.size() > 3) Fail("expected <component id> <class> [<size>]");
    if (!ToInt(W[0], C.ComponentId) || C.ComponentId <= 0) Fail("invalid component id");
    C.ClassName = W[1];
    if (W.size() == 3 && (!ToInt(W[2], C.FieldSize) || C.FieldSize <= 0 || C.FieldSize > 8000))
      Fail("invalid size");
    C.Kind = KindOfClass(C.ClassName);
    // Component ids must be unique across all forms, not just within one: a counter's generator is
    // named after its column alone, without the table.
    for (const TFormTable& T : Tables)
      for (const TFormColumn& O : T.Columns)
        if (O.ComponentId == C.ComponentId) Fail("component " + W[0] + " given twice");
    Tables.back().Columns.push_back(std::move(C));
  }
  for (const TFormTable& T : Tables)
    if (T.PId > 0 && std::none_of(Tables.begin(), Tables.end(),
                                  [&](const TFormTable& P) { return P.FormId == T.PId; }))
      throw EConvertError(FileName + ": form " + std::to_string(T.FormId) + ": parent form " +
                          std::to_string(T.PId) + " is not in the list");
  return Tables;
}

// A size in the design only matters for TkxEdit and TkxComboBox here: size 40 gives varchar(40),
// no size varchar(100). For a TkxFile the size applies to its description column instead, see
// SuffixSqlType.
std::string ColumnSqlType(const TFormColumn& C) {
  auto Text = [&](int Default) {
    return "varchar(" + std::to_string(C.FieldSize > 0 ? C.FieldSize : Default) + ")";
  };
  const std::string& K = C.ClassName;
  if (K == "TkxEdit" || K == "TkxComboBox") return Text(100);
  if (K == "TkxMemo") return "blob sub_type text";
  if (K == "TkxCalcEdit") return "double precision";
  if (K == "TkxDateEdit") return "date";
  if (K == "TkxTimeEdit") return "time";
  if (K == "TkxCheckBox") return "smallint";
  if (K == "TkxCounter" || K == "TkxLookupComboBox") return "integer";
  if (K == "TkxDBImage" || K == "TkxFile") return "blob sub_type binary";
  return "varchar(255)";
}

static std::string SuffixSqlType(const TFormColumn& C, const std::string& Suffix) {
  if (Suffix == kThumbSuffix) return "blob sub_type binary";
  if (Suffix == kDescSuffix)
    return "varchar(" + std::to_string(C.FieldSize > 0 ? C.FieldSize : 255) + ")";
  return "varchar(255)"; // src, dest: file names
}

// For form 12 with parent 5 and one TkxEdit 30 of size 40 the result is "create table t12 (id
// integer not null primary key, pid integer, f30 varchar(40))".
std::string CreateTableSql(const TFormTable& T) {
  std::string Sql = "create table " + T.Name() + " (id integer not null primary key";
  if (T.PId > 0) Sql += ", pid integer";
  for (const TFormColumn& C : T.Columns) {
    Sql += ", " + C.Name() + " " + ColumnSqlType(C);
    for (const char* S : C.Suffixes())
      Sql += ", " + C.Name() + S + " " + SuffixSqlType(C, S);
  }
  return Sql + ")";
}

// These statements must run after CreateTableSql's, since the index on pid needs the table to
// exist. The first generator numbers the records; each TkxCounter column gets one more.
std::vector<std::string> GeneratorsSql(const TFormTable& T) {
  std::vector<std::string> R{"create generator " + GeneratorName(T.Name())};
  for (const TFormColumn& C : T.Columns)
    if (C.ClassName == "TkxCounter") R.push_back("create generator " + GeneratorName(C.Name()));
  if (T.PId > 0) R.push_back("create index " + T.Name() + "_pid on " + T.Name() + " (pid)");
  return R;
}

std::vector<std::string> DesignTablesSql() {
  return {
      "create table kx_main (id integer not null primary key, actions blob sub_type text, "
      "settings blob sub_type text, lastmodified timestamp)",
      "create table kx_forms (id integer not null primary key, form blob sub_type text)",
      "create table kx_reports (id integer not null primary key, data blob sub_type text)",
      "create table kx_users (id integer not null primary key, users blob sub_type text, "
      "roles blob sub_type text, intfs blob sub_type text)",
      "create table kx_images (name varchar(100) not null primary key, "
      "img_100 blob sub_type binary)",
      "create table kx_scripts (id integer not null primary key, fmid integer, "
      "name varchar(100), script blob sub_type text, kind integer)",
      "create table kx_lock (uid integer, fmid integer, recid integer)",
      "create table kx_conn (id bigint, uid integer, mode integer, dtime timestamp)",
  };
}

// Reads character by character in two states, inside and outside quotes. The line a,"b ""c""",
// gives three fields: a, then b "c", then an empty one.
std::vector<std::vector<std::string>> ParseCsv(std::string_view Text, const std::string& FileName) {
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::string> Row;
  std::string Field;
  // Any records that the current line held something, even if Field is empty. So a blank line
  // gives no row, while a line with just "" gives a row of one empty field.
  bool InQuotes = false, Any = false;
  int Line = 1;
  auto EndField = [&] {
    // A moved-from string has no defined content, so it is cleared before the next field is
    // collected.
    Row.push_back(std::move(Field));
    Field.clear();
  };
  for (size_t I = 0; I < Text.size(); ++I) {
    char C = Text[I];
    if (InQuotes) {
      if (C == '"' && I + 1 < Text.size() && Text[I + 1] == '"') {
        Field += '"';
        ++I;
      } else if (C == '"') {
        InQuotes = false;
      } else {
        // Line breaks inside quotes are counted too, which keeps the line number in the error
        // message in step with the file.
        if (C == '\n') ++Line;
        Field += C;
      }
      continue;
    }
    // A quote opens a quoted field only at its start; in the middle of a value, as in 5" pipe, it
    // is an ordinary character.
    if (C == '"' && Field.empty()) {
      InQuotes = Any = true;
    } else if (C == ',') {
      EndField();
      Any = true;
    } else if (C == '\n' || C == '\r') {
      // CR LF is taken as one line end, so Line goes up by one and not two.
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      if (Any || !Field.empty()) {
        EndField();
        Rows.push_back(std::move(Row));
        Row.clear();
      }
      Any = false;
      ++Line;
    } else {
      Field += C;
      Any = true;
    }
  }
  if (InQuotes)
    throw EConvertError(FileName + ":" + std::to_string(Line) + ": unclosed quote in CSV");
  // The last row may lack a line end and is added here.
  if (Any || !Field.empty()) {
    EndField();
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

TAppDatabaseBuilder::TAppDatabaseBuilder(std::shared_ptr<TFbClient> Client,
                                         std::string DesignFolder)
    : FClient(std::move(Client)), FFolder(std::move(DesignFolder)) {}

namespace {

// Runs one statement with parameters in Trans.
void ExecParams(TFbConnection& Conn, TFbTransaction& Trans, const std::string& Sql,
                const std::vector<Variant>& Values) {
  TFbStatement S(Conn);
  S.Prepare(Trans, Sql);
  // Checked before Params is indexed: too many values would run past the parameters, too few would
  // leave one unset.
  if (S.Params().Count() != Values.size())
    throw EDatabaseError("Internal: " + std::to_string(Values.size()) + " values for " + Sql);
  for (size_t I = 0; I < Values.size(); ++I)
    S.Params()[I].Value = Values[I];
  S.Execute(Trans);
}

// A missing file becomes Null, whereas an empty file becomes an empty text.
Variant OptionalFile(const fs::path& P) {
  return fs::exists(P) ? Variant(ReadFileText(P)) : Variant::Null();
}

} // namespace

// The form and column checks run before the database is created, so an error in them leaves no
// file behind. Steps is added to and not cleared, so a second call on the same builder continues
// the list.
void TAppDatabaseBuilder::Build(const std::string& DatabasePath) {
  const fs::path Dir(FFolder);
  if (!fs::is_directory(Dir)) throw EFOpenError("Design folder \"" + FFolder + "\" does not exist");
  // Failure below drops the database, so an existing file must be turned away before that point.
  if (fs::exists(DatabasePath))
    throw EInOutError("Database \"" + DatabasePath + "\" exists already; remove it first");

  // The tables come from the form designs; a column list, when the folder
  // has one, is taken instead (for designs the reader cannot read).
  std::vector<TFormTable> Tables;
  std::vector<fs::path> Forms = FilesOf(Dir / "forms", ".lfm");
  const bool HasList = fs::exists(Dir / "columns.txt");
  if (HasList)
    Tables = ParseColumnList(ReadFileText(Dir / "columns.txt"), (Dir / "columns.txt").string());
  for (const fs::path& F : Forms) {
    int32_t Id = LeadingId(F);
    if (Id <= 0)
      throw EConvertError(F.string() + ": the file name does not start with the form id");
    // With a column list the design texts are not parsed, only matched by id. The reverse is not
    // required: a listed form without an .lfm file still gets its table.
    if (HasList) {
      if (std::none_of(Tables.begin(), Tables.end(),
                       [&](const TFormTable& T) { return T.FormId == Id; }))
        throw EConvertError(F.string() + ": form " + std::to_string(Id) +
                            " has no entry in columns.txt");
      continue;
    }
    TFormTable T;
    try {
      if (!FormTableFromDesign(ReadFileText(F), T))
        throw EConvertError("the text is no form design");
    } catch (const Exception& E) {
      throw EConvertError(F.string() + ": " + E.what());
    }
    // The two ids must agree because the table is named after the design's id, while the kx_forms
    // row takes its id from the file name.
    if (T.FormId != Id)
      throw EConvertError(F.string() + ": the design has Id " + std::to_string(T.FormId) +
                          ", the file name " + std::to_string(Id));
    Tables.push_back(std::move(T));
  }

  TFbConnection Conn(FClient);
  Conn.DatabaseName = DatabasePath;
  // Stands outside the try: when creation itself fails, there is no new database to drop.
  Conn.CreateDatabase();
  Steps.push_back("created " + DatabasePath);
  try {
    for (const std::string& Sql : DesignTablesSql())
      Conn.ExecuteDirect(Sql);
    for (const TFormTable& T : Tables) {
      Conn.ExecuteDirect(CreateTableSql(T));
      for (const std::string& Sql : GeneratorsSql(T))
        Conn.ExecuteDirect(Sql);
      Steps.push_back("table " + T.Name() + ": " + std::to_string(T.Columns.size()) + " fields");
    }

    TFbTransaction Trans(Conn);
    Trans.Params = {"write", "concurrency", "wait"};
    Trans.StartTransaction();

    // The design, as the designer saves it.
    // The server's clock (local time), to the whole second as the designer stores it.
    const int64_t NowMs = DateTimeToMSecs(Now());
    // Cuts the milliseconds off: 45730 becomes 45730 - 730 = 45000.
    const TDateTime Stamp = MSecsToDateTime(NowMs - NowMs % 1000);
    // This row is written even when both XML files are missing, because TDBEngine reads its
    // lastmodified as the design stamp.
    ExecParams(Conn, Trans,
               "insert into kx_main (id, actions, settings, lastmodified) values (1, ?, ?, ?)",
               {OptionalFile(Dir / "actions.xml"), OptionalFile(Dir / "settings.xml"),
                Variant::FromDateTime(Stamp)});
    for (const fs::path& F : Forms)
      ExecParams(Conn, Trans, "insert into kx_forms (id, form) values (?, ?)",
                 {Variant(LeadingId(F)), Variant(ReadFileText(F))});
    Steps.push_back("forms: " + std::to_string(Forms.size()));
    std::vector<fs::path> Reports = FilesOf(Dir / "reports", ".xml");
    for (const fs::path& F : Reports) {
      // Report names are checked only now, so a bad one ends in the handler below and the new
      // database is dropped.
      int32_t Id = LeadingId(F);
      if (Id <= 0)
        throw EConvertError(F.string() + ": the file name does not start with the report id");
      ExecParams(Conn, Trans, "insert into kx_reports (id, data) values (?, ?)",
                 {Variant(Id), Variant(ReadFileText(F))});
    }
    Steps.push_back("reports: " + std::to_string(Reports.size()));
    if (fs::is_directory(Dir / "users")) {
      ExecParams(Conn, Trans, "insert into kx_users (id, users, roles, intfs) values (1, ?, ?, ?)",
                 {OptionalFile(Dir / "users/users.xml"), OptionalFile(Dir / "users/roles.xml"),
                  OptionalFile(Dir / "users/intfs.xml")});
      Steps.push_back("users, roles and interfaces");
    }
    // The empty extension takes every regular file. The name without extension is the primary key,
    // so logo.png and logo.jpg together make the build fail.
    std::vector<fs::path> Images = FilesOf(Dir / "images", "");
    for (const fs::path& F : Images)
      ExecParams(Conn, Trans, "insert into kx_images (name, img_100) values (?, ?)",
                 {Variant(F.stem().string()), Variant(ReadFileText(F))});
    Steps.push_back("images: " + std::to_string(Images.size()));

    if (fs::exists(Dir / "scripts/modules.txt")) {
      std::istringstream In(ReadFileText(Dir / "scripts/modules.txt"));
      int LineNo = 0, Count = 0;
      for (std::string Line; std::getline(In, Line);) {
        ++LineNo;
        if (size_t Hash = Line.find('#'); Hash != std::string::npos) Line.erase(Hash);
        std::vector<std::string> W = Words(Line);
        if (W.empty()) continue;
        // Left unset here: the chain of checks below fills all three or throws before they are
        // used.
        int32_t Id, FmId, Kind;
        if (W.size() != 5 || !ToInt(W[0], Id) || !ToInt(W[1], FmId) || !ToInt(W[2], Kind))
          throw EConvertError("scripts/modules.txt:" + std::to_string(LineNo) +
                              ": expected <id> <form id> <kind> <name> <file>");
        // Kind comes third in the line but last in the insert, hence the changed order of the
        // values.
        ExecParams(Conn, Trans,
                   "insert into kx_scripts (id, fmid, name, script, kind) values (?, ?, ?, ?, ?)",
                   {Variant(Id), Variant(FmId), Variant(W[3]),
                    Variant(ReadFileText(Dir / "scripts" / W[4])), Variant(Kind)});
        ++Count;
      }
      Steps.push_back("script modules: " + std::to_string(Count));
    }

    // Sample rows; "@file" loads a file of the design folder (pictures, documents).
    for (const TFormTable& T : Tables) {
      // Files are looked up by table name, so a CSV file that matches no table is not read.
      fs::path F = Dir / "data" / (T.Name() + ".csv");
      if (!fs::exists(F)) continue;
      auto Rows = ParseCsv(ReadFileText(F), F.string());
      if (Rows.empty()) continue;
      const std::vector<std::string>& Head = Rows.front();
      std::string Cols, Marks;
      for (const std::string& H : Head) {
        Cols += (Cols.empty() ? "" : ", ") + H;
        Marks += Marks.empty() ? "?" : ", ?";
      }
      // A header line id,f30 for table t12 gives "insert into t12 (id, f30) values (?, ?)".
      std::string Sql = "insert into " + T.Name() + " (" + Cols + ") values (" + Marks + ")";
      int64_t MaxId = 0;
      // The largest sample value of each counter column, by its column's place.
      std::map<size_t, int64_t> MaxCounter;
      // An entry in MaxCounter marks the column as a counter; the header must spell the name
      // exactly as Name() does.
      for (size_t C = 0; C < Head.size(); ++C)
        for (const TFormColumn& Col : T.Columns)
          if (Col.ClassName == "TkxCounter" && Col.Name() == Head[C]) MaxCounter[C] = 0;
      // Row 0 is the header, so the row numbers in error messages count data records from 1, not
      // lines of the file.
      for (size_t R = 1; R < Rows.size(); ++R) {
        if (Rows[R].size() != Head.size())
          throw EConvertError(F.string() + ": row " + std::to_string(R) + " has " +
                              std::to_string(Rows[R].size()) + " values for " +
                              std::to_string(Head.size()) + " columns");
        std::vector<Variant> Values;
        for (size_t C = 0; C < Head.size(); ++C) {
          const std::string& V = Rows[R][C];
          // ParseCsv does not keep the quotes, so a quoted empty value is Null as well.
          if (V.empty())
            Values.push_back(Variant::Null());
          else if (V[0] == '@')
            Values.push_back(Variant(ReadFileText(Dir / V.substr(1))));
          else
            Values.push_back(Variant(V));
          int64_t X;
          // Starting from 0, the maximum ignores negative ids and values that are not whole
          // numbers.
          if (Head[C] == "id" && TryTextToInt64(V, X)) MaxId = std::max(MaxId, X);
          if (auto M = MaxCounter.find(C); M != MaxCounter.end() && TryTextToInt64(V, X))
            M->second = std::max(M->second, X);
        }
        try {
          ExecParams(Conn, Trans, Sql, Values);
        } catch (const EDatabaseError& E) {
          throw EDatabaseError(F.string() + ": row " + std::to_string(R) + ": " + E.what());
        }
      }
      // New records continue after the sample ones, and so do their counters.
      if (MaxId > 0) GenId(Conn, Trans, GeneratorName(T.Name()), MaxId);
      for (const auto& [C, Max] : MaxCounter)
        if (Max > 0) GenId(Conn, Trans, GeneratorName(Head[C]), Max);
      Steps.push_back(T.Name() + ": " + std::to_string(Rows.size() - 1) + " sample rows");
    }
    Trans.Commit();
  } catch (...) {
    // Trans, declared inside the try, is already destroyed here, while Conn still lives and can
    // drop the file. An error while dropping is swallowed so that the caller gets the one that
    // stopped the build.
    try {
      if (Conn.Connected()) Conn.DropDatabase();
    } catch (...) {
    }
    throw;
  }
  Conn.Close();
}

} // namespace kx
