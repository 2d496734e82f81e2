// What the form list page and the sub-form grids share (render only): which
// list-grid columns a page shows to the role, and the text of one cell of a
// form field for a dataset's current row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TDataSet;
class TField;
class THtmlShow;
class TFormManager;
class TkxCheckBox;
class TkxCustomGrid;
class TkxDBImage;
class TkxField;
class TkxForm;
class TkxUserManager;
class TReportData;
struct TkxColumn;
struct TRpGrid;
struct TRpGridColumn;

// A list-grid column the page writes, with the field it shows and its
// position in the grid's Columns (the sort list's key).
struct TShownColumn {
  const TkxColumn* Column;
  const TkxField* Field;
  int Position;
};

// The columns of Grid that are Visible with a Width other than 0, whose
// field exists on Form and which the role may see (IsShownToRole: the record
// page hides such a control, so its column must not show its values either,
// nor may the list be sorted by it). A column without its field has nothing to show and is left out
// too (the designer keeps them in step).
std::vector<TShownColumn> ShownColumns(const TkxCustomGrid& Grid, const TkxForm& Form,
                                       const TkxUserManager& Users, int32_t RoleId);

// The header caption: the title escaped, or the field's FieldName when the
// title is exactly one blank.
std::string ColumnCaption(const TShownColumn& C);

// The cell of Field for Data's current row. Every text read from the row
// is escaped for the page (numbers and times too: an object field's column
// may hold any text); check box texts come from the design as stored.
// SubFormGrid: a number field shows its value through its own number
// format, an empty one as the formatted zero.
std::string FieldCellHtml(THtmlShow& Show, const TFormManager& Forms, const TkxField& Field,
                          TDataSet& Data, bool SubFormGrid);

// The same in two steps, for a grid's rows: what a column's cell is (its
// kind, the column it reads, its number format) resolved once per grid and
// page, then each row's cell from it. A cell is resolved on an open dataset
// and stays good while it stays open.
struct TGridCell {
  enum class TKind { Thumbnail, Named, Check, Number, Memo, Text };
  TKind Kind = TKind::Text;
  const TkxDBImage* Image = nullptr; // Thumbnail
  const TkxCheckBox* Box = nullptr;  // Check
  const TField* Value = nullptr;     // the column shown (a file's or lookup's name for Named)
  std::string Format;                // Number: the field's display format
};
TGridCell GridCell(const TFormManager& Forms, const TkxField& Field, TDataSet& Data,
                   bool SubFormGrid);
std::string GridCellHtml(THtmlShow& Show, const TGridCell& Cell, TDataSet& Data);
// The text that names the current row of the dataset a cell was resolved
// on, by the cell of the field that names the rows (no look-up per row), as
// plain text: a lookup box's display text, a file's description, nothing
// for a picture, else the value's display text.
std::string RowNameText(const TGridCell& Cell);

// Whether a report's or query grid's column is on the page: visible, with a
// width (header and rows alike; a hidden column cannot be sorted by either).
bool IsShownReportColumn(const TRpGridColumn& Column);
// The columns of Grid on the page, in order.
std::vector<const TRpGridColumn*> ShownReportColumns(const TRpGrid& Grid);

// The column that names a report's or query's rows: the first one aligned
// left (text), else the first; null without columns.
const TRpGridColumn* ReportNamingColumn(const TReportData& Design,
                                        const std::vector<const TRpGridColumn*>& Shown);

// The rules of a list's naming column, cell Child of each row of the
// tables in Scope: it stays in view when the rows scroll sideways, its
// header above the other headers. It takes at most half the list's box (a
// long unbroken value wraps), so that whatever it covers scrolls out from
// under it: the other headers stay within the mouse's reach.
std::string NamingColumnCss(std::string_view Scope, int64_t Child);

// A header cell's sort state for a screen reader: " aria-sort=ascending"
// or "descending" on a sorted column, nothing on another.
std::string SortStateAttr(bool Sorted, bool Desc);
// The attributes of a header that sorts by a click or by Enter and Space:
// a button, a stop, headerClick.
std::string SortButtonAttrs();

// The column that names a list's rows: the first one of text (an edit, a
// memo, a combo or a lookup box), else the first; -1 without columns.
int NamingColumn(const std::vector<TShownColumn>& Shown);
// The row's name by the naming column of Shown (empty without one).
std::string RowNameText(const TFormManager& Forms, const std::vector<TShownColumn>& Shown,
                        TDataSet& Data);
// The names of a row's icons for a screen reader, with the row's name and
// its number from 1 in the whole list or grid ("Edit Corner Café, row 3"):
// two rows may show the same name. A row without a name is named by its
// number alone.
std::string EditIconName(const std::string& RowName, bool CanEdit, int64_t RowNumber);
std::string DeleteIconName(const std::string& RowName, int64_t RowNumber);
// The header cell over the rows' icons, named for a screen reader (it
// shows nothing).
std::string IconColumnHeader();

} // namespace kx
