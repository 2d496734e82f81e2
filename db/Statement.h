// A prepared DSQL statement: ":name" parameters bound from Variants, result
// columns described as dataset column types and read as Variants (texts as
// UTF-8, blobs whole, dates in the Pascal encoding). The layer's datasets, the
// script runner and the generator helper all run their SQL through it.
#pragma once

#include "db/FieldTypes.h"
#include "db/SqlParams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TFbConnection;
class TFbTransaction;

struct TColumnInfo {
  std::string Name;      // the column's alias as the server gives it ("ID", "f12")
  std::string Relation;  // the table it comes from, or ""
  std::string FieldName; // its name in that table, or ""
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0; // characters for texts; decimals for NUMERIC/DECIMAL; else 0
  bool Nullable = true;
};

enum class TStatementType { Unknown, Select, Insert, Update, Delete, Ddl, ExecProcedure, Other };

class TFbStatement {
public:
  explicit TFbStatement(TFbConnection& Connection);
  ~TFbStatement();
  TFbStatement(const TFbStatement&) = delete;
  TFbStatement& operator=(const TFbStatement&) = delete;

  // Prepares Sql in Trans (started when needed). With NamedParams, ":name"
  // placeholders are rewritten (not for PSQL bodies, whose ":x" are variables).
  // Params are rebuilt: one per distinct name, in order of first use.
  void Prepare(TFbTransaction& Trans, std::string_view Sql, bool NamedParams = true);
  void Unprepare();
  bool Prepared() const { return FHandle != 0; }
  const std::string& Sql() const { return FSql; }
  // Null once the connection is freed.
  TFbConnection* Connection() const { return FConnection; }
  TStatementType StatementType() const { return FType; }

  TParams& Params() { return FParams; }

  // Runs the statement in Trans with the current parameter values. A select
  // opens a cursor for Fetch; a statement with output columns but no cursor
  // (EXECUTE PROCEDURE, RETURNING) gives its one row to the first Fetch.
  void Execute(TFbTransaction& Trans);
  // Runs a select for its first row alone, in one call (one round trip to a
  // server, where Execute and the first Fetch take two): false when it has
  // no row, else the row is read with GetValue. No cursor stays open; a
  // select of more than one row fails ("multiple rows in singleton select").
  bool ExecuteForRow(TFbTransaction& Trans);
  // The next row into the column buffers; false at the end (the cursor closes).
  bool Fetch();
  void CloseCursor();
  bool CursorOpen() const { return FCursorOpen || FSingletonPending; }

  int ColumnCount() const { return int(FColumns.size()); }
  const TColumnInfo& Column(int I) const { return FColumns.at(size_t(I)); }
  int FindColumn(std::string_view Name) const; // ASCII case-insensitive; -1 when absent
  bool IsNull(int I) const;
  Variant GetValue(int I) const; // of the row fetched last
  // The id of the blob in column I of the row fetched last, as 8 bytes;
  // false when the column is no blob or is Null.
  bool GetBlobId(int I, uint64_t& Id) const;
  // Reads the blob of that id in Trans, whole.
  static Variant ReadBlob(TFbConnection& Connection, TFbTransaction& Trans, uint64_t Id);

  // Rows inserted, updated or deleted by the last Execute.
  int64_t RowsAffected() const;

  // Called by the connection when it closes or goes away.
  void ConnectionClosing();
  void ConnectionDestroyed();

private:
  struct TBuffers;
  void Describe();
  void BindParams(TFbTransaction& Trans);
  // What an execution starts with: the cursor closed, the parameters bound
  // for Trans, no row.
  void BeginExecute(TFbTransaction& Trans);
  TFbConnection& Conn() const;

  TFbConnection* FConnection;
  unsigned FHandle = 0;
  std::string FSql;
  TStatementType FType = TStatementType::Unknown;
  TParams FParams;
  std::vector<size_t> FParamOfPlaceholder; // placeholder index -> index in FParams
  std::vector<TColumnInfo> FColumns;
  std::unique_ptr<TBuffers> FBuf;
  TFbTransaction* FExecTrans = nullptr;
  bool FCursorOpen = false;
  bool FSingletonPending = false;
  bool FRowValid = false;
};

// The next value of a generator: "select gen_id(Name, Step) from rdb$database".
int64_t GenId(TFbConnection& Connection, TFbTransaction& Trans, const std::string& Generator,
              int64_t Step = 1);

} // namespace kx
