// An in-memory record set and session behind the expression ports: a data
// set of named columns on one current row, tables of rows by id answering
// the single-row selects of lookup hops, and extension functions given as
// callables. It lets expressions be parsed and evaluated without a
// database: the benchmark, the fuzz target and the tests use it.
#pragma once

#include "base/SharedLists.h"
#include "expr/ExprPorts.h"
#include "model/FormManager.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class TExprMemDataSet : public IExprDataSet {
public:
  TExprMemDataSet();
  // Sets (or adds) a column of the current row.
  void Set(std::string_view Column, Variant Value);
  // Drops every column.
  void Clear();
  bool HasField(std::string_view Column) override;
  // An unknown column raises EDatabaseError "Field not found: <column>".
  Variant FieldValue(std::string_view Column) override;
  // Positions are the order the columns were added in; a new column or a
  // clear makes a new layout.
  int FieldCount() override { return int(Values.size()); }
  int FieldIndex(std::string_view Column) override;
  Variant FieldValueAt(int Index) override;
  uint64_t ColumnLayout() override { return FLayout; }
  std::span<const Variant> RowValuesRef(uint64_t Layout) override;

  // The current row's column names and values, side by side; a lookup of a
  // few names is faster over a short list than through a hash.
  std::vector<std::string> Names;
  std::vector<Variant> Values;

private:
  void NewLayout();
  uint64_t FLayout = 0;
};

class TExprMemSession : public IExprSession {
public:
  // Answers "select C from T where id=N" (T a table name or a parenthesised
  // select) from Tables; a missing table or column raises EDatabaseError, a
  // missing row gives a data set whose values are Null. Every statement is
  // appended to Statements.
  const TFormManager& Forms() override { return FormManager; }
  std::unique_ptr<IExprDataSet> OpenDataSet(const std::string& Sql) override;
  std::string TreePathSelect(const TkxForm& Form) override;
  int FindExtFunc(std::string_view Name) override;
  const TExprExtFunc& ExtFunc(int Index) override;
  TExtCallStatus CallExtFunc(int Index, TkxForm* Self, std::span<const Variant> Args,
                             Variant& Result) override;
  std::optional<std::string> ScriptErrorText(const std::exception& E) override;
  TVarList& Variables() override { return Vars; }
  std::string UserName() override { return User; }
  std::string RoleName() override { return Role; }
  // There is no database behind it: raises EDatabaseError.
  std::unique_ptr<IExprDataSet> OpenReport(const TReportData& Design,
                                           IExprRecordSet* Parent) override;
  // Parameters are not read: OpenDataSet(Sql).
  std::unique_ptr<IExprDataSet> OpenDataSetWith(const std::string& Sql,
                                                const TExprParams& Params) override;

  TVarList Vars;
  std::string User, Role;

  struct TExtFunc {
    TExprExtFunc Info;
    TExtCallStatus Status = TExtCallStatus::Done; // what a call reports
    std::function<Variant(std::span<const Variant> Args, TkxForm* Self)> Fn;
  };

  TFormManager FormManager;
  // Table name (as it appears after "from") -> record id -> row.
  std::map<std::string, std::map<int64_t, TExprMemDataSet>> Tables;
  std::vector<std::string> Statements;
  std::vector<TExtFunc> ExtFuncs;
  std::function<std::optional<std::string>(const std::exception&)> ScriptErrors;
};

class TExprMemRecordSet : public IExprRecordSet {
public:
  explicit TExprMemRecordSet(TExprMemSession& ASession) : FSession(ASession) {}

  TkxForm* Form() override { return FormCopy; }
  const TReportData* QueryDesign() override { return Query; }
  IExprRecordSet* Parent() override { return ParentRS; }
  IExprDataSet& DataSet() override { return Data; }
  IExprDataSet* RowsCopy() override { return Rows.get(); }
  IExprSession& Session() override { return FSession; }
  bool IsEditing() override { return Editing; }
  // Writes the field's column of Data and appends (column, value) to Writes.
  void SetFieldValue(TkxField& Field, const Variant& Value) override;
  // Itself when its form caption or query name is Name, else a child of
  // that caption or name.
  IExprRecordSet* FindRecordSetByName(std::string_view Name) override;
  // The one current row.
  void ReadRows(const std::function<bool()>& Visit) override { Visit(); }
  // The value of the named field's column of Data (no lookup hops).
  Variant GetFieldValue(std::string_view Path) override;
  Variant GetOldValue(TkxField& Field) override;
  void LabelChanged(TkxLabel& Label) override { ChangedLabels.push_back(&Label); }

  std::vector<TExprMemRecordSet*> Children; // not owned
  std::vector<TkxLabel*> ChangedLabels;
  TkxForm* FormCopy = nullptr;        // not owned
  const TReportData* Query = nullptr; // not owned
  IExprRecordSet* ParentRS = nullptr; // not owned
  TExprMemDataSet Data;
  std::unique_ptr<TExprMemDataSet> Rows;
  bool Editing = false; // edit or insert state
  std::vector<std::pair<std::string, Variant>> Writes;

private:
  TExprMemSession& FSession;
};

} // namespace kx
