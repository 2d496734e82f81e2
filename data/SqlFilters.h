// The filter conditions of a form select: the user filter a form keeps (the
// filter page's or a script's TFilterObject) and filter-language texts (the
// role's selection condition, a script's custom filter) turned into SQL
// conditions over the statement's base table and joins. Both add the joins
// they need to the caller's joins text and alias list (SqlSelect.h).
//
// The filter language is not built yet. Until it is, both give "" for a
// filter that holds nothing and raise ESqlFilterUnavailable for any other:
// a condition dropped silently would show records the role may not see or
// the user filtered away.
#pragma once

#include "base/Exceptions.h"

#include <string>

namespace kx {

class IExprRecordSet;
class ISqlRecordSet;
class TAliasList;
class TSession;
class TkxForm;

KX_DECLARE_EXCEPTION(ESqlFilterUnavailable, Exception);

// The user filter of Form as a condition ("" when it holds nothing). The
// filter read is the form's own when Form is a record set's copy (its
// RecordSet is set), else the session's filter of that design form. Joins
// it needs go into Joins and Aliases: the form select passes its outer
// joins for the form itself, and for each sub-form's exists test a joins
// text of the test's own (starting as the sub-form's table) with the
// statement's one alias list, so aliases stay unique.
std::string SqlFormFilter(TSession& Session, const TkxForm& Form, std::string& Joins,
                          TAliasList& Aliases);

// Filter, a filter-language text, as a condition over RecordSet's form
// ("" for a blank text). Values that name fields are read from
// ExprRecordSet's current record; with none (the selection condition),
// only values without fields can be used.
std::string ParseSourceFilter(ISqlRecordSet& RecordSet, IExprRecordSet* ExprRecordSet,
                              const std::string& Filter, std::string& Joins, TAliasList& Aliases);

} // namespace kx
