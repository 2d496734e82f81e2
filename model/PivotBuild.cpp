// The pivot computation, TkxPivotGrid::Build. The data set is walked twice:
// the first walk reads, per heading level, each row's column text and the
// value its data type takes; the headings are then laid out from groups of
// rows held in memory, and the second walk drops each row's data values into
// their cells. The outcome is that of the plain walks the table is defined
// by: a level lists the distinct values of the rows whose parent columns
// read as the parent values' texts; a row lands in the first block or column
// that carries its text from where the level above was found, else in the
// grand totals; totals read the cells back as text.
#include "model/KxPivotGrid.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "db/DataSet.h"
#include "db/FieldTypes.h"
#include "db/Fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

namespace {

using TTextId = int32_t;

uint64_t DoubleBits(double D) {
  uint64_t B;
  std::memcpy(&B, &D, sizeof B);
  return B;
}

// Column values as the data set holds them, told apart exactly (doubles by
// their bits, so -0 and 0 keep their own texts): equal keys share their text
// and their typed value.
struct TRawHash {
  size_t operator()(const Variant& V) const {
    size_t H = size_t(V.VarType()) * 0x9E3779B97F4A7C15ull;
    switch (V.VarType()) {
    case TVarType::vtBoolean:
      return H ^ size_t(V.GetBool());
    case TVarType::vtInteger:
      return H ^ std::hash<int64_t>{}(V.GetInt());
    case TVarType::vtDouble:
      return H ^ std::hash<uint64_t>{}(DoubleBits(V.GetDouble()));
    case TVarType::vtCurrency:
      return H ^ std::hash<int64_t>{}(V.GetCurrency().Scaled);
    case TVarType::vtDate:
      return H ^ std::hash<uint64_t>{}(DoubleBits(V.GetDate()));
    case TVarType::vtString:
      return H ^ std::hash<std::string_view>{}(V.GetString());
    default:
      return H;
    }
  }
};

struct TRawEq {
  bool operator()(const Variant& A, const Variant& B) const {
    if (A.VarType() != B.VarType()) return false;
    if (A.IsDouble()) return DoubleBits(A.GetDouble()) == DoubleBits(B.GetDouble());
    if (A.IsDate()) return DoubleBits(A.GetDate()) == DoubleBits(B.GetDate());
    return A.SameAs(B);
  }
};

// The values a level lists: texts, floats, date-times or Null, compared as
// variants compare them (0 equals -0). NaN counts as one value, so that the
// lists stay well defined.
double NumberOf(const Variant& V) {
  return V.IsDate() ? V.GetDate() : V.GetDouble();
}

struct TValueHash {
  size_t operator()(const Variant& V) const {
    if (V.IsString()) return std::hash<std::string_view>{}(V.GetString());
    if (V.IsDouble() || V.IsDate()) {
      double D = NumberOf(V);
      if (D == 0) return 0;
      if (std::isnan(D)) return 1;
      return std::hash<uint64_t>{}(DoubleBits(D));
    }
    return size_t(V.VarType());
  }
};

struct TValueEq {
  bool operator()(const Variant& A, const Variant& B) const {
    if (A.VarType() != B.VarType()) return false;
    if (A.IsDouble() || A.IsDate()) {
      double X = NumberOf(A), Y = NumberOf(B);
      return X == Y || (std::isnan(X) && std::isnan(Y));
    }
    if (A.IsNull()) return true;
    return A.SameAs(B);
  }
};

// One row or column field: per data-set row its column's text and its
// typed value, both interned.
struct TLevel {
  struct TValue {
    Variant Value;
    TTextId Text;
    std::string SortKey; // the text lower-cased, for a text field
  };

  const TFieldItem* Item = nullptr;
  TField* Field = nullptr;
  std::vector<TTextId> RowText;
  std::vector<int32_t> RowValue;
  std::vector<std::string> Texts;
  std::unordered_map<std::string, TTextId> TextIds;
  std::vector<TValue> Values;
  std::unordered_map<Variant, int32_t, TValueHash, TValueEq> ValueIds;
  std::unordered_map<Variant, std::pair<TTextId, int32_t>, TRawHash, TRawEq> Raw;
  // Scratch of CollectValues and TTextGroups, sized after the first walk.
  std::vector<uint32_t> Seen;
  uint32_t Stamp = 0;
  std::vector<int32_t> Slot;

