/*
 * Derives from a form design the columns its table holds, one entry per stored field in GetFields
 * order; the kind set here later selects the extra columns Suffixes returns.
 */
#include "data/FormTable.h"

#include "data/DBObjectNames.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

namespace kx {

// For an image with component id 12 the suffixes give f12src, f12dest and f12thumb. The lists are
// static, so the returned reference outlives the column.
const std::vector<const char*>& TFormColumn::Suffixes() const {
  static const std::vector<const char*> Image = {kSourceSuffix, kDestSuffix, kThumbSuffix};
  static const std::vector<const char*> File = {kSourceSuffix, kDestSuffix, kDescSuffix};
  static const std::vector<const char*> None;
  return Kind == TFormColumnKind::Image ? Image : Kind == TFormColumnKind::File ? File : None;
}

// Classes without a FieldSize of their own yield 0.
static int32_t FieldSizeOf(const TkxField& F) {
  if (auto* E = dynamic_cast<const TkxEdit*>(&F)) return E->FieldSize;
  if (auto* C = dynamic_cast<const TkxCustomComboBox*>(&F)) return C->FieldSize;
  if (auto* Fl = dynamic_cast<const TkxFile*>(&F)) return Fl->FieldSize;
  return 0;
}

TFormTable GetFormTable(const TkxForm& Form) {
  TFormTable T;
  T.FormId = Form.Id;
  T.PId = Form.PId;
  for (const TkxField* F : Form.GetFields()) {
    // Object fields and record ids get no entry, so callers see no column for them.
    if (dynamic_cast<const TkxObjectField*>(F) || dynamic_cast<const TkxRecordId*>(F)) continue;
    TFormColumn C;
    C.ComponentId = F->Id;
    C.ClassName = F->ClassName();
    C.Kind = dynamic_cast<const TkxDBImage*>(F) ? TFormColumnKind::Image
             : dynamic_cast<const TkxFile*>(F)  ? TFormColumnKind::File
                                                : TFormColumnKind::Plain;
    C.FieldSize = FieldSizeOf(*F);
    T.Columns.push_back(std::move(C));
  }
  return T;
}

} // namespace kx
