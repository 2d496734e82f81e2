// The SQL of lookup boxes and trees: the drop-down lists of lookup boxes
// (with and without extra list columns) and of the value pickers on filter
// pages, with the tests a typed word is matched by, the condition that
// restricts a box's list (its Filter and the role's selection condition of
// its source form), and the ids of a tree branch, which filters use so that
// a tree record matches with all its descendants, and the select that reads
// the display text of one record, which the lookup-text reader of the model
// runs. (The path select of a tree is SqlObjectPath in SqlSelect.h.)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class IExprRecordSet;
class TAliasList;
class TkxForm;
class TkxLookupComboBox;
class TSession;

// The ids of tree record RecordId of form FormId and of all its descendants,
// each followed by "\", after a leading "\" ("\5\6\9\"); just "\" when no
// record matches, empty when the form is no tree. Reads the whole tree once
// through the session's engine; database errors propagate.
std::string GetTreeBranchIds(TSession& Session, int32_t FormId, const std::string& RecordId);
// The select GetTreeBranchIds reads: every record's chain of ids from
// itself up to its root, joined by "\". Empty when the form is no tree.
std::string SqlTreeBranchChains(const TkxForm& Form);
// Tree record RecordId of Form and every record below it, the record first.
// Read downwards from the record through the stored parents, so a record
// the tree's paths no longer reach (a loop saved before) still finds its
// branch, and a loop ends where it closes. Empty when the form is no tree.
std::vector<int64_t> GetTreeDescendants(TSession& Session, const TkxForm& Form, int64_t RecordId);
// The tree's own parent box on a record set of the tree form: Box is the
// ParentField of Form and reads Form's own records.
bool IsTreeParentBox(const TkxForm& Form, const TkxLookupComboBox& Box);

// The condition that restricts Box's list: its Filter, parsed over the
// source form with values evaluated on RecordSet (the record set of the form
// holding the box, labels skipped), and, when the role's right on the source
// form applies the selection condition to lookups, that condition too.
// Joins the conditions need are added to Joins and Aliases. Empty when
// neither holds anything or the source form does not exist.
std::string SqlLookupFilter(TSession& Session, IExprRecordSet& RecordSet,
                            const TkxLookupComboBox& Box, TAliasList& Aliases, std::string& Joins);

// One list page of Box: "select first First [skip Skip] S.id,S.D ..." over
// the source form S (a tree source as its path select, so the display text
// is the path), restricted by SqlLookupFilter and, for a typed text, to the
// records whose display text contains any of its words; ordered by the
// display text. Empty when the box has no source form or field.
std::string SqlLookupList(TSession& Session, IExprRecordSet& RecordSet,
                          const TkxLookupComboBox& Box, const std::string& Typed, int64_t First,
                          int64_t Skip);
// The same with the box's list fields as further columns (a lookup list
// field shows its own source's display text), every word having to match
// the display text or a searchable list field.
std::string SqlLookupListWithFields(TSession& Session, IExprRecordSet& RecordSet,
                                    const TkxLookupComboBox& Box, const std::string& Typed,
                                    int64_t First, int64_t Skip);
// The list of a filter page's value picker: no box filter and no record,
// every word having to match; the role's selection condition of the source
// form applies as in the box's own list.
std::string SqlFilterLookupList(TSession& Session, const TkxLookupComboBox& Box,
                                const std::string& Typed, int64_t First, int64_t Skip);

// Whether every one of Ids is a record that Box's list offers: the box's
// Filter (values evaluated on RecordSet) and the role's selection condition
// when RecordSet is given, as the record page's list; only the selection
// condition without it, as the filter page's picker. A value the browser
// posts for a lookup is checked with it, so that no other id can be stored
// or filtered by. False for a box without source form or field; true for no
// ids. At most the database's IN-list limit of ids (1,500) at once.
bool LookupListHolds(TSession& Session, IExprRecordSet* RecordSet, const TkxLookupComboBox& Box,
                     const std::vector<int64_t>& Ids);
// The select LookupListHolds runs: the ids of the list among Ids.
std::string SqlLookupChoices(TSession& Session, IExprRecordSet* RecordSet,
                             const TkxLookupComboBox& Box, const std::vector<int64_t>& Ids);

// Lookup list fields' display columns by component id ("a0.f101"), so a
// word can be searched in them.
using TSearchMap = std::map<int32_t, std::string>;
// The test of one typed word (as typed; it is quoted here) against the
// column of component ComponentId of Source, by its class; "1=0" when the
// word cannot occur in such a column (letters in a number).
std::string SqlContainingTest(const TkxForm& Source, int32_t ComponentId, const std::string& Word,
                              const TSearchMap* SearchMap);
// A date column as the text the short date format shows:
// lpad(extract(day from C), 2, '0') || '.' || ... for "dd/mm/yyyy" with
// the date separator ".".
std::string SqlDatePattern(const std::string& Column);
// Every character is a digit or C (true for an empty text).
bool ConsistsOfDigitsAnd(std::string_view Text, char C);

// "select S.id,S.D from S where id=RecordId" with S the source form's table
// (a tree source: its path select standing in for it, so the text is the
// record's whole path) and D its shown column ("id" when the shown component
// is a record id); empty when the box has no source form or field.
std::string SqlLookupValue(TSession& Session, const TkxLookupComboBox& Box, int64_t RecordId);
// The text Box shows for RecordId (GetLookupText of FormLookups.h), its
// value read by SqlLookupValue on the session's engine: the second column of
// the first row, empty when there is none. Database errors propagate.
std::string GetLookupText(TSession& Session, const TkxLookupComboBox& Box, int64_t RecordId,
                          bool KeepPath);

} // namespace kx
