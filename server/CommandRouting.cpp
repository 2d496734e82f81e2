#include "server/CommandRouting.h"

#include "base/Exceptions.h"
#include "base/StringList.h"
#include "data/Session.h"
#include "render/HtmlShow.h"
#include "render/RenderMessages.h"
#include "server/HttpTypes.h"
#include "server/ServerMessages.h"

#include <fstream>

namespace kx {

namespace {

// The POST fields as the renderer reads them: "name=value" in wire order.
TStringList PostFields(const TRequest& Req) {
  TStringList L;
  for (const auto& [Name, Value] : Req.ContentFields)
    L.Add(Name + "=" + Value);
  return L;
}

using TUpload = void (THtmlShow::*)(std::string&, const TStringList&, std::string_view,
                                    std::istream&);

// The upload commands run only with exactly one uploaded file.
bool RunUpload(THtmlShow& Show, TUpload Op, TRequest& Req, std::string& Reply) {
  if (Req.Files.size() != 1) return false;
  const TUploadedFile& F = *Req.Files.front();
  std::ifstream In(F.TempPath(), std::ios::binary);
  if (!In) throw EFOpenError("Cannot open the uploaded file " + F.TempPath());
  (Show.*Op)(Reply, PostFields(Req), F.FileName(), In);
  return true;
}

// Runs the operation; false when the command had nothing to run on.
bool Run(THtmlShow& Show, TCommand Command, TRequest& Req, std::string& R) {
  using C = TCommand;
  TSession& S = *Show.Session;
  switch (Command) {
  case C::ShowForm:
    Show.ShowForm(R);
    return true;
  case C::ShowEditForm:
    Show.ShowEditForm(R);
    return true;
  case C::AddFormRecord:
    Show.AddFormRecord(R, PostFields(Req));
    return true;
  case C::ChangeField:
    Show.ChangeField(R, PostFields(Req));
    return true;
  case C::PostRecord:
    Show.PostRecord(R, PostFields(Req), 0, false);
    return true;
  case C::CancelRecord:
    Show.CancelRecord(R);
    return true;
  case C::DeleteRecord: {
    TStringList Fields = PostFields(Req);
    Show.DeleteRecord(R, &Fields);
    return true;
  }
  case C::DeleteFormRecord:
    Show.DeleteFormRecord(R);
    return true;
  case C::AddTableRow:
    Show.AddTableRow(R, PostFields(Req));
    return true;
  case C::EditTableRow:
    Show.EditTableRow(R, PostFields(Req));
    return true;
  case C::DeleteTableRow:
    Show.DeleteTableRow(R, PostFields(Req));
    return true;
  case C::ScrollTable:
    Show.ScrollTable(R, PostFields(Req));
    return true;
  case C::FetchTableRows:
    Show.FetchTableRows(R, PostFields(Req));
    return true;
  case C::UploadImage:
    return RunUpload(Show, &THtmlShow::UploadImage, Req, R);
  case C::UploadFile:
    return RunUpload(Show, &THtmlShow::UploadFile, Req, R);
  case C::ClearImage:
    Show.ClearImage(R, PostFields(Req));
    return true;
  case C::ClearFile:
    Show.ClearFile(R, PostFields(Req));
    return true;
  case C::DownloadFile:
    Show.DownloadFile(R, PostFields(Req));
    return true;
  case C::ShowImage:
    Show.ShowImage(R);
    return true;
  case C::GetList:
    // The page the list belongs to: a record, a filter or a report page.
    if (S.RecId >= 1)
      Show.GetFieldList(R, PostFields(Req));
    else if (S.FilterFormId >= 1)
      Show.GetFilterList(R, PostFields(Req));
    else if (S.ReportId >= 1)
      Show.GetReportFilterList(R, PostFields(Req));
    else
      return false;
    return true;
  case C::SetPage:
    Show.SetPage(R, PostFields(Req));
    return true;
  case C::ScrollQuery:
    Show.ScrollQuery(R, PostFields(Req));
    return true;
  case C::DeleteQueryRecord:
    Show.DeleteQueryRecord(R, PostFields(Req));
    return true;
  case C::AddQueryRecord:
    Show.AddQueryRecord(R, PostFields(Req));
    return true;
  case C::EditQueryRecord:
    Show.EditQueryRecord(R, PostFields(Req));
    return true;
  case C::FetchQueryRows:
    Show.FetchQueryRows(R, PostFields(Req));
    return true;
  case C::AddObjectRecord:
    Show.AddObjectRecord(R, PostFields(Req));
    return true;
  case C::EditObjectRecord:
    Show.EditObjectRecord(R, PostFields(Req));
    return true;
  case C::DuplicateRecord:
    Show.DuplicateRecord(R, PostFields(Req), 1);
    return true;
  case C::DuplicateRecordAll:
    Show.DuplicateRecord(R, PostFields(Req), 2);
    return true;
  case C::ClickButton:
    Show.ClickButton(R, PostFields(Req));
    return true;
  case C::ClickMessageButton:
    Show.ClickMessageButton(R, PostFields(Req));
    return true;
  case C::ShowUserMonitor:
    Show.ShowUserMonitor(R);
    return true;
  case C::ShowFilterPage:
    Show.ShowFilterPage(R);
    return true;
  case C::ApplyFilter:
    Show.ApplyFilter(R, Req.Body);
    return true;
  case C::ApplyFilterPreset:
    Show.ApplyFilterPreset(R);
    return true;
  case C::ClearFilters:
    Show.ClearFilters(R);
    return true;
  case C::ShowReport:
    Show.ShowReport(R);
    return true;
  case C::FetchReportRows:
    Show.FetchReportRows(R, PostFields(Req));
    return true;
  case C::ExecReport:
    Show.ExecReport(R, Req.Body);
    return true;
  case C::Print:
    // A record page prints its record, a report page its report.
    if (S.GetCurrentFormId() >= 1)
      Show.PrintRecord(R, PostFields(Req));
    else if (S.ReportId >= 1)
      Show.PrintReport(R);
    else
      return false;
    return true;
  case C::Sort:
    // The grid of the page: a record page's query grid, a report, a form list.
    if (S.RecId >= 1)
      Show.SortQueryGrid(R, PostFields(Req));
    else if (S.ReportId >= 1)
      Show.SortReportGrid(R, PostFields(Req));
    else if (S.FormId >= 1)
      Show.SortFormGrid(R, PostFields(Req));
    else
      return false;
    return true;
  case C::ShowDebug:
    Show.ShowDebug(R);
    return true;
  case C::CloseDebug:
    Show.CloseDebug(R);
    return true;
  case C::ClearDebug:
    Show.ClearDebug(R);
    return true;
  case C::ShowCompileErrors:
    Show.ShowCompileErrors(R);
    return true;
  case C::RuntimeError:
    Show.ShowErrorPage(R, rsruntimeerror.Text(), S.RuntimeError);
    return true;
  case C::Unknown:
  case C::Logout:
    break;
  }
  throw EInvalidOperation("RouteCommand: the dispatcher answers this command itself");
}

} // namespace

void RouteCommand(THtmlShow& Show, TCommand Command, TRequest& Req, TResponse& Res) {
  Res.Body.clear();
  if (!Run(Show, Command, Req, Res.Body)) {
    Res.Body.clear();
    Res.Code = 200;
    return;
  }
  // The picture view is a page of its own, also when it reports an error.
  Res.Code = Command == TCommand::ShowImage ? 200 : Show.Code;
}

} // namespace kx
