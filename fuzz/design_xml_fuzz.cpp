// Feeds arbitrary text to the design XML readers of the model: report and
// query designs (read, written back and copied, as a session's private copy
// is made) and the users, roles and interfaces documents with the rights
// asked of them. Any input must end without a crash, a hang or a sanitizer
// report; a refused document raises an exception.
#include "model/KxReports.h"
#include "model/KxReportsCopy.h"
#include "model/KxReportsXml.h"
#include "model/KxUsers.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Xml(reinterpret_cast<const char*>(Data), Size);
  try {
    kx::TReportData Report;
    kx::LoadReportFromXml(Report, Xml);
    kx::TReportData Back;
    kx::LoadReportFromXml(Back, kx::ReportDataToXml(Report));
    auto Copy = kx::CopyReportData(Report);
    for (int I = 0; I < Report.GetFieldCount(); ++I)
      (void)Report.GetFieldType(I);
  } catch (const std::exception&) {
  }
  try {
    kx::TkxUserManager M;
    M.Users.LoadFromString(Xml);
    M.Roles.LoadFromString(Xml);
    M.Intfs.LoadFromString(Xml);
    for (const auto& R : M.Roles) {
      (void)M.CheckFormEditing(R->Id, 1);
      (void)M.CheckControlVisible(R->Id, 1, "x");
      (void)M.GetIntf(R->Id);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
