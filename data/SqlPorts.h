// What the sessions, the report builder and the scripts use of the builder's
// SQL dialect: translating dialect text to Firebird SQL and the scripts'
// query object TkxSQLQuery. The dialect lives in a layer above this one,
// which hands its implementation to SetSqlServices at start-up; without one
// every use raises ESqlServicesMissing, so nothing silently runs
// untranslated text.
//
// TkxSQLQuery is the query object as its users see it: the reading side is
// plain dataset work and is done here over DataSet(); opening, appending,
// deleting and writing the changes back belong to the dialect's
// implementation, which knows the generated statements.
#pragma once

#include "base/Exceptions.h"
#include "base/HostObject.h"
#include "base/Variant.h"
#include "db/DataSetTypes.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TDataSet;
class TField;
class TSession;
class TSsRecordSet;

KX_DECLARE_EXCEPTION(ESqlServicesMissing, Exception);

// When a query object gives new rows their ids (numbered as scripts see them).
enum TUseGeneratorOption : int32_t {
  ugNotUse,       // never
  ugAppend,       // at Append, from the generator of the main table
  ugApplyUpdates, // at the write, one range for every new row still without an id
};

// The query object of the dialect, owned by whoever made it.
// Scripts hold query objects through handles (HostObject).
class TkxSQLQuery : public HostObject {
public:
  TkxSQLQuery() = default;
  TkxSQLQuery(const TkxSQLQuery&) = delete;
  TkxSQLQuery& operator=(const TkxSQLQuery&) = delete;
  virtual ~TkxSQLQuery() = default;

  // Opens the query, clears the Required and ReadOnly flags of every field
  // and remembers the field "id"; raises on any SQL or database error.
  virtual void Open() = 0;
  // The rows it reads (and writes through its generated statements).
  virtual TDataSet& DataSet() = 0;

  // --- changing (the implementation's) ---
  // Appends a row; with ugAppend and an "id" column the id comes from the
  // generator at once.
  virtual void Append() = 0;
  // Deletes the current row, remembering its id for the write when the row
  // came from the database.
  virtual void Delete() = 0;
  // Writes every pending change in one transaction and commits; after a
  // failure nothing is written and every change stays pending.
  virtual void ApplyUpdates() = 0;
  // Forgets every pending change.
  virtual void CancelUpdates() = 0;
  // True (the default): the object writes the changes itself with its
  // generated statements; false: the dataset applies them row by row.
  virtual bool UseExecuteBlock() const = 0;
  virtual void SetUseExecuteBlock(bool Value) = 0;

  TUseGeneratorOption UseGenerator = ugAppend;
  // The SELECT after translation, the main table's generator ("gen_" +
  // table), the column "id" of the opened query (null when none), and the
  // ids of the database rows deleted since the last write or cancel, in
  // deletion order.
  const std::string& TranslatedSQL() const { return FTranslatedSQL; }
  const std::string& GeneratorName() const { return FGeneratorName; }
  TField* IdField() const { return FIdField; }
  const std::vector<int64_t>& DeletedIds() const { return FDeletedIds; }

  // --- navigation and reading: direct calls on the dataset ---
  void MoveFirst();
  void MovePrior();
  void MoveNext();
  void MoveLast();
  int MoveBy(int Distance); // the distance moved
  int MoveTo(int RecordNo); // moves by RecordNo - RecNo
  bool Bof();
  bool Eof();
  int RecNo();
  int RecordCount();
  int FieldCount();
  TDataSetState State();
  TField& Field(int Index);
  // Values by field name; a missing field raises the dataset's
  // "Field not found" error.
  Variant GetFields(std::string_view Name);
  void SetFields(std::string_view Name, const Variant& Value);
  int32_t AsI(std::string_view Name); // EConvertError beyond 32 bits
  double AsF(std::string_view Name);
  TDateTime AsDT(std::string_view Name);
  std::string AsS(std::string_view Name);
  void SetAsI(std::string_view Name, int32_t Value);
  void SetAsF(std::string_view Name, double Value);
  void SetAsDT(std::string_view Name, TDateTime Value);
  void SetAsS(std::string_view Name, const std::string& Value);
  // FieldNames joined by ";", one value per name.
  bool Locate(std::string_view FieldNames, const std::vector<Variant>& Values,
              TLocateOptions Options);
  // A blob field from or into a stream; "Field "%s" is not a blob." for
  // any other field.
  void LoadFromStream(std::string_view Name, std::istream& Stream);
  void SaveToStream(std::string_view Name, std::ostream& Stream);
  void Edit();
  void Post();
  void Cancel();

protected:
  std::string FTranslatedSQL;
  std::string FGeneratorName;
  TField* FIdField = nullptr; // of DataSet(), not owned
  std::vector<int64_t> FDeletedIds;

private:
  TField& BlobField(std::string_view Name);
};

class ISqlServices {
public:
  // The Firebird SQL of a dialect text whose field references refer to the
  // record set's form (none: no form); errors of the translation propagate.
  virtual std::string TranslateSQL(const std::string& Sql, TSession& Session,
                                   TSsRecordSet* RecordSet) = 0;
  // A new query object for the session, the record set (may be null) and the
  // dialect text: translated and prepared, not opened.
  virtual std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession& Session, TSsRecordSet* RecordSet,
                                                   const std::string& Sql) = 0;

protected:
  ~ISqlServices() = default;
};

// Set once at start-up (not owned; it must outlive every session).
void SetSqlServices(ISqlServices* Services);
ISqlServices* SqlServices();

// Through the services; ESqlServicesMissing when none are set.
std::string TranslateSQL(const std::string& Sql, TSession& Session, TSsRecordSet* RecordSet);
std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession& Session, TSsRecordSet* RecordSet,
                                         const std::string& Sql);

} // namespace kx
