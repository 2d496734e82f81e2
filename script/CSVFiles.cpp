/*
 * Keeps a table as a vector of rows and converts it to and from delimited text. FRowCount and
 * FColCount mirror the size of FCells, so a resize must change both together. Loading runs a
 * character-by-character state machine into a second table and moves the result over; saving
 * builds the whole text first and then writes it.
 */
#include "script/CSVFiles.h"

#include "base/Exceptions.h"
#include "base/Streams.h"
#include "base/WholeFile.h"

namespace kx {

void TCsvData::CheckSize(int64_t Rows, int64_t Cols) const {
  if (Rows < 0 || Cols < 0) throw EListError("A CSV table cannot have a negative size");
  // Both callers pass 32-bit counts, so the 64-bit product cannot overflow. The separate tests
  // catch a zero on the other side: 200000000 rows of 0 columns have product 0 but exceed the
  // default limit of 134217728.
  if (Rows * Cols > FMaxCells || Rows > FMaxCells || Cols > FMaxCells)
    throw EListError("CSV table too large: " + std::to_string(Rows) + " rows of " +
                     std::to_string(Cols) + " columns");
}

void TCsvData::SetRowCount(int32_t N) {
  CheckSize(N, FColCount);
  FCells.resize(size_t(N), std::vector<std::string>(size_t(FColCount)));
  FRowCount = N;
}

void TCsvData::SetColCount(int32_t N) {
  CheckSize(FRowCount, N);
  for (auto& Row : FCells)
    Row.resize(size_t(N));
  FColCount = N;
}

void TCsvData::CheckCell(int32_t Col, int32_t Row) const {
  if (Col < 0 || Col >= FColCount || Row < 0 || Row >= FRowCount)
    throw EListError("No CSV cell at column " + std::to_string(Col) + ", row " +
                     std::to_string(Row) + " (the table has " + std::to_string(FColCount) +
                     " columns and " + std::to_string(FRowCount) + " rows)");
}

const std::string& TCsvData::Cell(int32_t Col, int32_t Row) const {
  CheckCell(Col, Row);
  return FCells[size_t(Row)][size_t(Col)];
}

void TCsvData::SetCell(int32_t Col, int32_t Row, std::string Value) {
  CheckCell(Col, Row);
  FCells[size_t(Row)][size_t(Col)] = std::move(Value);
}

void TCsvData::LoadFromStream(TStream& S, bool /*FromANSI*/) {
  const bool AtStart = S.Position() == 0;
  // Only at the start can the bytes be a byte order mark; further on they are data.
  if (AtStart && S.Size() > 3) SkipUtf8Bom(S);
  const std::string Data = S.ReadRest();
  // Built aside: the table changes only when the whole text was read.
  TCsvData T(FMaxCells);
  // Rows are allocated 100 at a time and trimmed at the end.
  T.SetRowCount(100);
  int32_t Row = 0, Col = 0;
  std::string Cell;
  bool AtCellStart = true, InQuotes = false;
  auto EndCell = [&] {
    // The first row sets the width. After "a;b", a row "1;2;3" loses its 3 and a row "4" keeps an
    // empty second cell.
    if (Row == 0) T.SetColCount(Col + 1);
    if (Col < T.FColCount) T.FCells[size_t(Row)][size_t(Col)] = Cell;
  };
  const size_t N = Data.size();
  for (size_t I = 0; I < N; ++I) {
    const char C = Data[I];
    if (C == '"') {
      if (AtCellStart) {
        InQuotes = true;
        AtCellStart = false;
      } else if (InQuotes) {
        // A doubled quote inside quotes stands for one: "x""y" is read as x"y. A quote in the
        // middle of an unquoted cell is kept as text.
        if (I + 1 < N && Data[I + 1] == '"') {
          Cell += '"';
          ++I;
        } else {
          InQuotes = false;
        }
      } else {
        Cell += C;
      }
      continue;
    }
    const bool LineBreak = C == '\r' || C == '\n';
    if (!InQuotes && (LineBreak || C == Delimiter)) {
      // A line holding just "" is not empty, since its opening quote has cleared AtCellStart.
      if (LineBreak && Col == 0 && AtCellStart) {
        // An empty line: skipped without counting a row.
      } else {
        EndCell();
        ++Col;
        if (LineBreak) {
          ++Row;
          if (Row == T.FRowCount) T.SetRowCount(T.FRowCount + 100);
          Col = 0;
        }
        Cell.clear();
        AtCellStart = true;
      }
      if (C == '\r' && I + 1 < N && Data[I + 1] == '\n') ++I;
      continue;
    }
    Cell += C;
    AtCellStart = false;
  }
  if (!Cell.empty()) EndCell();
  // A final line break has already moved Row to a row that never began. "a\nb\n" ends with Row 2,
  // goes back to 1 and keeps 2 rows; empty text gives -1 and no rows.
  if (Col == 0 && AtCellStart) --Row;
  if (T.FRowCount - 1 > Row) T.SetRowCount(Row + 1);
  // Only cells and counts are taken over; this table keeps its own Delimiter and limit.
  FCells = std::move(T.FCells);
  FRowCount = T.FRowCount;
  FColCount = T.FColCount;
}

void TCsvData::LoadFromFile(const std::string& FileName, bool FromANSI) {
  TMemoryStream M;
  {
    TFileStream F(FileName, fmOpenRead | fmShareDenyNone);
    M.CopyFrom(F, 0);
  }
  // LoadFromStream reads from the current position, which the copy left at the end.
  M.SetPosition(0);
  LoadFromStream(M, FromANSI);
}

std::string TCsvData::SavedText() const {
  std::string Out;
  for (const auto& Row : FCells) {
    for (size_t C = 0; C < Row.size(); ++C) {
      const std::string& Cell = Row[C];
      bool Quote = false, HasQuote = false;
      for (char Ch : Cell) {
        if (Ch == '"') {
          HasQuote = true;
          // No need to look further: the branch for quotes encloses the cell whatever else it
          // holds.
          break;
        }
        if (Ch == '\r' || Ch == '\n' || Ch == Delimiter) Quote = true;
      }
      if (HasQuote) {
        Out += '"';
        for (char Ch : Cell) {
          if (Ch == '"') Out += '"';
          Out += Ch;
        }
        Out += '"';
      } else if (Quote) {
        Out += '"' + Cell + '"';
      } else {
        Out += Cell;
      }
      if (C + 1 < Row.size()) Out += Delimiter;
    }
    Out += "\r\n";
  }
  return Out;
}

void TCsvData::SaveToStream(TStream& S, bool /*ToANSI*/) const {
  S.WriteText(SavedText());
}

void TCsvData::SaveToFile(const std::string& FileName, bool /*ToANSI*/) const {
  WriteWholeFile(FileName, SavedText());
}

} // namespace kx
