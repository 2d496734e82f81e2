// The design side of the pivot-table control: the properties the form
// design reader sets and design scaling rescales (field collections, fonts,
// colours, sizes). It takes part in ownership, parent and notification like
// every control; the page renderer builds the table from it.
#pragma once

#include "base/Colors.h"
#include "model/KxComponent.h"
#include "model/KxReports.h" // TRpTotalFunc, TRpFieldType

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

enum TKVAlign : int32_t { valTop, valCenter, valBottom };
enum TKHAlign : int32_t { halLeft, halCenter, halRight, halJustify };

// One row, column or data field of a pivot grid.
class TFieldItem {
public:
  TFieldItem() = default;
  TFieldItem(const TFieldItem& Other) = default;
  TFieldItem& operator=(const TFieldItem& Other);

  std::string FieldName;
  std::string Caption;
  std::string TotalCaption;
  int32_t Width = 80;
  int32_t Height = 20;
  int32_t TotalWidth = 80;
  TRpTotalFunc Func = tfNone;
  TRpFieldType DataType = flNone;
  bool ShowTotal = false;
  TColor FixedColor = clNone;
  TColor TotalFixedColor = clNone;
  TColor Color = clNone;
  TColor TotalColor = clNone;
  TkxFont FixedFont;
  TkxFont TotalFixedFont;
  TkxFont Font;
  TkxFont TotalFont;
  TKVAlign VAlign = valCenter;
  TKHAlign HAlign = halLeft;
};

class TFieldCollection {
public:
  int Count() const { return int(FItems.size()); }
  TFieldItem* GetItem(int Index) const; // EListError outside the list
  TFieldItem* AddField();
  void Clear() { FItems.clear(); }
  void Assign(const TFieldCollection& Source); // fresh copies of every item

private:
  std::vector<std::unique_ptr<TFieldItem>> FItems;
};

// The colours of the grid's cells and lines.
struct TKGridColors {
  TColor FixedCellBkGnd = clDefault;
  TColor CellBkGnd = clDefault;
  TColor FixedCellLines = clDefault;
  TColor CellLines = clDefault;
};

class TkxPivotGrid : public TkxControl {
public:
  const char* ClassName() const override { return "TkxPivotGrid"; }
  void Assign(const TkxComponent& Source) override; // every design property

  int32_t ColCount() const { return int32_t(FColWidths.size()); }
  int32_t RowCount() const { return int32_t(FRowHeights.size()); }
  // Resize the cell matrix; new columns are 40 wide, new rows 20 high.
  void SetColCount(int32_t Value);
  void SetRowCount(int32_t Value);
  int32_t ColWidths(int Index) const;
  int32_t RowHeights(int Index) const;

  TFieldCollection RowFields;
  TFieldCollection ColFields;
  TFieldCollection DataFields;
  TColor GrandTotalFixedColor = clNone;
  TColor GrandTotalColor = clNone;
  TColor CornerColor = clNone;
  TkxFont GrandTotalFixedFont;
  TkxFont GrandTotalFont;
  TkxFont FixedFont;
  TkxFont SelectedFont;
  int32_t GrandTotalWidth = 0;
  int32_t Indent = 0;
  int32_t Id = 0; // the browser element is "pgrid" + Id
  bool WordWrap = false;
  bool ShowGrandTotalX = false;
  bool ShowGrandTotalY = false;
  std::string GrandTotalCaption;
  std::string DataDelimiter;
  TKGridColors Colors;

private:
  std::vector<int32_t> FColWidths;
  std::vector<int32_t> FRowHeights;
};

} // namespace kx
