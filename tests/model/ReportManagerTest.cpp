/*
 * Checks that a report manager keeps designs in the order they were added, finds them by index, id
 * and name, and lists its reports without the queries. Both tests fill an empty manager through
 * Add, which hands the new design over and returns the plain pointer the manager gives back, so
 * lookups are compared by identity.
 */
#include "model/ReportManager.h"

#include "base/Exceptions.h"
#include "base/StringList.h"
#include "model/KxReports.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

const TReportData* Add(TReportManager& M, int32_t Id, const char* Name, TReportKind Kind) {
  auto R = std::make_unique<TReportData>();
  R->Id = Id;
  R->Name = Name;
  R->Kind = Kind;
  return M.AddReport(std::move(R));
}

TEST(ReportManagerTest, FindsDesignsInLoadOrder) {
  TReportManager M;
  const TReportData* Sales = Add(M, 5, "Продажи", rkReport);
  const TReportData* Lines = Add(M, 6, "Lines", rkQuery);
  // Same id and, ignoring case, same name as Sales: adding a duplicate succeeds, and the case
  // folding has to cover Cyrillic too.
  const TReportData* Upper = Add(M, 5, "ПРОДАЖИ", rkReport);
  EXPECT_EQ(M.ReportCount(), 3);
  EXPECT_EQ(M.GetReport(1), Lines);
  EXPECT_THROW(M.GetReport(3), EListError);
  EXPECT_THROW(M.GetReport(-1), EListError);
  EXPECT_EQ(M.FindReport(5), Sales); // the first loaded of one id
  EXPECT_EQ(M.FindReport(7), nullptr);
  EXPECT_EQ(M.FindReportByName("продажи"), Sales); // the first loaded of one name
  EXPECT_EQ(M.FindReportByName("LINES"), Lines);
  EXPECT_EQ(M.FindReportByName("Line"), nullptr);
  EXPECT_EQ(M.GetReport(2), Upper);
  EXPECT_THROW(M.AddReport(nullptr), EInvalidOperation);
}

TEST(ReportManagerTest, ReportNamesLeaveQueriesOut) {
  TReportManager M;
  TStringList L;
  // This entry must be gone after the call, although there is nothing to list.
  L.Add("stale");
  Add(M, 1, "Grid query", rkQuery);
  M.GetReportNames(L);
  EXPECT_EQ(L.Count(), 0);

  const TReportData* A = Add(M, 2, "A", rkReport);
  Add(M, 3, "Another query", rkQuery);
  const TReportData* B = Add(M, 4, "B", rkReport);
  M.GetReportNames(L);
  ASSERT_EQ(L.Count(), 2);
  EXPECT_EQ(L.Strings(0), "A");
  EXPECT_EQ(L.Objects(0), A);
  EXPECT_EQ(L.Strings(1), "B");
  EXPECT_EQ(L.Objects(1), B);
}

} // namespace
} // namespace kx