  TTextId InternText(std::string Text) {
    auto [It, New] = TextIds.try_emplace(Text, TTextId(Texts.size()));
    if (New) Texts.push_back(std::move(Text));
    return It->second;
  }

  int32_t InternValue(Variant V) {
    auto It = ValueIds.find(V);
    if (It != ValueIds.end()) return It->second;
    std::string Text = V.AsString();
    TValue Entry{V, 0, Item->DataType == flText ? Utf8LowerCase(Text) : std::string()};
    Entry.Text = InternText(std::move(Text));
    int32_t Id = int32_t(Values.size());
    Values.push_back(std::move(Entry));
    ValueIds.emplace(std::move(V), Id);
    return Id;
  }

  // The value a row gives the level by the field's data type.
  Variant TypedValue(const std::string& Text) const {
    switch (Item->DataType) {
    case flText:
      return Variant(Text);
    case flNumber:
      return Variant(Field->AsFloat());
    case flDate:
    case flTime:
      return Variant::FromDateTime(Field->AsDateTime());
    default:
      return Variant::Null();
    }
  }

  // Reads the current row of the data set.
  void ReadRow() {
    const Variant& V = Field->Value();
    auto It = Raw.find(V);
    if (It == Raw.end()) {
      TTextId T = InternText(V.AsString());
      int32_t Val = InternValue(TypedValue(Texts[size_t(T)]));
      It = Raw.emplace(V, std::pair{T, Val}).first;
    }
    RowText.push_back(It->second.first);
    RowValue.push_back(It->second.second);
  }

  void PrepareScratch() {
    Seen.assign(Values.size(), 0);
    Slot.assign(Texts.size(), -1);
  }

  // Texts sort by the case-insensitive comparison of names, the other
  // values by their order with Null first.
  bool Less(int32_t A, int32_t B) const {
    const TValue& X = Values[size_t(A)];
    const TValue& Y = Values[size_t(B)];
    if (Item->DataType == flText) return Utf8CompareStr(X.SortKey, Y.SortKey) < 0;
    if (X.Value.IsNull() || Y.Value.IsNull()) return X.Value.IsNull() && !Y.Value.IsNull();
    double P = NumberOf(X.Value), Q = NumberOf(Y.Value);
    if (std::isnan(P) || std::isnan(Q)) return !std::isnan(P) && std::isnan(Q);
    return P < Q;
  }

  // The distinct values of the rows, in the order a walk meets them, sorted
  // stably.
  std::vector<int32_t> CollectValues(std::span<const int32_t> Rows) {
    if (++Stamp == 0) {
      std::fill(Seen.begin(), Seen.end(), 0);
      Stamp = 1;
    }
    std::vector<int32_t> Out;
    for (int32_t I : Rows) {
      int32_t V = RowValue[size_t(I)];
      if (Seen[size_t(V)] == Stamp) continue;
      Seen[size_t(V)] = Stamp;
      Out.push_back(V);
    }
    std::stable_sort(Out.begin(), Out.end(), [this](int32_t A, int32_t B) { return Less(A, B); });
    return Out;
  }
};

// The rows of a group split by their text at one level, in data-set order:
// the rows under a value are those whose column reads as the value's text.
class TTextGroups {
public:
  TTextGroups(TLevel& Level, std::span<const int32_t> Rows) : FLevel(Level) {
    std::vector<int32_t> Count;
    for (int32_t I : Rows) {
      TTextId T = Level.RowText[size_t(I)];
      int32_t& S = Level.Slot[size_t(T)];
      if (S < 0) {
        S = int32_t(Count.size());
        Count.push_back(0);
        FTexts.push_back(T);
      }
      ++Count[size_t(S)];
    }
    FStart.assign(Count.size() + 1, 0);
    for (size_t S = 0; S < Count.size(); ++S)
      FStart[S + 1] = FStart[S] + Count[S];
    std::vector<int32_t> Pos(FStart.begin(), FStart.end() - 1);
    FRows.resize(Rows.size());
    for (int32_t I : Rows)
      FRows[size_t(Pos[size_t(Level.Slot[size_t(Level.RowText[size_t(I)])])]++)] = I;
  }
  ~TTextGroups() {
    for (TTextId T : FTexts)
      FLevel.Slot[size_t(T)] = -1;
  }
  TTextGroups(const TTextGroups&) = delete;
  TTextGroups& operator=(const TTextGroups&) = delete;

