// What the expression language reads while it parses and evaluates, declared
// here so that expressions do not depend on the layers above them: the record
// set an expression runs on (its form or query design, its current row, its
// parent, its stored rows copy, its edit state and the one field write the
// date built-ins make) and the session around it (the design's forms,
// the database for lookup hops, the extension functions of web-expression
// modules, the texts of script errors). The data layer's record sets and
// session implement these; ExprMemRecordSet.h holds an in-memory stand-in.
#pragma once

#include "base/Variant.h"
#include "db/DataSetTypes.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

class IExprRecordSet;
class TFormManager;
class TkxField;
class TkxForm;
class TkxLabel;
class TReportData;
class TVarList;

// A data set positioned on its current row.
class IExprDataSet {
public:
  virtual ~IExprDataSet() = default;
  virtual bool HasField(std::string_view Column) = 0;
  // The value of Column in the current row; Null when the data set has no
  // row. An unknown column raises the data set's own error.
  virtual Variant FieldValue(std::string_view Column) = 0;
  // The value Column had before the current edit; a data set that is never
  // edited answers its current value.
  virtual Variant OldFieldValue(std::string_view Column) { return FieldValue(Column); }
  // The edit state, unsaved changes and the 1-based number of the current
  // row (0 without one) of a data set that edits; a read-only one browses.
  virtual TDataSetState State() { return dsBrowse; }
  virtual bool Modified() { return false; }
  virtual int32_t RecNo() { return 0; }
  // The columns by position, for results read by place rather than name
  // and for walks that find a column once rather than on every row;
  // FieldIndex gives -1 for an unknown column (or a data set without
  // positions).
  virtual int FieldCount() { return 0; }
  virtual int FieldIndex(std::string_view Column) {
    (void)Column;
    return -1;
  }
  virtual Variant FieldValueAt(int Index) {
    (void)Index;
    return Variant::Null();
  }
  // For readers that keep a column's position between rows (a field node
  // read on every evaluation): a token naming the current arrangement of
  // the columns, which changes whenever positions may have changed (a
  // reopened or another data set), 0 while positions are not known; and
  // the value at a position (FieldIndex's under that layout) in the current
  // row without a copy, valid until the row, its values or the data set
  // change. FieldValueRef gives null once the layout is no longer Layout,
  // and always where the data set keeps no values in place.
  virtual uint64_t ColumnLayout() { return 0; }
  virtual const Variant* FieldValueRef(int Index, uint64_t Layout) {
    (void)Index;
    (void)Layout;
    return nullptr;
  }
};

// One extension function declared by a web-expression module of the design.
struct TExprExtFunc {
  std::string Name;       // the declared name, upper case
  std::string Args;       // one type letter per parameter
  char Result = '?';      // the result's type letter
  std::string ModuleName; // for error messages
};

// How a call of an extension function went.
enum class TExtCallStatus {
  Done,             // Result holds the function's value
  NotWebExpression, // the module is not a web-expression module: the value is Null
  NoExecutor,       // the module has no executor or no global variable Self
  NotFound          // no runner or no such function in it
};

// The session services an expression reaches.
class IExprSession {
public:
  // The form designs of the session's loaded application.
  virtual const TFormManager& Forms() = 0;
  // Runs a select on the session's database and hands over the data set,
  // positioned on its first row. Database errors pass to the caller.
  virtual std::unique_ptr<IExprDataSet> OpenDataSet(const std::string& Sql) = 0;
  // The select that gives a tree form's records with their whole ancestor
  // path as display text (all plain columns), without parentheses.
  virtual std::string TreePathSelect(const TkxForm& Form) = 0;

  // Extension functions: the index of the one whose declared name equals
  // Name exactly, or -1.
  virtual int FindExtFunc(std::string_view Name) = 0;
  virtual const TExprExtFunc& ExtFunc(int Index) = 0;
  // Calls the function with the script variable Self set to the form Self
  // for the duration of the call and restored afterwards, whatever happens.
  // Script run-time errors pass out as exceptions.
  virtual TExtCallStatus CallExtFunc(int Index, TkxForm* Self, std::span<const Variant> Args,
                                     Variant& Result) = 0;
  // The script error text of E when E is a script exception or the run-time
  // error the script engine recorded last; nothing for any other error.
  virtual std::optional<std::string> ScriptErrorText(const std::exception& E) = 0;

