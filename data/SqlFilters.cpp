#include "data/SqlFilters.h"

#include "base/Utf8.h"
#include "data/Session.h"
#include "data/SqlSelect.h"
#include "model/FilterObject.h"
#include "model/KxForm.h"

namespace kx {

namespace {

// The filter object a form's conditions come from: a record set's form copy
// carries its own; a shared design form has the session's.
const TFilterObject& FormFilterObject(TSession& Session, const TkxForm& Form) {
  if (Form.RecordSet) return Form.Filter;
  return Session.GetFormData(Form).Filter();
}

// A filter field adds a clause only when it names a field of the form and
// asks for empty values or has a value.
bool AddsClause(const TkxForm& Form, const TFilterField& F) {
  if (!Form.FindById(F.FieldId)) return false;
  if (F.IsNull) return true;
  for (int I = 0; I < F.Values.Count(); ++I)
    if (!F.Values[I].empty()) return true;
  return false;
}

[[noreturn]] void RaiseUnavailable(const TkxForm& Form, const std::string& What) {
  throw ESqlFilterUnavailable("Form " + std::to_string(Form.Id) + " (" + Form.FormCaption +
                              "): " + What + " cannot be applied: filters are not available yet.");
}

} // namespace

std::string SqlFormFilter(TSession& Session, const TkxForm& Form, std::string& /*Joins*/,
                          TAliasList& /*Aliases*/) {
  const TFilterObject& Filter = FormFilterObject(Session, Form);
  for (int I = 0; I < Filter.Count(); ++I)
    if (AddsClause(Form, *Filter.Fields(I))) RaiseUnavailable(Form, "the user filter");
  return "";
}

std::string ParseSourceFilter(ISqlRecordSet& RecordSet, IExprRecordSet* /*ExprRecordSet*/,
                              const std::string& Filter, std::string& /*Joins*/,
                              TAliasList& /*Aliases*/) {
  if (Trim(Filter).empty()) return "";
  RaiseUnavailable(RecordSet.SqlForm(), "the filter \"" + Filter + "\"");
}

} // namespace kx
