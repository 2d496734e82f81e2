// The report and query designs of one loaded application design, in the
// order of loading (the rows of kx_reports), found by id or name. The
// metadata object fills one manager once; afterwards every session reads it
// without a lock. Sessions show private copies, never these shared designs.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {

class TReportData;
class TStringList;

class TReportManager {
public:
  TReportManager();
  TReportManager(const TReportManager&) = delete;
  TReportManager& operator=(const TReportManager&) = delete;
  ~TReportManager();

  // Appends the design; the manager owns it from then on.
  const TReportData* AddReport(std::unique_ptr<TReportData> Report);
  int ReportCount() const { return int(FReports.size()); }
  const TReportData* GetReport(int Index) const; // EListError outside the list
  // The first design with that id; null when none.
  const TReportData* FindReport(int32_t Id) const;
  // The first design whose name equals Name under Utf8CompareText; null when none.
  const TReportData* FindReportByName(std::string_view Name) const;
  // Empties List, then adds the name of every report (not query) in load
  // order, the design as the entry's object.
  void GetReportNames(TStringList& List) const;

private:
  std::vector<std::unique_ptr<TReportData>> FReports;
};

} // namespace kx