  std::span<const int32_t> RowsOf(TTextId Text) const {
    int32_t S = FLevel.Slot[size_t(Text)];
    if (S < 0) return {};
    return std::span<const int32_t>(FRows).subspan(
        size_t(FStart[size_t(S)]), size_t(FStart[size_t(S) + 1] - FStart[size_t(S)]));
  }

private:
  TLevel& FLevel;
  std::vector<TTextId> FTexts;
  std::vector<int32_t> FStart;
  std::vector<int32_t> FRows;
};

// --- totals ---

// How the totals of one data field are read and written.
struct TTotalRule {
  TRpTotalFunc Func = tfNone;
  TRpFieldType Type = flNone;
  std::string Format;
};

struct TCalcTotal {
  bool Empty = true;
  Variant Value;
  int64_t Count = 0;
  int32_t Row = 0; // where a column total goes
};

class TTotals {
public:
  TTotals(const TFormatSettings& FS, const std::string& Delimiter)
      : FFS(FS), FDelimiter(Delimiter) {}

  // The values a cell's text adds: the whole text when it converts to the
  // data type, else each part between delimiters that converts.
  void Read(std::string_view Text, TRpFieldType Type, std::vector<Variant>& Out) const {
    Out.clear();
    if (Text.empty()) return;
    Variant V;
    if (Convert(Text, Type, V)) {
      Out.push_back(std::move(V));
      return;
    }
    if (FDelimiter.empty()) return;
    size_t From = 0;
    while (From <= Text.size()) {
      size_t To = Text.find(FDelimiter, From);
      if (To == std::string_view::npos) To = Text.size();
      std::string_view Part = Text.substr(From, To - From);
      if (!Part.empty() && Convert(Part, Type, V)) Out.push_back(std::move(V));
      From = To + FDelimiter.size();
    }
  }

  static void AddAll(TCalcTotal& T, std::span<const Variant> Values, TRpTotalFunc Func) {
    for (const Variant& V : Values)
      AddOne(T, V, Func);
  }

  std::string Text(const TCalcTotal& T, const TTotalRule& Rule) const {
    if (T.Empty) return {};
    Variant V;
    switch (Rule.Func) {
    case tfSum:
    case tfMax:
    case tfMin:
      V = T.Value;
      break;
    case tfAvg:
      V = Variant(T.Value.AsDouble() / double(T.Count));
      break;
    case tfCount:
      return IntToStr(T.Count);
    default:
      return {};
    }
    switch (Rule.Type) {
    case flDate:
      return DateToStr(V.AsDouble(), FFS);
    case flTime:
      return TimeToStr(V.AsDouble(), FFS);
    case flNumber:
      if (!Rule.Format.empty()) return FormatFloat(Rule.Format, V.AsDouble(), FFS);
      break;
    default:
      break;
    }
    return V.AsString();
  }

private:
  bool Convert(std::string_view S, TRpFieldType Type, Variant& Out) const {
    switch (Type) {
    case flNumber: {
      std::string T(S);
      std::erase(T, FFS.ThousandSeparator);
      double D;
      if (!TryStrToFloat(T, D, FFS)) return false;
      Out = Variant(D);
      return true;
    }
    case flDate:
    case flTime: {
      TDateTime D;
      if (!TryStrToDateTime(S, D, FFS)) return false;
      Out = Variant(D);
      return true;
    }
    case flBool:
    case flObject:
    case flCounter:
    case flRecId: {
      int64_t I;
      if (!TryStrToInt64(S, I)) return false;
      Out = Variant(I);
      return true;
    }
    default:
      Out = Variant(S);
      return true;
    }
  }

  static bool Greater(const Variant& A, const Variant& B) {
    if (A.IsString() && B.IsString()) return A.GetString() > B.GetString();
    if (A.IsInteger() && B.IsInteger()) return A.GetInt() > B.GetInt();
    return A.AsDouble() > B.AsDouble();
  }

