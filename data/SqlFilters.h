// The filter conditions of a form select: the user filter a form keeps (the
// filter page's or a script's TFilterObject) and filter-language texts (the
// role's selection condition, a script's custom filter, a lookup box's
// filter) turned into SQL conditions over the statement's base table and
// joins. Both add the joins they need to the caller's joins text and alias
// list (SqlSelect.h). Every value reaches the text through the SQL literal
// writer (base/SqlLiterals.h).
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class IExprRecordSet;
class ISqlRecordSet;
class TAliasList;
class TSession;
class TkxField;
class TkxForm;
class TkxObjectField;

// The user filter of Form as a condition ("" when it holds nothing): filter
// fields joined by " and ", the values of one field by " or ". The filter
// read is the form's own when Form is a record set's copy (its RecordSet is
// set), else the session's filter of that design form. Joins it needs go
// into Joins and Aliases: the form select passes its outer joins for the
// form itself, and for each sub-form's exists test a joins text of the
// test's own (starting as the sub-form's table) with the statement's one
// alias list, so aliases stay unique. A value that is not a valid number
// where a number is compared adds no clause; an invalid date or time
// raises EConvertError.
std::string SqlFormFilter(TSession& Session, const TkxForm& Form, std::string& Joins,
                          TAliasList& Aliases);

// Filter, a filter-language text, as a condition over RecordSet's form
// ("" for a filter without conditions). Values are evaluated on
// ExprRecordSet's current record; with none (the selection condition) on
// an empty record set of the session, so only values without fields can be
// used. Raises EFilterParserError for an error in the filter.
std::string ParseSourceFilter(ISqlRecordSet& RecordSet, IExprRecordSet* ExprRecordSet,
                              const std::string& Filter, std::string& Joins, TAliasList& Aliases);
// The same over any form of the session's design (Form is what plain names
// and "!" names refer to).
std::string ParseFormFilter(TSession& Session, const TkxForm& Form, IExprRecordSet* ExprRecordSet,
                            const std::string& Filter, std::string& Joins, TAliasList& Aliases);

// Text with its first "," (the server's decimal separator) made ".".
std::string NumberTextToSql(const std::string& Text);
// A date in the short date format as "yyyy-mm-dd"; "" stays "". An invalid
// date raises EConvertError.
std::string DateTextToSql(const std::string& Text);
// A date preset ("$1" today, "$2" this week from Monday, "$3" this month,
// "$4" this year): false, both bounds empty, for a text not starting with
// "$"; otherwise true with Upper today and Lower the period's first day
// (none for another number), both "yyyy-mm-dd". A "$" without a number
// raises EConvertError.
bool DatePresetBounds(const std::string& Text, std::string& Lower, std::string& Upper);
// What object field Field shows: the lookup box of its form named by its
// ObjId, whose join key (LookupJoinKey) Key is, and in that box's source
// form the component named by its FieldId (Shown), shown by its column
// ShownColumn ("id" for a record id). Shown is null when the box, its
// source form or the component is missing.
void ObjectFieldJoinKey(TSession& Session, const TkxObjectField& Field, const TkxField*& Shown,
                        std::string& Key, std::string& ShownColumn);

} // namespace kx
