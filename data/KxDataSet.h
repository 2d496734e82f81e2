// The datasets of the server. TkxDataSet is the query dataset every query
// runs through: owned by a record set, it writes form tables with the
// statements TkxConnection builds from the form, adds the calculated columns
// ("cf" + id) of a query design after the selected ones without fetching them,
// and shows no stale values once its last row is deleted. TkxMemDataSet holds
// in-memory copies (design rows, sub-form rows, structure-only copies).
#pragma once

#include "data/FormTable.h"
#include "db/FieldTypes.h"
#include "db/MemDataSet.h"
#include "db/SqlQuery.h"
#include "model/KxReports.h"

#include <string>

namespace kx {

class TkxForm;

// What a dataset needs of the record set that owns it. The record set
// implements it; a dataset of a plain query has none.
class IDataSetRecordSet {
public:
  // The record set's own form copy (null for a query record set): inserts
  // and updates of its rows use the form's table statements.
  virtual const TkxForm* DataSetForm() const = 0;
  // The query or report design (null for a form record set): its calculated
  // columns are added and never fetched.
  virtual const TReportData* DataSetReport() const = 0;

protected:
  ~IDataSetRecordSet() = default;
};

class TkxDataSet : public TSqlQuery {
public:
  IDataSetRecordSet* RecordSet = nullptr; // not owned
  // The key column: "id" when the result has one (marked by the engine, so
  // no index definitions are read from the server).
  std::string KeyFields;

  // How many leading columns are read from the server: the key columns and
  // the design's data columns of a query design; every column otherwise.
  int LoadedColumnCount() const;

protected:
  void InitFieldDefs() override;
  bool LoadsColumn(int Index) const override;
  void InternalDelete() override;
  std::string GetUpdateSQL(TUpdateKind Kind) override;

private:
  // The table of the owner's form, read from the form once.
  const TFormTable* Table();
  const TkxForm* FTableForm = nullptr;
  TFormTable FTable;
  const TkxForm* Form() const { return RecordSet ? RecordSet->DataSetForm() : nullptr; }
  const TReportData* Report() const { return RecordSet ? RecordSet->DataSetReport() : nullptr; }
};

class TkxMemDataSet : public TMemDataSet {};

// Rebuilds Dest's structure from Source (names, types, sizes, required flags,
// positions) and, with CopyRows, copies every row converted to Dest's column
// types; Source keeps its position.
void CopyToMemDataSet(TkxMemDataSet& Dest, TDataSet& Source, bool CopyRows);

// The column type of a report field type: flText a text, flNumber a float,
// flDate a date, flTime a time; others raise
// "RpFieldTypeToFieldType: unsupported field type.".
TFieldType RpFieldTypeToFieldType(TRpFieldType Tp);

} // namespace kx
