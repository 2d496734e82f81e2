/*
 * Keeps each design in its own heap object, owned through a vector, and lends out plain pointers.
 * Adding designs moves only the owning pointers, so those lent earlier stay valid until the
 * manager is destroyed.
 */
#include "model/ReportManager.h"

#include "base/Exceptions.h"
#include "base/StringList.h"
#include "base/Utf8.h"
#include "model/KxReports.h"

#include <string>

namespace kx {

TReportManager::TReportManager() = default;
// Defined here because destroying the owned designs needs the complete TReportData, which the
// header only forward-declares.
TReportManager::~TReportManager() = default;

const TReportData* TReportManager::AddReport(std::unique_ptr<TReportData> Report) {
  if (!Report) throw EInvalidOperation("TReportManager.AddReport: no design given");
  FReports.push_back(std::move(Report));
  return FReports.back().get();
}

const TReportData* TReportManager::GetReport(int Index) const {
  if (Index < 0 || Index >= ReportCount())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
  return FReports[size_t(Index)].get();
}

const TReportData* TReportManager::FindReport(int32_t Id) const {
  for (const auto& R : FReports)
    if (R->Id == Id) return R.get();
  return nullptr;
}

const TReportData* TReportManager::FindReportByName(std::string_view Name) const {
  for (const auto& R : FReports)
    if (Utf8CompareText(R->Name, Name) == 0) return R.get();
  return nullptr;
}

void TReportManager::GetReportNames(TStringList& List) const {
  List.Clear();
  for (const auto& R : FReports) {
    // Skipping queries shifts positions: with a query at index 0 and a report at 1, the report
    // becomes entry 0 of List.
    if (R->Kind != rkReport) continue;
    // The list's objects are untyped; its readers only read the design.
    List.AddObject(R->Name, const_cast<TReportData*>(R.get()));
  }
}

} // namespace kx