  static Variant Plus(const Variant& A, const Variant& B) {
    if (A.IsString() && B.IsString()) return Variant(A.GetString() + B.GetString());
    if (A.IsInteger() && B.IsInteger()) {
      int64_t R;
      if (__builtin_add_overflow(A.GetInt(), B.GetInt(), &R)) throw EOverflow("Integer overflow");
      return Variant(R);
    }
    return Variant(A.AsDouble() + B.AsDouble());
  }

  static void AddOne(TCalcTotal& T, const Variant& V, TRpTotalFunc Func) {
    if (T.Empty) {
      T.Value = V;
      T.Count = 1;
      T.Empty = false;
      return;
    }
    switch (Func) {
    case tfSum:
    case tfAvg:
      T.Value = Plus(T.Value, V);
      break;
    case tfMax:
      if (Greater(V, T.Value)) T.Value = V;
      break;
    case tfMin:
      if (Greater(T.Value, V)) T.Value = V;
      break;
    default:
      break;
    }
    ++T.Count;
  }

  const TFormatSettings& FFS;
  const std::string& FDelimiter;
};

// --- the computation ---

[[noreturn]] void RaiseTooLarge(int64_t Cols, int64_t Rows) {
  throw EListError("Pivot table of " + IntToStr(Cols) + " x " + IntToStr(Rows) +
                   " cells exceeds the limit of " + IntToStr(TPivotCells::MaxCells) + " cells");
}

struct TRowBlock {
  int32_t Level;
  TTextId Text;
  int32_t ChildRows; // rows of the values below it
};

// A heading cell of a column heading row while the columns are laid out.
struct THeadCell {
  const std::string* Text = nullptr;
  int32_t Marker = 0;
  int32_t ColSpan = 0; // 0: not set
  int32_t RowSpan = 0;
};

class TPivotBuilder {
public:
  TPivotBuilder(TkxPivotGrid& Grid, TDataSet& DS)
      : G(Grid), DS(DS), R(Grid.RowFields.Count()), C(Grid.ColFields.Count()),
        D(Grid.DataFields.Count()), FS(DefaultFormatSettings()) {}

  // The matrix; false when the data set has no rows.
  bool Run(TPivotCells& M) {
    if (!ReadHeadingTexts()) return false;
    std::vector<int32_t> All(static_cast<size_t>(N));
    for (int32_t I = 0; I < N; ++I)
      All[size_t(I)] = I;
    AddRowHeaders(0, All);
    Head.resize(size_t(C));
    Cursor = R + 1;
    AddColHeaders(0, All);
    Lay(M);
    FillValues(M);
    CalcTotals(M);
    ApplyTotalVisibility(M);
    return true;
  }

private:
  bool ReadHeadingTexts() {
    auto Init = [&](std::vector<TLevel>& Levels, TFieldCollection& List) {
      Levels.resize(size_t(List.Count()));
      for (int I = 0; I < List.Count(); ++I) {
        Levels[size_t(I)].Item = List.GetItem(I);
        Levels[size_t(I)].Field = &DS.FieldByName(List.GetItem(I)->FieldName);
      }
    };
    Init(RowLv, G.RowFields);
    Init(ColLv, G.ColFields);
    for (int J = 0; J < D; ++J)
      DataCols.push_back(&DS.FieldByName(G.DataFields.GetItem(J)->FieldName));
    N = 0;
    for (DS.First(); !DS.Eof(); DS.Next()) {
      for (TLevel& L : RowLv)
        L.ReadRow();
      for (TLevel& L : ColLv)
        L.ReadRow();
      ++N;
    }
    for (TLevel& L : RowLv)
      L.PrepareScratch();
    for (TLevel& L : ColLv)
      L.PrepareScratch();
    return N > 0;
  }

