/*
 * Builds the select that reads one source record's display text; the names come from the box's
 * ids, and the form is looked up only to tell a record id column and a tree.
 */
#include "data/SqlLookup.h"

#include "data/DBObjectNames.h"
#include "data/Session.h"
#include "data/SqlSelect.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

namespace kx {

std::string SqlLookupValue(TSession& Session, const TkxLookupComboBox& Box, int64_t RecordId) {
  if (Box.SourceTId <= 0 || Box.SourceFId <= 0) return "";
  const TkxForm* Source = Session.GetFormMan().FindForm(Box.SourceTId);
  const std::string S = FormTableName(Box.SourceTId);
  const TkxField* Shown = Source ? Source->FindById(Box.SourceFId) : nullptr;
  const std::string D =
      dynamic_cast<const TkxRecordId*>(Shown) ? std::string("id") : FieldColumnName(Box.SourceFId);
  std::string From = S;
  // The path select takes the table's own name as alias, so the same column references fit both
  // sources.
  if (Source && Source->ParentField > 0) {
    std::string Path = SqlObjectPath(Session, Source->Id, true);
    if (!Path.empty()) From = "(" + Path + ") " + S;
  }
  return "select " + S + ".id," + S + "." + D + " from " + From +
         " where id=" + std::to_string(RecordId);
}

} // namespace kx
