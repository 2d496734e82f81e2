// The pieces of the form select that the list page's statements share with
// it (SqlSelect.cpp, SqlListPage.cpp): a field's select-list columns, the
// joins that decide which records a list has, its conditions and its order.
// Internal to the SQL builder; callers build whole statements through
// SqlSelect.h and SqlListPage.h.
#pragma once

#include <string>
#include <vector>

namespace kx {

class ISqlRecordSet;
class TAliasList;
class TSession;
class TkxField;
class TkxForm;
class TkxSortColList;

// The select-list columns of one field component of Form (joins added on
// the way), each followed by ",".
void AppendFieldColumns(TSession& Session, const TkxForm& Form, const TkxField& Field,
                        std::string& Select, std::string& Joins, TAliasList& Aliases);

// The select list of every record of Form, each column followed by ",":
// the key, a sub-form's parent and old key, the record version when asked
// for, then every field's columns (joins added on the way).
void AppendRecordColumns(TSession& Session, const TkxForm& Form, bool RecordVersion,
                         std::string& Select, std::string& Joins, TAliasList& Aliases);

// The joins a list of Form cannot leave out: those of the fields whose
// join is an inner one (a required lookup into a tree), which drops the
// records without a value. A left join to a source's key changes no row.
void AppendRowJoins(TSession& Session, const TkxForm& Form, std::string& Joins,
                    TAliasList& Aliases);

// The conditions of all records of the form (record id -1): the role's
// selection condition, the user filters and the custom filter, each in
// parentheses; the caller joins them with " and ". Raises what the filter
// parsers raise.
std::vector<std::string> RecordsConditions(ISqlRecordSet& RecordSet, bool UseSelCond,
                                           bool UseUserFilter, std::string& Joins,
                                           TAliasList& Aliases);

// " where " + the parts joined by " and "; "" for none.
std::string WhereClause(const std::vector<std::string>& Parts);

// One entry of a list's order: the field, the select-list column it sorts
// by (its output name: "f12", a lookup's "f12l", a file's "f12d") and its
// direction.
struct TOrderKey {
  const TkxField* Field = nullptr;
  std::string Column;
  bool Desc = false;
};

// The order of the form grid's sort list (SortCols when given), without the
// entries a stale design left (columns or fields gone) and those of fields
// the session's role may not see, since the order alone would tell their
// values.
std::vector<TOrderKey> GridOrderKeys(TSession& Session, const TkxForm& Form,
                                     const TkxSortColList* SortCols);

} // namespace kx
