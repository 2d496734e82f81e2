// Report and query designs in memory (TReportData): where the rows come from
// (form sources with chosen fields, or SQL in the builder's dialect), the
// calculated fields, date grouping, grand totals, grid appearance and sort
// list, row colouring and print templates, with the column accessors through
// which every other subsystem reads a design. The loaded designs are shared
// read-only by all sessions; only a session's private copy carries a session.
#pragma once

#include "base/Colors.h"
#include "base/Exceptions.h"
#include "base/OwnedList.h"
#include "base/StringList.h"
#include "model/KxGraphics.h"
#include "model/KxShapes.h" // TColoringList

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxComponent;
class TFormManager;
class TSession; // the data layer's session; only carried here

// Ordinals are stored in the design XML; a fixed underlying type keeps any
// stored number a valid value.
enum TReportKind : int32_t { rkReport, rkQuery };
enum TRpSourceKind : int32_t { skNone, skIncome, skOutcome };
enum TRpFieldType : int32_t {
  flNone,
  flText,
  flNumber,
  flDate,
  flBool,
  flObject,
  flTime,
  flCounter,
  flFile,
  flRecId
};
enum TRpTotalFunc : int32_t {
  tfNone,
  tfSum,
  tfAvg,
  tfMax,
  tfMin,
  tfCount,
  tfProfit,
  tfDistCount,
  tfMergeAll,
  tfMerge
};
enum TRpDateDetail : int32_t { ddDay, ddWeek, ddMonth, ddQuart, ddHalfYear, ddYear };

// One column of one source, or one further step of an object-field path.
struct TRpField {
  int32_t Id = 0; // column id, the same in every source; result column "f" + Id
  std::string Name;
  int32_t TId = 0; // form id of the field this step reads
  int32_t FId = 0; // component id of that field
  TRpFieldType Tp = flNone;
  bool Param = false; // users can filter by the column
  bool Visible = false;
  bool IsNot = false;
  bool Null = false;
  bool Zero = false;    // this source gives the column no value
  bool AllZero = false; // run-time mark of the report SQL builder; not stored
  std::string Value;    // parameter value stored with the design
  TRpTotalFunc Func = tfNone;
  std::string ValueText;              // run-time: the display text of the chosen values; not stored
  TRpField* Parent = nullptr;         // the step before; not owned
  std::unique_ptr<TRpField> SubField; // the next step; owned

  TRpField() = default;
  TRpField(const TRpField&) = delete;
  TRpField& operator=(const TRpField&) = delete;
  // Frees the steps after this one in a loop: a stored path may be of any
  // depth, and freeing it step within step would exhaust the stack.
  ~TRpField();

  // Makes a new next step (replacing any) linked back to this one.
  TRpField* AddSubField();
};

std::unique_ptr<TRpField> NewRpField();
// The last step of the field's path (the field itself without sub-fields).
TRpField* GetTopField(TRpField* Field);
const TRpField* GetTopField(const TRpField* Field);
// The report field type of a form component; flNone for null and others.
TRpFieldType ComponentToRpFieldType(const TkxComponent* Component);

class TRpFieldList : public TOwnedList<TRpField> {
public:
  TRpField* GetField(int Index) const { return Items(Index); }
  TRpField* AddField() { return Append(NewRpField()); }
  TRpField* FindFieldById(int32_t Id) const;
};

struct TRpSource {
  int32_t Id = 0;  // the form whose records are read
  int32_t TId = 0; // > 0: the rows of that sub-form, each with its parent record
  TRpSourceKind Kind = skNone;
  TRpFieldList Fields;
  std::string Filter; // in the filter language
};

class TRpSourceList : public TOwnedList<TRpSource> {
public:
  TRpSource* GetSource(int Index) const { return Items(Index); }
  TRpSource* AddSource() { return Append(std::make_unique<TRpSource>()); }
};

struct TRpCalcField {
  int32_t Id = 0; // result column "cf" + Id
  std::string Name;
  std::string Expression;
  TRpFieldType Tp = flText;
  int32_t Size = 200; // decimals of a number field
};