  int32_t AddRowHeaders(int L, std::span<const int32_t> Rows) {
    TLevel& Lv = RowLv[size_t(L)];
    std::vector<int32_t> Values = Lv.CollectValues(Rows);
    std::optional<TTextGroups> Groups;
    if (L < R - 1) Groups.emplace(Lv, Rows);
    int32_t Added = 0;
    for (int32_t V : Values) {
      // The blocks so far, this one and the grand totals, each D rows.
      int64_t Rows64 = C + (int64_t(Blocks.size()) + 2) * D;
      if (Rows64 * (R + 2) > TPivotCells::MaxCells) RaiseTooLarge(R + 2, Rows64);
      TTextId Text = Lv.Values[size_t(V)].Text;
      size_t B = Blocks.size();
      Blocks.push_back({L, Text, 0});
      Added += D;
      if (!Groups) continue;
      int32_t Child = AddRowHeaders(L + 1, Groups->RowsOf(Text));
      Blocks[B].ChildRows = Child;
      Added += Child;
    }
    return Added;
  }

  THeadCell& HeadCell(int32_t Col, int L) {
    std::vector<THeadCell>& Row = Head[size_t(L)];
    if (size_t(Col) >= Row.size()) {
      if ((int64_t(Col) + 2) * (C + D) > TPivotCells::MaxCells) RaiseTooLarge(Col + 2, C + D);
      Row.resize(size_t(Col) + 1);
    }
    return Row[size_t(Col)];
  }

  // Leaves the cursor on the last column used; the result is the columns
  // used, counted from the cursor at the start.
  int32_t AddColHeaders(int L, std::span<const int32_t> Rows) {
    TLevel& Lv = ColLv[size_t(L)];
    std::vector<int32_t> Values = Lv.CollectValues(Rows);
    std::optional<TTextGroups> Groups;
    if (L < C - 1) Groups.emplace(Lv, Rows);
    const TFieldItem& Item = *Lv.Item;
    int32_t Start = Cursor;
    for (int32_t V : Values) {
      TTextId Text = Lv.Values[size_t(V)].Text;
      HeadCell(Cursor, L).Text = &Lv.Texts[size_t(Text)];
      int32_t First = Cursor;
      if (Groups) {
        int32_t Used = AddColHeaders(L + 1, Groups->RowsOf(Text));
        if (Used > 0) HeadCell(First, L).ColSpan = Used;
      }
      if (Item.ShowTotal) {
        ++Cursor;
        THeadCell& T = HeadCell(Cursor, L);
        T.RowSpan = C - L;
        T.Marker = L + 2;
        T.Text = &Item.TotalCaption;
      }
      ++Cursor;
    }
    int32_t Used = Cursor - Start;
    --Cursor;
    return Used;
  }

  const TFieldItem& DataItem(int J) const { return *G.DataFields.GetItem(J); }

