/*
 * Forwards session requests to the real session and refuses field access: a write raises
 * EInvalidOperation, a read EDatabaseError.
 */
#include "data/NoFormRecordSet.h"

#include "base/Exceptions.h"
#include "data/Session.h"
#include "expr/ExprMessages.h"

#include <string>

namespace kx {

// Keeps only a reference, so Session must outlive this object.
TNoFormRecordSet::TNoFormRecordSet(TSession& Session) : FSession(Session) {}

IExprSession& TNoFormRecordSet::Session() {
  return FSession.ExprSession();
}

void TNoFormRecordSet::SetFieldValue(TkxField&, const Variant&) {
  throw EInvalidOperation(rsformsnotavailable.Text());
}

Variant TNoFormRecordSet::TNoRowDataSet::FieldValue(std::string_view Column) {
  throw EDatabaseError("Field not found: \"" + std::string(Column) + "\"");
}

} // namespace kx