class TRpCalcFieldList : public TOwnedList<TRpCalcField> {
public:
  TRpCalcField* GetCalcField(int Index) const { return Items(Index); }
  TRpCalcField* AddCalcField() { return Append(std::make_unique<TRpCalcField>()); }
};

struct TSQLField {
  std::string Name;        // column name shown
  std::string FieldNameDS; // column of the SQL result
  TRpFieldType Tp = flNone;
  std::string DisplayFormat;
};

class TSQLFieldList : public TOwnedList<TSQLField> {
public:
  TSQLField* GetSQLField(int Index) const { return Items(Index); }
  TSQLField* AddSQLField() { return Append(std::make_unique<TSQLField>()); }
};

struct TRpTotalData {
  std::string Caption;
  std::string FieldName; // result column
  TRpTotalFunc Func = tfNone;
  std::string TotalValue; // run-time: the value text the report page last showed; not stored
};

class TRpTotalList : public TOwnedList<TRpTotalData> {
public:
  TRpTotalData* GetTotal(int Index) const { return Items(Index); }
  TRpTotalData* AddTotal() { return Append(std::make_unique<TRpTotalData>()); }
};

struct TRpGridColumn {
  std::string FieldName; // "f" or "cf" followed by the column's id
  std::string Caption;
  int32_t Width = 0;
  int32_t Index = 0; // position
  bool Visible = true;
  TColor Color = 0;
  TColor FixedColor = 0;
  bool AutoAlignment = true;
  int32_t Alignment = 0; // TAlignment ordinal
  bool AutoLayout = true;
  int32_t Layout = 0;         // TTextLayout ordinal
  int32_t TitleAlignment = 0; // TAlignment ordinal
  int32_t TitleLayout = 1;    // TTextLayout ordinal; centred unless stored otherwise
  TkxFont Font;
  TkxFont TitleFont;
};

class TRpGridColumnList : public TOwnedList<TRpGridColumn> {
public:
  TRpGridColumn* AddColumn(); // Color white, FixedColor silver
  void SortByIndex();         // stable
};

struct TRpGridSortData {
  TRpGridColumn* Col = nullptr; // a column of the same grid; not owned
  bool Desc = false;
};

class TRpGridSortList : public TOwnedList<TRpGridSortData> {
public:
  TRpGridSortData* GetCol(int Index) const { return Items(Index); }
  TRpGridSortData* AddCol(TRpGridColumn* Col, bool Desc);
  // The entry of that column object; null when none.
  TRpGridSortData* FindCol(const TRpGridColumn* Col) const;
  // Removes and frees the entry; nothing when it is not in the list.
  void RemoveCol(const TRpGridSortData* Entry);
};

struct TRpGrid {
  TRpGrid();

  TColor Color = clWhite;
  TColor AlternateColor = clWhite;
  TColor SelectedColor = 0xF0CAA6;
  TColor SelectedTextColor = 0;
  TColor InactiveSelectedColor = clSilver;
  TColor InactiveSelectedTextColor = 0;
  TColor FixedColor = clSilver;
  TColor GridLineColor = clSilver;
  TPenStyle GridLineStyle = psSolid;
  int32_t DefaultRowHeight = 0;
  bool ShowHints = true;
  bool ThumbTracking = true;
  bool AllowChangeSort = true;
  bool VertLines = false;
  bool HorzLines = false;
  bool Flat = false;
  bool WordWrap = false;
  bool RowSelect = false;
  bool RowHighlight = false;
  bool CellEllipsis = false;
  bool ColMove = false;
  bool Indicator = false;
  bool ShowRowDeleteButton = false;
  TkxFont Font;      // "Verdana", 10
  TkxFont TitleFont; // "Verdana", 10
  TRpGridColumnList Columns;
  TRpGridSortList SortCols;

  int ColumnCount() const { return Columns.Count(); }
  TRpGridColumn* GetColumn(int Index) const { return Columns.Items(Index); }
  // Appends a column with Color white and FixedColor silver.
  TRpGridColumn* AddColumn();
  // ASCII case-insensitive; the first match or null.
  TRpGridColumn* FindColumnByFieldName(std::string_view Name) const;
  // Utf8CompareText (expressions and scripts address query fields by caption).
  TRpGridColumn* FindColumnByCaption(std::string_view Caption) const;
  // Orders the columns by Index (stable); the sort list keeps its columns.
  void SortColumns();
  // Columns that are visible and wider than 0.
  int GetVisibleColumnCount() const;
};