  // The headings into the matrix, with the widths and heights.
  void Lay(TPivotCells& M) {
    NB = int32_t(Blocks.size());
    ColCount = Cursor + 2;
    RowCount = C + (NB + 1) * D;
    M.SetRowCount(0);
    M.SetColCount(ColCount);
    M.SetRowCount(RowCount);
    auto DataNames = [&](int32_t Start) {
      for (int J = 0; J < D; ++J) {
        TKGridCell& Cell = M.Cell(R, Start + J);
        Cell.Text = DataItem(J).Caption;
        Cell.Item = &DataItem(J);
      }
    };
    for (int32_t K = 0; K < NB; ++K) {
      const TRowBlock& B = Blocks[size_t(K)];
      int32_t Start = C + K * D;
      TKGridCell& Cell = M.Cell(B.Level, Start);
      Cell.Text = RowLv[size_t(B.Level)].Texts[size_t(B.Text)];
      Cell.Marker = B.Level + 2;
      M.SetColSpan(B.Level, Start, R - B.Level);
      M.SetRowSpan(B.Level, Start, D);
      DataNames(Start);
      if (B.ChildRows > 0) M.SetRowSpan(B.Level, Start + D, B.ChildRows);
    }
    int32_t Grand = RowCount - D;
    M.Cell(0, Grand).Text = G.GrandTotalCaption;
    M.Cell(0, Grand).Marker = 1;
    M.SetColSpan(0, Grand, R);
    M.SetRowSpan(0, Grand, D);
    DataNames(Grand);
    for (int32_t Col = 0; Col < R - 1; ++Col)
      M.SetColWidths(Col, G.Indent);
    M.SetColWidths(R - 1, RowLv[size_t(R - 1)].Item->Width);
    M.SetColWidths(R, DataItem(0).Width);
    for (int32_t Row = C; Row < RowCount; ++Row)
      M.SetRowHeights(Row, M.Cell(R, Row).Item->Height);

    for (int L = 0; L < C; ++L)
      for (size_t Col = 0; Col < Head[size_t(L)].size(); ++Col) {
        const THeadCell& H = Head[size_t(L)][Col];
        TKGridCell& Cell = M.Cell(int32_t(Col), L);
        if (H.Text) Cell.Text = *H.Text;
        if (H.Marker) Cell.Marker = H.Marker;
        M.SetColSpan(int32_t(Col), L, H.ColSpan);
        M.SetRowSpan(int32_t(Col), L, H.RowSpan);
      }
    M.Cell(ColCount - 1, 0).Marker = 1;
    M.Cell(ColCount - 1, 0).Text = G.GrandTotalCaption;
    for (int32_t Col = R + 1; Col < ColCount; ++Col) {
      int32_t W = ColLv[size_t(C - 1)].Item->Width;
      for (int K = C - 2; K >= 0; --K)
        if (M.Cell(Col, K).Marker || M.Cell(Col, K).Item) W = ColLv[size_t(K)].Item->TotalWidth;
      M.SetColWidths(Col, W);
    }
    if (G.ShowGrandTotalY) M.SetColWidths(ColCount - 1, G.GrandTotalWidth);
    for (int K = 0; K < C; ++K)
      M.SetRowHeights(K, ColLv[size_t(K)].Item->Height);

    M.SetRowSpan(0, 0, C);
    M.SetColSpan(0, 0, R + 1);
    M.SetRowSpan(ColCount - 1, 0, C);

    for (int32_t K = 0; K <= NB; ++K) {
      int32_t Start = C + K * D, Level = -1;
      for (int32_t Col = R - 1; Col >= 0 && Level < 0; --Col)
        if (M.Cell(Col, Start).Marker) Level = M.Cell(Col, Start).Marker - 1;
      BlockLevel.push_back(Level);
    }
    for (int32_t Col = 0; Col < ColCount; ++Col) {
      int32_t Level = -1;
      for (int K = 0; K < C && Level < 0; ++K)
        if (M.Cell(Col, K).Marker || M.Cell(Col, K).Item) Level = M.Cell(Col, K).Marker - 1;
      ColLevel.push_back(Level);
    }
  }

  void FillValues(TPivotCells& M) {
    // Per level and text: the blocks (by index) or columns that carry it.
    std::vector<std::vector<std::vector<int32_t>>> RowPos(static_cast<size_t>(R)),
        ColPos(static_cast<size_t>(C));
    for (int L = 0; L < R; ++L)
      RowPos[size_t(L)].resize(RowLv[size_t(L)].Texts.size());
    for (int32_t K = 0; K < NB; ++K) {
      const TRowBlock& B = Blocks[size_t(K)];
      RowPos[size_t(B.Level)][size_t(B.Text)].push_back(K);
    }
    for (int L = 0; L < C; ++L) {
      const TLevel& Lv = ColLv[size_t(L)];
      ColPos[size_t(L)].resize(Lv.Texts.size());
      // Headings only: the empty cells under a spanning heading and above
      // the data names would take the rows whose column is empty (or Null),
      // which then land in another value's column or in no column at all.
      const std::vector<THeadCell>& Row = Head[size_t(L)];
      for (int32_t Col = R + 1; Col < ColCount - 1 && size_t(Col) < Row.size(); ++Col) {
        if (!Row[size_t(Col)].Text) continue;
        auto It = Lv.TextIds.find(*Row[size_t(Col)].Text);
        if (It != Lv.TextIds.end()) ColPos[size_t(L)][size_t(It->second)].push_back(Col);
      }
    }
    auto FirstFrom = [](const std::vector<int32_t>& P, int32_t From) {
      auto It = std::lower_bound(P.begin(), P.end(), From);
      return It == P.end() ? -1 : *It;
    };
    int32_t I = 0;
    for (DS.First(); !DS.Eof() && I < N; DS.Next(), ++I) {
      int32_t K = 0;
      for (int L = 0; L < R && K < NB; ++L) {
        K = FirstFrom(RowPos[size_t(L)][size_t(RowLv[size_t(L)].RowText[size_t(I)])], K);
        if (K < 0) K = NB;
      }
      int32_t Col = R + 1;
      for (int L = 0; L < C && Col < ColCount - 1; ++L) {
        Col = FirstFrom(ColPos[size_t(L)][size_t(ColLv[size_t(L)].RowText[size_t(I)])], Col);
        if (Col < 0) Col = ColCount - 1;
      }
      int32_t Row = C + K * D;
      for (int J = 0; J < D; ++J) {
        const Variant& V = DataCols[size_t(J)]->Value();
        if (V.IsEmptyOrNull()) continue;
        std::string& Text = M.Cell(Col, Row + J).Text;
        if (!Text.empty()) Text += G.DataDelimiter;
        Text += V.AsString();
      }
    }
  }

