// Creating an application database from a design folder: the design tables
// and their rows (form designs as LFM text, reports, users, roles and
// interfaces XML, design settings, the start-up action list, script modules,
// named images), one table "t<form id>" per form with its field columns and
// generators, and sample rows. The demo tool and the database tests build
// their databases with it, so every database-backed test starts from a real
// file made the way the demo's is.
//
// A design folder holds:
//   settings.xml            design settings            -> kx_main.settings
//   actions.xml             start-up action list       -> kx_main.actions
//   forms/<id>-<name>.lfm   form designs               -> kx_forms
//   reports/<id>-<name>.xml report and query designs   -> kx_reports
//   users/users.xml, users/roles.xml, users/intfs.xml  -> kx_users
//   images/<name>.<ext>     named images               -> kx_images
//   scripts/modules.txt     script modules: lines "<id> <form id> <kind> <name> <file>"
//   data/t<id>.csv          sample rows of table t<id>: a header line of
//                           column names, then one line per row; an empty
//                           value is Null, "@path" the bytes of a file of the
//                           design folder (pictures, documents)
// Every part is optional. The tables and their columns are read off the form
// designs with the form design reader. A folder may instead give them in a
// column list "columns.txt" (for designs the reader cannot read); lines:
//   form <id> [pid <parent form id>]
//   <component id> <component class> [<text size>]
// "#" starts a comment.
#pragma once

#include "data/FormTable.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TFbClient;

// The tables of a column list (raises EConvertError naming the line).
std::vector<TFormTable> ParseColumnList(std::string_view Text, const std::string& FileName);

// The SQL column type of a field column, by component class:
//   TkxEdit, TkxComboBox        varchar(size, 100 when none)
//   TkxMemo                     blob sub_type text
//   TkxCalcEdit                 double precision
//   TkxDateEdit                 date
//   TkxTimeEdit                 time
//   TkxCheckBox                 smallint (0 or 1)
//   TkxCounter                  integer, numbered by generator gen_f<id>
//   TkxLookupComboBox           integer (the id of the chosen record)
//   TkxDBImage                  blob (the picture); src, dest varchar(255); thumb blob
//   TkxFile                     blob (the file); src, dest varchar(255); d varchar(size, 255)
//   any other class             varchar(255)
std::string ColumnSqlType(const TFormColumn& Column);
// "create table t<id> (...)" with "id integer not null primary key", "pid"
// for a sub-form, then every field column and its suffix columns.
std::string CreateTableSql(const TFormTable& Table);

// The design tables and the "create generator" statements of a table, in order.
std::vector<std::string> DesignTablesSql();
std::vector<std::string> GeneratorsSql(const TFormTable& Table);

// One CSV record per row: fields separated by ",", optionally in double
// quotes (a doubled quote inside stands for one); line breaks inside quotes
// belong to the field. Raises EConvertError on an unclosed quote.
std::vector<std::vector<std::string>> ParseCsv(std::string_view Text, const std::string& FileName);

class TAppDatabaseBuilder {
public:
  TAppDatabaseBuilder(std::shared_ptr<TFbClient> Client, std::string DesignFolder);

  // Creates the database file at DatabasePath (which must not exist yet)
  // and fills it. On failure the half-built file is dropped.
  void Build(const std::string& DatabasePath);

  // One line per step done, for the tool's output.
  std::vector<std::string> Steps;

private:
  std::shared_ptr<TFbClient> FClient;
  std::string FFolder;
};

} // namespace kx
