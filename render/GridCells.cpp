/*
 * Chooses which columns of a record list or report reach the page and turns a dataset's current
 * row into cell HTML. A list page filters its columns with ShownColumns, resolves a TGridCell for
 * each with GridCell on the open dataset, and then passes those cells to GridCellHtml row after
 * row. A resolved cell points into the dataset and the form design, so both must outlive it. The
 * remaining functions pick the column that names a row and build icon names, header attributes and
 * CSS around it.
 */
#include "render/GridCells.h"

#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "db/DataSet.h"
#include "db/DisplayText.h"
#include "db/Fields.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "model/KxShapes.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"
#include "render/RenderMessages.h"

namespace kx {

namespace {

// Matches derived classes too, and a null component gives false.
template <class T>
bool Is(const TkxComponent* C) {
  return dynamic_cast<const T*>(C) != nullptr;
}

bool IsNumberOrTime(const TkxComponent* C) {
  return Is<TkxCalcEdit>(C) || Is<TkxTimeEdit>(C);
}

} // namespace

std::vector<TShownColumn> ShownColumns(const TkxCustomGrid& Grid, const TkxForm& Form,
                                       const TkxUserManager& Users, int32_t RoleId) {
  std::vector<TShownColumn> List;
  for (int I = 0; I < Grid.Columns.Count(); ++I) {
    const TkxColumn* C = Grid.Columns.Columns(I);
    if (!C->Visible || C->Width == 0) continue;
    const TkxField* F = Form.FindById(C->Id);
    if (!F) continue;
    if (!IsShownToRole(Users, RoleId, *F)) continue;
    List.push_back({C, F, I});
  }
  return List;
}

std::string ColumnCaption(const TShownColumn& C) {
  if (C.Column->Caption == " ") return StrToPageText(C.Field->FieldName);
  return StrToPageText(C.Column->Caption);
}

TGridCell GridCell(const TFormManager& Forms, const TkxField& Field, TDataSet& Data,
                   bool SubFormGrid) {
  using K = TGridCell::TKind;
  TGridCell C;
  const std::string Col = FieldStr(Field.Id);
  // Pictures leave before any column is looked up, so Value stays null for a Thumbnail and must
  // not be read for that kind.
  if (auto* Img = dynamic_cast<const TkxDBImage*>(&Field)) {
    C.Kind = K::Thumbnail;
    C.Image = Img;
    return C;
  }
  if (Is<TkxFile>(&Field) || Is<TkxLookupComboBox>(&Field)) {
    C.Kind = K::Named;
    // A file or lookup box shows its companion column, with suffix "d" or "l", instead of the
    // field's own column.
    C.Value = &Data.FieldByName(Col + (Is<TkxFile>(&Field) ? "d" : "l"));
    return C;
  }
  C.Value = &Data.FieldByName(Col);
  if (auto* Box = dynamic_cast<const TkxCheckBox*>(&Field)) {
    C.Kind = K::Check;
    C.Box = Box;
    return C;
  }
  // Outside a sub-form grid a number field falls through to Text and gets the general display
  // text.
  if (SubFormGrid) {
    if (auto* Num = dynamic_cast<const TkxCalcEdit*>(&Field)) {
      C.Kind = K::Number;
      C.Format = Num->GetDisplayFormat();
      return C;
    }
  }
  const TkxComponent* Shown = &Field;
  if (auto* Obj = dynamic_cast<const TkxObjectField*>(&Field))
    Shown = GetObjectFieldComponent(Forms, *Obj);
  // An object field is judged by the component it shows; a null component counts as neither number
  // nor time.
  C.Kind = !IsNumberOrTime(Shown) && Is<TkxMemo>(&Field) ? K::Memo : K::Text;
  return C;
}

std::string GridCellHtml(THtmlShow& Show, const TGridCell& Cell, TDataSet& Data) {
  using K = TGridCell::TKind;
  switch (Cell.Kind) {
  case K::Thumbnail:
    return Show.GetThumbnailHtml(Data, *Cell.Image, false);
  case K::Named:
    return StrToPageText(Cell.Value->AsString());
  case K::Check:
    // Any value other than 1 gives the unchecked text.
    return StrToPageText(Cell.Value->AsInteger() == 1 ? Cell.Box->CheckedText
                                                      : Cell.Box->UnCheckedText);
  case K::Number:
    return StrToPageText(FormatFloat(Cell.Format, Cell.Value->AsFloat()));
  case K::Memo:
    return StrToPageText(GetFieldDisplayText(*Cell.Value, false), true);
  case K::Text:
    break;
  }
  return StrToPageText(GetFieldDisplayText(*Cell.Value, false));
}

std::string FieldCellHtml(THtmlShow& Show, const TFormManager& Forms, const TkxField& Field,
                          TDataSet& Data, bool SubFormGrid) {
  return GridCellHtml(Show, GridCell(Forms, Field, Data, SubFormGrid), Data);
}

// A negative width hides a report column, while ShownColumns drops a list column for width 0
// alone.
bool IsShownReportColumn(const TRpGridColumn& Column) {
  return Column.Visible && Column.Width > 0;
}

std::vector<const TRpGridColumn*> ShownReportColumns(const TRpGrid& Grid) {
  std::vector<const TRpGridColumn*> Shown;
  for (int I = 0; I < Grid.ColumnCount(); ++I)
    if (IsShownReportColumn(*Grid.GetColumn(I))) Shown.push_back(Grid.GetColumn(I));
  return Shown;
}

const TRpGridColumn* ReportNamingColumn(const TReportData& Design,
                                        const std::vector<const TRpGridColumn*>& Shown) {
  for (const TRpGridColumn* C : Shown)
    if (GetRpColumnAlignment(Design, *C) == 0) return C;
  return Shown.empty() ? nullptr : Shown.front();
}

std::string NamingColumnCss(std::string_view Scope, int64_t Child) {
  // Child counts from 1 and includes the icon column, so ShowForm passes the index plus 2. The two
  // max-width rules must keep their order: a browser that doesn't know cqi skips the second and
  // keeps 50vw.
  const std::string Cells = std::string(Scope) + " td:nth-child(" + std::to_string(Child) + "), " +
                            std::string(Scope) + " th:nth-child(" + std::to_string(Child) + ")";
  // A share of the box where container units are known (style.css makes
  // the box a container), else of the window.
  return Cells +
         " { position: sticky; left: 0; max-width: 50vw; max-width: 50cqi; "
         "overflow-wrap: break-word; }\n" +
         std::string(Scope) + " th:nth-child(" + std::to_string(Child) + ") { z-index: 2; }\n";
}

std::string SortStateAttr(bool Sorted, bool Desc) {
  if (!Sorted) return {};
  return Desc ? " aria-sort=descending" : " aria-sort=ascending";
}

std::string SortButtonAttrs() {
  return " role=button tabindex=0 onclick=\"headerClick()\"";
}

// The result indexes Shown, not the grid's columns: number, time, edit gives 2, while number, time
// gives 0.
int NamingColumn(const std::vector<TShownColumn>& Shown) {
  for (size_t K = 0; K < Shown.size(); ++K) {
    const TkxField* F = Shown[K].Field;
    if (Is<TkxEdit>(F) || Is<TkxMemo>(F) || Is<TkxComboBox>(F) || Is<TkxLookupComboBox>(F))
      return int(K);
  }
  return Shown.empty() ? -1 : 0;
}

// Returns unescaped text, unlike GridCellHtml, and ignores the cell's number format.
std::string RowNameText(const TGridCell& Cell) {
  using K = TGridCell::TKind;
  switch (Cell.Kind) {
  case K::Thumbnail:
    return {};
  case K::Named:
    return Cell.Value->AsString();
  case K::Check:
    return Cell.Value->AsInteger() == 1 ? Cell.Box->CheckedText : Cell.Box->UnCheckedText;
  case K::Number:
  case K::Memo:
  case K::Text:
    break;
  }
  return GetFieldDisplayText(*Cell.Value, false);
}

std::string RowNameText(const TFormManager& Forms, const std::vector<TShownColumn>& Shown,
                        TDataSet& Data) {
  // Resolves the naming cell anew on each call; a row loop that already holds its cells can use
  // the other overload.
  const int Naming = NamingColumn(Shown);
  return Naming < 0 ? std::string()
                    : RowNameText(GridCell(Forms, *Shown[size_t(Naming)].Field, Data, false));
}

// RowNumber runs across pages: with twenty rows to a page, ShowForm numbers the first row of page
// 3 as 41.
std::string EditIconName(const std::string& RowName, bool CanEdit, int64_t RowNumber) {
  if (RowName.empty())
    return Format(CanEdit ? rseditrownumber.Text() : rsviewrownumber.Text(), {Variant(RowNumber)});
  return Format(CanEdit ? rseditrow.Text() : rsviewrow.Text(),
                {Variant(RowName), Variant(RowNumber)});
}

std::string DeleteIconName(const std::string& RowName, int64_t RowNumber) {
  if (RowName.empty()) return Format(rsdeleterownumber.Text(), {Variant(RowNumber)});
  return Format(rsdeleterow.Text(), {Variant(RowName), Variant(RowNumber)});
}

std::string IconColumnHeader() {
  return "<th><span class=sr-only>" + rsrowcommands.Text() + "</span></th>";
}

} // namespace kx
