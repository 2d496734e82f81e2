// The pivot-table control of a form: its row, column and data fields with
// their captions, sizes, colours and fonts, the table colours and fonts, the
// cell matrix the pivot computation fills, and the data set it is computed
// from. The form design reader sets it, design scaling rescales it, a form
// copy gets it through Clone; the page renderer builds and writes the table.
#pragma once

#include "base/Colors.h"
#include "model/KxComponent.h"
#include "model/KxReports.h" // TRpTotalFunc, TRpFieldType
#include "model/PivotModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TDataSet;
class TFieldCollection;

enum TKHAlign : int32_t { halLeft, halCenter, halRight, halJustify };
enum TKVAlign : int32_t { valTop, valCenter, valBottom };

// One row, column or data field of a pivot grid. A copy carries every
// property (fonts by value) but belongs to no list.
class TFieldItem {
public:
  TFieldItem() = default;
  explicit TFieldItem(TFieldCollection* AOwner) : FOwner(AOwner) {}
  TFieldItem(const TFieldItem& Other);
  TFieldItem& operator=(const TFieldItem& Other); // the properties; the owner stays

  std::string Caption; // heading of a data field in the data-name column
  TColor Color = clNone;
  TRpFieldType DataType = flNone;
  std::string FieldName; // the data-set column
  TColor FixedColor = clNone;
  TkxFont FixedFont;
  TkxFont Font;
  TRpTotalFunc Func = tfNone;
  TKHAlign HAlign = halLeft;
  int32_t Height = 20;
  bool ShowTotal = false;
  TColor TotalColor = clNone;
  std::string TotalCaption;
  TColor TotalFixedColor = clNone;
  TkxFont TotalFixedFont;
  TkxFont TotalFont;
  int32_t TotalWidth = 80;
  TKVAlign VAlign = valCenter;
  int32_t Width = 80;

  // The font setters copy into the item's own font objects.
  void SetFixedFont(const TkxFont& Value) { FixedFont.Assign(Value); }
  void SetFont(const TkxFont& Value) { Font.Assign(Value); }
  void SetTotalFixedFont(const TkxFont& Value) { TotalFixedFont.Assign(Value); }
  void SetTotalFont(const TkxFont& Value) { TotalFont.Assign(Value); }

  // The list that holds the item (not owned), null for a free item.
  TFieldCollection* Owner() const { return FOwner; }
  // The item's position in its list; -1 for a free item.
  int Index() const;

private:
  TFieldCollection* FOwner = nullptr;
};

// The items of one field list of a pivot grid, owned.
class TFieldCollection {
public:
  TFieldCollection() = default;
  // Fresh items owned by the copy.
  TFieldCollection(const TFieldCollection& Source) { Assign(Source); }
  TFieldCollection& operator=(const TFieldCollection&) = delete;

  int Count() const { return int(FItems.size()); }
  TFieldItem* GetItem(int Index) const; // EListError outside the list
  int IndexOf(const TFieldItem* Item) const;
  // A new item with the defaults, owned by this list and appended to it.
  TFieldItem* AddField();
  // Removes and frees item Index; EListError outside the list.
  void Delete(int Index);
  void Clear() { FItems.clear(); }
  // Clears the list and appends a new item with the properties of each item
  // of Source.
  void Assign(const TFieldCollection& Source);

private:
  std::vector<std::unique_ptr<TFieldItem>> FItems;
};

// The table colours.
struct TKGridColors {
  TColor FixedCellBkGnd = 0xDDDDDD; // heading cells without a colour of their own
  TColor CellBkGnd = 0xFFFFFF;      // the whole table; clNone writes no background
  TColor FixedCellLines = 0;        // lines of heading cells
  TColor CellLines = 0xC0C0C0;      // lines of the table
  friend bool operator==(const TKGridColors&, const TKGridColors&) = default;
};

class TkxPivotGrid : public TkxControl {
public:
  // 300 x 150, its own font and its four fonts Verdana 13, a 2 x 2 matrix.
  TkxPivotGrid();
  const char* ClassName() const override { return "TkxPivotGrid"; }
  // Without DataSet; the cells of a computed table stand for the copy's own
  // field items.
  std::unique_ptr<TkxComponent> Clone() const override;
  // The control's properties, then the grid's design properties, the three
  // field lists item by item, the matrix size, FixedRows and FixedCols.
  // Neither the cell contents nor DataSet are copied; the cells let go of
  // the field items they named, since the lists are replaced.
  void Assign(const TkxComponent& Source) override;

  // Recomputes the matrix from the rows of DataSet: the row headings with
  // their subtotal blocks, the column headings with their total columns,
  // the data cells (every value that falls into a cell, joined by
  // DataDelimiter), the totals and the grand totals. Items whose FieldName
  // is no column of DataSet are removed from their lists first. No scroll
  // handler of DataSet runs; its handlers and position are restored. A
  // failure of the computation (a conversion, a data-set error, a table
  // beyond TPivotCells::MaxCells) leaves an empty matrix and is not raised.
  // Without an open DataSet the matrix is emptied and the lists stay.
  void Build();

  // The matrix, addressed by (column, row); the computation fills it.
  TPivotCells Cells;
  int32_t ColCount() const { return Cells.ColCount(); }
  int32_t RowCount() const { return Cells.RowCount(); }
  // Resize the matrix (see TPivotCells): new columns 40 wide, new rows 20
  // high; a size beyond the cap raises EListError naming the grid.
  void SetColCount(int32_t Value);
  void SetRowCount(int32_t Value);
  int32_t ColWidths(int32_t Col) const { return Cells.ColWidths(Col); }
  int32_t RowHeights(int32_t Row) const { return Cells.RowHeights(Row); }

  TFieldCollection ColFields; // outermost first
  TFieldCollection DataFields;
  TFieldCollection RowFields; // outermost first
  TKGridColors Colors;
  TColor CornerColor = 0xDDDDDD;
  std::string DataDelimiter = "; "; // between values that fall into one cell
  TDataSet* DataSet = nullptr;      // the query's data set, not owned
  int32_t FixedCols = 0;            // heading columns after a computation
  TkxFont FixedFont;
  int32_t FixedRows = 0; // heading rows after a computation
  std::string GrandTotalCaption;
  TColor GrandTotalColor = 0xDDDDDD;
  TColor GrandTotalFixedColor = 0xDDDDDD;
  TkxFont GrandTotalFixedFont;
  TkxFont GrandTotalFont;
  int32_t GrandTotalWidth = 50;
  int32_t Id = 0;      // the query whose data the table shows; element "pgrid" + Id
  int32_t Indent = 10; // width of every row-heading column but the last
  TkxFont SelectedFont;
  bool ShowGrandTotalX = false; // grand-total rows at the bottom
  bool ShowGrandTotalY = false; // grand-total column at the right
  bool WordWrap = false;
};

} // namespace kx