  // The session's variables (they live as long as the session) and the
  // names of the logged-in user and of the role, empty when none.
  virtual TVarList& Variables() = 0;
  virtual std::string UserName() = 0;
  virtual std::string RoleName() = 0;
  // Runs the report SELECT of Design (a design of one source, made by the
  // caller) in a temporary query record set whose parent is Parent, and
  // hands over its data set on the first row. The record set is freed with
  // the data set; errors pass to the caller.
  virtual std::unique_ptr<IExprDataSet> OpenReport(const TReportData& Design,
                                                   IExprRecordSet* Parent) = 0;
  // OpenDataSet with values for the select's ":name" parameters, for
  // values too long to be written as literals.
  using TExprParams = std::vector<std::pair<std::string, Variant>>;
  virtual std::unique_ptr<IExprDataSet> OpenDataSetWith(const std::string& Sql,
                                                        const TExprParams& Params) = 0;

protected:
  ~IExprSession() = default;
};

// The record set an expression is built for and evaluated on: a form record
// set (it has a form copy) or a query record set (it has a query design and,
// when it belongs to a form, a parent record set).
class IExprRecordSet {
public:
  virtual TkxForm* Form() = 0;                  // null for a query record set
  virtual const TReportData* QueryDesign() = 0; // null for a form record set
  virtual IExprRecordSet* Parent() = 0;         // null for a main form or a lone query
  virtual IExprDataSet& DataSet() = 0;
  // DataSet() while Form() is OfForm, else null: one call for a field node
  // that found its field in OfForm and reads it on every evaluation.
  virtual IExprDataSet* DataSetOfForm(const TkxForm* OfForm);
  // The stored-values copy of a sub-form's rows; null for other record sets.
  virtual IExprDataSet* RowsCopy() = 0;
  virtual IExprSession& Session() = 0;

  // Writing a field (ADDHOUR, ADDMINUTE and ADDSECOND move a named date
  // field). IsEditing: the data set is in edit or insert state, so the
  // current row may be written. SetFieldValue: sets Field (a component of
  // Form()) in the current row as a change of the record set would, running
  // its field-change handling (dependent calculated fields, labels and
  // queries, the form's change event); errors pass to the caller.
  virtual bool IsEditing() = 0;
  virtual void SetFieldValue(TkxField& Field, const Variant& Value) = 0;

  // The rows of sub-forms and queries (aggregates and row functions). The
  // defaults (ExprPorts.cpp) are those of a record set with no rows and no
  // children, such as the stand-ins filters and the dialect evaluate on.
  // This record set when its form caption or query name equals Name, else
  // its sub-form or query record set of that caption or name (UTF-8
  // case-insensitive); null when none.
  virtual IExprRecordSet* FindRecordSetByName(std::string_view Name);
  // A query grid refreshed only by hand: aggregates leave it untouched.
  virtual bool ManualRefresh();
  // Opens the record set when it is flagged to open; false when that failed.
  virtual bool OpenIfNeeded();
  // A query's data-set column of the grid column captioned Caption.
  virtual bool FindColumnByCaption(std::string_view Caption, std::string& Column);
  // Visits every row in order, each read as DataSet()'s current row while
  // Visit runs, the row under edit with its current values. Nothing is
  // posted, cancelled or fired and the cursor stays: an aggregate shown
  // beside an edit must not end it. Stops when Visit gives false.
  virtual void ReadRows(const std::function<bool()>& Visit);

  // The current record: a field path's value ("A|B" follows lookups), a
  // component's value before the current edit, and a label whose caption
  // and value changed (it goes to the page, what depends on it recalculates).
  // Without a record the first two raise "Field not found".
  virtual Variant GetFieldValue(std::string_view Path);
  virtual Variant GetOldValue(TkxField& Field);
  virtual void LabelChanged(TkxLabel& Label);

protected:
  ~IExprRecordSet() = default;
};

} // namespace kx
