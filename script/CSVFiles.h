// TCsvData: a table of text cells that scripts load from and save to
// delimiter-separated text. Every row has ColCount cells; new cells are
// empty. Outside quotes CR, LF and CR LF each end a row (files from Linux
// end lines with LF); saving writes CR LF and quotes every cell holding a
// CR, a LF, the delimiter or a quote, so a saved table reads back unchanged.
#pragma once

#include "base/HostObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TStream;

class TCsvData : public HostObject {
public:
  // MaxCells bounds RowCount * ColCount (the script engine's array limit).
  explicit TCsvData(int64_t MaxCells = int64_t(1) << 27) : FMaxCells(MaxCells) {}

  int32_t RowCount() const { return FRowCount; }
  int32_t ColCount() const { return FColCount; }
  // Resizing keeps the cells inside; a negative count or a table beyond
  // MaxCells raises EListError and changes nothing.
  void SetRowCount(int32_t N);
  void SetColCount(int32_t N);
  char Delimiter = ';';

  // Cells[Col, Row]; outside the table EListError names column and row.
  const std::string& Cell(int32_t Col, int32_t Row) const;
  void SetCell(int32_t Col, int32_t Row, std::string Value);

  // FromANSI / ToANSI convert between UTF-8 and the system's single-byte
  // code page, which on this server's systems is UTF-8: nothing changes.
  void LoadFromStream(TStream& S, bool FromANSI);
  void LoadFromFile(const std::string& FileName, bool FromANSI);
  void SaveToStream(TStream& S, bool ToANSI) const;
  // The whole file is replaced only once the table is written: a failure
  // leaves the old file.
  void SaveToFile(const std::string& FileName, bool ToANSI) const;
  std::string_view ImplClassName() const override { return "TCsvData"; }

private:
  void CheckCell(int32_t Col, int32_t Row) const;
  std::string SavedText() const;
  void CheckSize(int64_t Rows, int64_t Cols) const;
  std::vector<std::vector<std::string>> FCells; // by row, then column
  int32_t FRowCount = 0, FColCount = 0;
  int64_t FMaxCells;
};

} // namespace kx
