/*
 * Builds an independent second design from an existing one, value by value. CopyReportData walks
 * the top-level lists and hands the nested parts down: field paths to the chain copier, the grid
 * and its columns to the grid copier. New list items come from the target's own Add methods, so
 * they belong to the copy. Pointers inside the design are rebuilt instead of copied, which is why
 * the columns must be in place before the sort list.
 */
#include "model/KxReportsCopy.h"

#include "model/KxReports.h"

namespace kx {

namespace {

// SubField is not touched here: CopyFieldChain makes the links between the steps.
void CopyFieldStep(const TRpField& From, TRpField& To) {
  To.Id = From.Id;
  To.Name = From.Name;
  To.TId = From.TId;
  To.FId = From.FId;
  To.Tp = From.Tp;
  To.Param = From.Param;
  To.Visible = From.Visible;
  To.IsNot = From.IsNot;
  To.Null = From.Null;
  To.Zero = From.Zero;
  To.Value = From.Value;
  To.Func = From.Func;
}

// Step by step in a loop: a stored path may be of any depth.
void CopyFieldChain(const TRpField& First, TRpField& FirstTo) {
  TRpField* ToStep = &FirstTo;
  for (const TRpField* Step = &First; Step; Step = Step->SubField.get()) {
    // The first step's target already exists; each later step gets a new one below the last. A
    // path of three steps calls AddSubField twice.
    if (Step != &First) ToStep = ToStep->AddSubField();
    CopyFieldStep(*Step, *ToStep);
  }
}

void CopyColumn(const TRpGridColumn& From, TRpGridColumn& To) {
  To.FieldName = From.FieldName;
  To.Caption = From.Caption;
  To.Width = From.Width;
  To.Index = From.Index;
  To.Visible = From.Visible;
  To.Color = From.Color;
  To.FixedColor = From.FixedColor;
  To.AutoAlignment = From.AutoAlignment;
  To.Alignment = From.Alignment;
  To.AutoLayout = From.AutoLayout;
  To.Layout = From.Layout;
  To.TitleAlignment = From.TitleAlignment;
  To.TitleLayout = From.TitleLayout;
  To.Font.Assign(From.Font);
  To.TitleFont.Assign(From.TitleFont);
}

void CopyGrid(const TRpGrid& From, TRpGrid& To) {
  To.Color = From.Color;
  To.AlternateColor = From.AlternateColor;
  To.SelectedColor = From.SelectedColor;
  To.SelectedTextColor = From.SelectedTextColor;
  To.InactiveSelectedColor = From.InactiveSelectedColor;
  To.InactiveSelectedTextColor = From.InactiveSelectedTextColor;
  To.FixedColor = From.FixedColor;
  To.GridLineColor = From.GridLineColor;
  To.GridLineStyle = From.GridLineStyle;
  To.DefaultRowHeight = From.DefaultRowHeight;
  To.ShowHints = From.ShowHints;
  To.ThumbTracking = From.ThumbTracking;
  To.AllowChangeSort = From.AllowChangeSort;
  To.VertLines = From.VertLines;
  To.HorzLines = From.HorzLines;
  To.Flat = From.Flat;
  To.WordWrap = From.WordWrap;
  To.RowSelect = From.RowSelect;
  To.RowHighlight = From.RowHighlight;
  To.CellEllipsis = From.CellEllipsis;
  To.ColMove = From.ColMove;
  To.Indicator = From.Indicator;
  To.ShowRowDeleteButton = From.ShowRowDeleteButton;
  To.Font.Assign(From.Font);
  To.TitleFont.Assign(From.TitleFont);
  // To must start without columns: the sort list below finds its columns by position, and earlier
  // ones would shift them.
  for (int I = 0; I < From.Columns.Count(); ++I)
    CopyColumn(*From.GetColumn(I), *To.AddColumn());
  // The sort entries point at columns: map each to the column at the same position.
  for (const auto& Entry : From.SortCols) {
    for (int I = 0; I < From.Columns.Count(); ++I) {
      // The match is by address, so two columns with the same field name stay apart. An entry on
      // column 2 of From gets column 2 of To.
      if (From.GetColumn(I) != Entry->Col) continue;
      To.SortCols.AddCol(To.GetColumn(I), Entry->Desc);
      break;
    }
  }
}

} // namespace

std::unique_ptr<TReportData> CopyReportData(const TReportData& From) {
  auto To = std::make_unique<TReportData>();
  To->Id = From.Id;
  To->Name = From.Name;
  To->Kind = From.Kind;
  for (const auto& S : From.Sources) {
    TRpSource* D = To->Sources.AddSource();
    D->Id = S->Id;
    D->TId = S->TId;
    D->Kind = S->Kind;
    D->Filter = S->Filter;
    for (const auto& F : S->Fields)
      CopyFieldChain(*F, *D->Fields.AddField());
  }
  // These lists are assigned as whole items, while sources, field steps and the grid go member by
  // member, so a new stored member there needs its own line.
  for (const auto& F : From.SQLFields)
    *To->SQLFields.AddSQLField() = *F;
  for (const auto& F : From.CalcFields)
    *To->CalcFields.AddCalcField() = *F;
  for (const auto& T : From.Totals)
    *To->Totals.AddTotal() = *T;
  CopyGrid(From.Grid, To->Grid);
  To->Coloring.Assign(From.Coloring);
  To->Templates.Assign(From.Templates);
  To->PrintFields.Assign(From.PrintFields);
  To->Filter = From.Filter;
  To->HelpText = From.HelpText;
  To->SQL = From.SQL;
  To->SqlMode = From.SqlMode;
  To->SortOrder = From.SortOrder;
  To->DateField = From.DateField;
  To->DateDetail = From.DateDetail;
  To->First = From.First;
  To->Version = From.Version;
  return To;
}

} // namespace kx
