// The filter language over a form's tables (TSQLSourceFilterParser): names
// and "|"-paths of form fields become table columns, joining the lookup
// sources a path walks through into the statement's joins text with the
// statement's alias list (SqlSelect.h), and each value is checked and
// written for the field's class through the SQL literal writer: texts
// quoted, integers, numbers, dates and times from their parsed values, a
// number compared with a relative tolerance, a time widened to the whole
// units of its edit's format, a lookup into a tree matching the record and
// all its descendants.
//
// TQryAppendRecParser reads a query's filter the other way round: it writes
// no SQL but copies the values of its "=" conditions into a new record, so
// that a record added through a query grid is one the query shows.
#pragma once

#include "base/Variant.h"
#include "data/SqlSelect.h"
#include "expr/FilterParsers.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class IExprRecordSet;
class TFormManager;
class TSession;
class TkxField;
class TkxForm;
class TkxLookupComboBox;

// The ids of a tree record and all its descendants, "\" before and after
// each ("\5\6\"); empty when the form is no tree (GetTreeBranchIds).
using TTreeBranchReader = std::function<std::string(int32_t FormId, const std::string& RecordId)>;

class TSQLSourceFilterParser : public TSQLFilterParser {
public:
  // Over the session's design, trees read through its database engine.
  explicit TSQLSourceFilterParser(TSession& ASession);
  // Over any set of forms and a reader of tree branches (no database).
  TSQLSourceFilterParser(const TFormManager& AForms, TTreeBranchReader ATreeBranchIds);

  TSession* Session = nullptr;         // null when made without a session
  const TkxForm* Form = nullptr;       // what plain names refer to; none: every name is unknown
  const TkxForm* ParentForm = nullptr; // what names with a leading "!" refer to
  // The statement's alias list (not owned; a list of the parser's own
  // until set) and its joins text: set both before Parse and read Joins
  // back afterwards.
  TAliasList* Aliases = &FOwnAliases;
  std::string Joins;
  std::string LastFieldSQL;            // the column of the last name resolved
  std::string Op;                      // the current operator as accepted
  const TkxField* Component = nullptr; // the component of the last name resolved

protected:
  std::string GetFieldName(const std::string& Name) override;
  bool CheckValue(std::string& Value) override;
  bool CheckOp(const std::string& AOp) override;
  std::string GetValueSQL(const std::string& Value) override;
  std::string GetFieldTypeName() override;

private:
  // Joins the source of lookup box Through (read from table or alias From)
  // under Key once per statement; its alias. First is the path's first box.
  std::string JoinStep(const std::string& Key, const TkxLookupComboBox& First,
                       const TkxLookupComboBox& Through, const std::string& From);
  // The comparison operator the special forms use: "=" for "in", "<>" for
  // "notin".
  std::string ComparisonOp() const;

  const TFormManager& FForms;
  TTreeBranchReader FTreeBranchIds;
  TAliasList FOwnAliases;
  // The value CheckValue parsed, for GetValueSQL.
  double FNumber = 0;
  TDateTime FTime = 0;
};

class TQryAppendRecParser : public TSQLFilterParser {
public:
  // Writes the value of every "[Field] = value" condition of AFilter into
  // the current record of TargetRecordSet, through its SetFieldValue (so the
  // record set's field-change handling runs). Values are evaluated on
  // ExprRecordSet with labels skipped. Other operators, names of no field
  // of the target's form, counters, record ids, object fields, pictures and
  // files (whose value would be read as a server file path) and values
  // the field would refuse write nothing. Syntax errors raise
  // EFilterParserError. The result is always "".
  std::string ApplyFilter(std::string_view AFilter);

  IExprRecordSet* ExprRecordSet = nullptr;   // not owned
  IExprRecordSet* TargetRecordSet = nullptr; // not owned; its form's names are the filter's
  TkxField* Component = nullptr;             // the field of the current condition, or none
  std::string Op;                            // the current operator

protected:
  std::string GetFieldName(const std::string& Name) override;
  bool CheckValue(std::string& Value) override;
  bool CheckOp(const std::string& AOp) override;
  std::string GetFieldTypeName() override;
};

} // namespace kx
