// The SELECT every form record set opens with, and the join machinery every
// statement of the SQL builder shares. Free functions without state: each
// call turns a form, the session and the caller's wishes into one Firebird
// statement text, built by plain concatenation in lower case with unquoted
// names (tables "t" + form id, columns "f" + component id, DBObjectNames.h).
//
// Joins. One statement has one joins text (it starts as the base table and
// becomes the FROM part) and one alias list. Every joined source is named by
// a join key that spells the path from the base table ("t5_f12_t8": form 5's
// lookup box 12 into form 8; a further hop through box 20 of form 8 into
// form 9 appends "_f20_t9"), so the same source reached the same way is
// joined once, and the select list, the filters and the order all name it by
// one alias: "a" + the key's position in the alias list. A joined tree form
// is joined as its path select, so its display column carries the whole
// path of the record. Filters parsed for a statement add their joins to the
// same joins text and alias list before the statement is assembled.
//
// Numbers reach the text only from integers (record id, parent id, first,
// skip); every other piece is a name the builder makes itself or a condition
// the filter parsers return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class IExprRecordSet;
class TFormManager;
class TSession;
class TkxComponent;
class TkxField;
class TkxForm;
class TkxLookupComboBox;
class TkxObjectField;
class TkxSortColList;

// The join keys a statement has joined, in the order they were added. Keys
// are generated in lower case and compared exactly.
class TAliasList {
public:
  int Count() const { return int(FKeys.size()); }
  const std::string& Keys(int Index) const { return FKeys.at(size_t(Index)); }
  int IndexOf(std::string_view Key) const; // -1 when absent
  bool Contains(std::string_view Key) const { return IndexOf(Key) >= 0; }
  // Appends the key (whether or not it is already there); its position.
  int Add(std::string Key);

private:
  std::vector<std::string> FKeys;
};

// What the builder reads of the record set it builds a form select for. The
// server-side record set implements it.
class ISqlRecordSet {
public:
  // The record set's own form copy: its fields, grid, sub-forms, CustomFilter.
  virtual TkxForm& SqlForm() = 0;
  // The session: its design's forms, the role's rights, its user filters.
  virtual TSession& SqlSession() = 0;
  // The record set whose current record the custom filter's values are
  // evaluated on: the one a script's OpenRecords kept (the form copy's
  // CustomFilterForm); null when none or when it is gone.
  virtual IExprRecordSet* CustomFilterRecordSet() = 0;

protected:
  ~ISqlRecordSet() = default;
};

// The form select. The uses, by what they pass (Fields, UseSelCond,
// UseUserFilter, ExtraCondition, RecordId, Distinct, Skip, First, CountOnly):
//   record count of a top-level form     null, true, true, "", -1, false, 0, 0, true
//                                          (run it and read the first column)
//   open a form or sub-form record set   null, true, true, "" or for a
//                                          sub-form SubFormRowsCondition(..),
//                                          -1, false, 0, 0, false
//   reopen the records (OpenRecords)     null, the form's UseSelectCondition,
//                                          false, "", -1, false, 0, 0, false
//   one page of a form list              null, true, true, "", -1, false,
//                                          (page - 1) * 20, 20, false
//   one record (scripts, lookup reads)   null, false, false, "", the id, false,
//                                          0, 0, false
//   one record by a browser-sent id      as one record, with RecordSelCond
//                                          true: a record the role's selection
//                                          condition hides is not found
//   re-read chosen fields of one record  the fields, false, false, "", the id,
//                                          false, 0, 0, false
// Fields: the field components to select (null: every field of the form, or
// none when counting). RecordId -1 selects all records; 0 or more the one
// record with that id, without conditions (unless RecordSelCond), order or
// inner joins. Distinct wins over Skip and First; a Skip without a First
// writes "first 0". The form's CustomFilter (set by OpenRecords) applies to
// every open of all records.
// SortCols, when given, stands for the form grid's sort list: a list page
// orders by the copy it read once (TkxCustomGrid::ReadSortCols), the one its
// header marks show.
// Raises what the filter parsers raise for the selection condition, the user
// filters and the custom filter.
std::string SqlSelectStatement(ISqlRecordSet& RecordSet, const std::vector<const TkxField*>* Fields,
                               bool UseSelCond, bool UseUserFilter,
                               const std::string& ExtraCondition, int64_t RecordId, bool Distinct,
                               int64_t Skip, int64_t First, bool CountOnly,
                               bool RecordSelCond = false, const TkxSortColList* SortCols = nullptr,
                               bool RecordVersion = false);
// The column RecordVersion adds after the key: the table row's
// rdb$record_version, the transaction that wrote the version read (what a
// list page versions its cached thumbnails by, with the blob's id).
inline constexpr const char* RecordVersionColumn = "kx_recver";

// Raises ERangeError unless First and Skip are 0 to 2^31-1: the database
// takes FIRST and SKIP as 32-bit integers, and a larger number would fail the
// statement with a syntax error that quotes it.
void CheckFirstSkip(int64_t First, int64_t Skip);

// The extra condition of a sub-form record set: its rows of the parent
// record ParentId ("t<id>.pid=<ParentId>"). Qualified, since a joined
// source that is itself a sub-form table has a pid column too.
std::string SubFormRowsCondition(const TkxForm& SubForm, int64_t ParentId);

// " inner join " when A and B are both required and B's source form exists
// and is a tree (its records always have a path); " left join " otherwise.
std::string JoinStr(TSession& Session, const TkxComponent& A, const TkxComponent& B);
std::string JoinStr(const TFormManager& Forms, const TkxComponent& A, const TkxComponent& B);
// What a join to form FormId reads from: "(" + its path select + ")" for a
// tree form, else its table name.
std::string JoinSource(const TFormManager& Forms, int32_t FormId);
// The column a lookup box shows of its source record: "id" when the shown
// component is a record id, else "f" + SourceFId.
std::string LookupShownColumn(const TFormManager& Forms, const TkxLookupComboBox& Box);
// "a" + the position of Key in Aliases; raises "AliasStr: <key> is -1" for a
// key never added (every join is added before its alias is asked for).
std::string AliasStr(const TAliasList& Aliases, std::string_view Key);
// "t<owner form id>_f<box id>_t<source form id>".
std::string LookupJoinKey(const TkxLookupComboBox& Box);
// Joins the box's source form once per statement (keyed by LookupJoinKey);
// false, with nothing added, when the box has no source form or field.
bool AddLookupJoin(TSession& Session, const TkxLookupComboBox& Box, std::string& Joins,
                   TAliasList& Aliases);
// The joins and select-list columns of object field Field, which shows a
// field of the record that Box (the box of Field's form named by its ObjId)
// points to; a lookup field shown is joined one step further. False when a
// part is missing: the caller then selects "null as f<id>".
bool AddObjectFieldJoin(TSession& Session, const TkxLookupComboBox& Box,
                        const TkxObjectField& Field, std::string& SelectList, std::string& Joins,
                        TAliasList& Aliases);

// The path select of a tree form: its records with the display texts of
// the record and all its ancestors joined by "\" (cut to LevelCount levels
// of the display field's size) under the display column's name. With
// AllFields, every plain column of the form too, so the select can stand in
// for the form's table as a derived table. Empty when the form does not
// exist, is not a tree, or its parent box shows no field. The session's
// IExprSession::TreePathSelect is SqlObjectPath(Form, true).
std::string SqlObjectPath(TSession& Session, int32_t FormId, bool AllFields);
std::string SqlObjectPath(const TkxForm& Form, bool AllFields);

} // namespace kx