  TTotalRule RuleOf(int J) const {
    const TFieldItem& Item = DataItem(J);
    TTotalRule Rule{Item.Func, Item.DataType, {}};
    const TField* F = DataCols[size_t(J)];
    if (Item.Func != tfCount && IsNumericType(F->DataType())) Rule.Format = F->DisplayFormat;
    return Rule;
  }

  void CalcTotals(TPivotCells& M) {
    TTotals Totals(*FS, G.DataDelimiter);
    std::vector<Variant> Parts;
    std::vector<TTotalRule> Rules;
    for (int J = 0; J < D; ++J)
      Rules.push_back(RuleOf(J));

    // Down each column: a group's subtotal goes into its own block above
    // its members, the grand total into the grand-total block.
    for (int32_t Col = R + 1; Col < ColCount; ++Col)
      for (int J = 0; J < D; ++J) {
        const TTotalRule& Rule = Rules[size_t(J)];
        if (Rule.Func == tfNone) continue;
        std::vector<TCalcTotal> Tot(size_t(R) + 1);
        Tot[0].Row = RowCount - D + J;
        int32_t Prev = 0;
        for (int32_t K = 0; K <= NB; ++K) {
          int32_t Row = C + K * D + J, Level = BlockLevel[size_t(K)];
          if (Level < Prev) {
            for (int32_t L = std::max(Level, 0); L < Prev; ++L) {
              TCalcTotal& T = Tot[size_t(L)];
              if (T.Empty) continue;
              M.Cell(Col, T.Row).Text = Totals.Text(T, Rule);
              T = TCalcTotal();
            }
          } else if (Level == R) {
            Totals.Read(M.Cell(Col, Row).Text, Rule.Type, Parts);
            for (TCalcTotal& T : Tot)
              TTotals::AddAll(T, Parts, Rule.Func);
          }
          Prev = Level;
          if (Level >= 0) Tot[size_t(Level)].Row = Row;
        }
      }

    // Across each row, over the column totals just written. Subtotal and
    // grand-total rows hold counts already: their totals sum them.
    const TTotalRule CountsSummed{tfSum, flCounter, {}};
    for (int32_t Row = C; Row < RowCount; ++Row) {
      int J = (Row - C) % D;
      TTotalRule Rule = Rules[size_t(J)];
      if (Rule.Func == tfNone) continue;
      if (Rule.Func == tfCount && BlockLevel[size_t((Row - C) / D)] < R) Rule = CountsSummed;
      std::vector<TCalcTotal> Tot(size_t(C) + 1);
      for (int32_t Col = R + 1; Col < ColCount; ++Col) {
        int32_t Level = ColLevel[size_t(Col)];
        if (Level < 0) {
          Totals.Read(M.Cell(Col, Row).Text, Rule.Type, Parts);
          TTotals::AddAll(Tot[0], Parts, Rule.Func);
          for (int K = 1; K <= C; ++K)
            if (ColLv[size_t(K - 1)].Item->ShowTotal)
              TTotals::AddAll(Tot[size_t(K)], Parts, Rule.Func);
          continue;
        }
        TCalcTotal& T = Tot[size_t(Level)];
        if (T.Empty) continue;
        M.Cell(Col, Row).Text = Totals.Text(T, Rule);
        T = TCalcTotal();
      }
    }
  }