// A source filter that does not parse; raised by the report SQL builder.
class ESourceFilterError : public Exception {
public:
  ESourceFilterError(std::string Msg, std::string Filter, int SourceNo, int Position)
      : Exception(std::move(Msg)), SourceFilter(std::move(Filter)), SourceNo(SourceNo),
        Position(Position) {}
  const char* ClassName() const noexcept override { return "ESourceFilterError"; }

  std::string SourceFilter;
  int SourceNo; // 1-based
  int Position; // as reported by the filter parser
};

class TReportData {
public:
  TReportData();
  TReportData(const TReportData&) = delete;
  TReportData& operator=(const TReportData&) = delete;

  int32_t Id = 0;
  std::string Name;
  TReportKind Kind = rkReport;
  TRpSourceList Sources;
  TSQLFieldList SQLFields;
  TRpCalcFieldList CalcFields;
  TRpTotalList Totals;
  TRpGrid Grid;
  TColoringList Coloring;
  TStringList Templates;   // print template file names
  TStringList PrintFields; // name=value pairs offered to printing
  std::string Filter;      // expression dropping result rows where it is False
  std::string HelpText;
  std::string SQL;
  bool SqlMode = false;
  std::string SortOrder; // as stored; the grid's sort list is the working form
  int32_t DateField = -1;
  TRpDateDetail DateDetail = ddDay;
  int32_t First = 0;
  int32_t Version = 0;
  // Set only on a session's private copy, neither owned. The model cannot
  // reach into a session, so the copy also carries the forms of the
  // session's loaded design, which the display formats look up.
  TSession* Session = nullptr;
  const TFormManager* SessionForms = nullptr;

  // Columns are numbered from 0: the source columns (the first source's
  // fields, or the SQL fields when there are no sources), then the calculated
  // fields. The index-checked accessors raise "Field index out of range.".
  int GetFieldCount() const;
  int GetSourceFieldCount() const;
  bool IsEmpty() const; // no sources and no SQL fields
  void CheckFieldIndex(int Index) const;

  // Field Index of the first source in which it is not Zero (of the first
  // source when Zero everywhere); null for no sources or a bad index.
  TRpField* GetSourceField(int Index) const;
  TSQLField* GetSQLField(int Index) const;     // null beyond the SQL fields
  TRpCalcField* GetCalcField(int Index) const; // by column index; null otherwise

  // Index-checked:
  std::string GetFieldNameDS(int Index) const;
  std::string GetFieldName(int Index) const;
  TRpFieldType GetFieldType(int Index) const;
  bool GetFieldVisible(int Index) const;
  bool GetFieldParam(int Index) const;
  std::string GetDisplayFormat(int Index) const;
  bool IsCalcField(int Index) const;

  int IndexOfFieldName(std::string_view Name) const;   // Utf8CompareText; -1 when none
  int IndexOfFieldNameDS(std::string_view Name) const; // ASCII case-insensitive
  TRpField* FindFieldById(int32_t Id) const;           // first step, over all sources
  int IndexOfFieldId(int32_t Id) const;                // position of the first non-Zero match
  bool HasParams() const;
  int32_t GetSingleSourceId() const;
  std::string GetSingleSourceFilter() const;
  bool SingleSourceHasTId() const;
  // One source, no total functions, no date grouping: rows are plain records.
  bool IsSimpleMode() const;
  // The query or sub-form name occurs quoted in a source filter, the SQL,
  // the filter or a calculated field's expression.
  bool DependsOnQuery(std::string_view Name) const;
  // The form field is referenced in a source filter, the filter or a
  // calculated field's expression ([Name], [!Name], [:Name]), or in the SQL
  // ([!Name], [:Name]).
  bool DependsOnField(std::string_view Name) const;

  // The stored XML form (model/KxReportsXml.h); loading appends to a new design.
  void SaveToStream(std::ostream& Stream) const;
  void LoadFromStream(std::istream& Stream);
};

} // namespace kx