  // Subtotal blocks of an outer row field without ShowTotal become plain
  // heading bands; the grand totals the grid does not show go.
  void ApplyTotalVisibility(TPivotCells& M) {
    for (int L = R - 2; L >= 0; --L) {
      if (RowLv[size_t(L)].Item->ShowTotal) continue;
      for (int32_t K = 0; K < NB; ++K) {
        int32_t Start = C + K * D;
        if (!M.Cell(L, Start).Marker && !M.Cell(L, Start).Item) continue;
        for (int32_t Col = R; Col < ColCount; ++Col) {
          for (int J = 0; J < D; ++J)
            M.Cell(Col, Start + J).Text.clear();
          M.SetRowSpan(Col, Start, D);
        }
        M.SetColSpan(L, Start, R - L + 1);
        M.SetRowSpan(L, Start, D);
      }
    }
    if (!G.ShowGrandTotalX) M.SetRowCount(RowCount - D);
    if (!G.ShowGrandTotalY) M.SetColCount(ColCount - 1);
  }

  TkxPivotGrid& G;
  TDataSet& DS;
  const int R, C, D;
  TFormatSettingsPtr FS;
  std::vector<TLevel> RowLv, ColLv;
  std::vector<TField*> DataCols;
  int32_t N = 0; // data-set rows
  std::vector<TRowBlock> Blocks;
  std::vector<std::vector<THeadCell>> Head;
  int32_t Cursor = 0;
  int32_t NB = 0; // value blocks, the grand-total block not counted
  int32_t ColCount = 0, RowCount = 0;
  std::vector<int32_t> BlockLevel; // per block: 0 grand total, L + 1 a value of level L
  std::vector<int32_t> ColLevel;   // per column: -1 data, 0 grand total, L + 1 a total of level L
};

// Keeps the data set's scroll handlers away for the walks and puts them and
// the cursor back on every path, so that no scroll script runs and a
// script's own switching off of scroll events stays as it was.
class TScrollGuard {
public:
  explicit TScrollGuard(TDataSet& DS)
      : FDS(DS), FBefore(std::exchange(DS.BeforeScroll, nullptr)),
        FAfter(std::exchange(DS.AfterScroll, nullptr)), FMark(DS.GetBookmark()), FBof(DS.Bof()),
        FEof(DS.Eof()) {}
  ~TScrollGuard() {
    try {
      if (FBof)
        FDS.First();
      else if (FEof)
        FDS.Last();
      else if (FDS.BookmarkValid(FMark))
        FDS.GotoBookmark(FMark);
    } catch (...) {
      // The position is lost, the handlers must still come back.
    }
    FDS.BeforeScroll = std::move(FBefore);
    FDS.AfterScroll = std::move(FAfter);
  }
  TScrollGuard(const TScrollGuard&) = delete;
  TScrollGuard& operator=(const TScrollGuard&) = delete;

private:
  TDataSet& FDS;
  TDataSetNotifyEvent FBefore, FAfter;
  TBookmark FMark;
  bool FBof, FEof;
};

} // namespace

void TkxPivotGrid::Build() {
  // Cells of the last computation name field items: they go before any item.
  Cells.SetRowCount(0);
  Cells.SetColCount(0);
  FixedCols = 0;
  FixedRows = 0;
  if (!DataSet || !DataSet->Active()) return;
  for (TFieldCollection* List : {&RowFields, &ColFields, &DataFields})
    for (int I = List->Count() - 1; I >= 0; --I)
      if (!DataSet->FindField(List->GetItem(I)->FieldName)) List->Delete(I);
  TScrollGuard Guard(*DataSet);
  if (RowFields.Count() == 0 || ColFields.Count() == 0 || DataFields.Count() == 0) return;
  try {
    TPivotCells M;
    if (!TPivotBuilder(*this, *DataSet).Run(M)) return;
    Cells = std::move(M);
    FixedCols = RowFields.Count() + 1;
    FixedRows = ColFields.Count();
  } catch (...) {
    // The failure rule of the table: it shows empty.
    Cells.SetRowCount(0);
    Cells.SetColCount(0);
  }
}

} // namespace kx
