#include "server/CommandRouting.h"

#include "base/Exceptions.h"
#include "base/StringList.h"
#include "data/Session.h"
#include "render/HtmlShow.h"
#include "base/HttpTypes.h"
#include "server/ServerMessages.h"

#include <fstream>
#include <string>
#include <string_view>
#include <utility>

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

using TPageOp = void (THtmlShow::*)(std::string&);
using TFieldsOp = void (THtmlShow::*)(std::string&, const TStringList&);
using TBodyOp = void (THtmlShow::*)(std::string&, std::string_view);

// The commands that read nothing of the request but the addressing fields.
const std::pair<TCommand, TPageOp> PageOps[] = {
    {TCommand::ShowForm, &THtmlShow::ShowForm},
    {TCommand::ShowEditForm, &THtmlShow::ShowEditForm},
    {TCommand::CancelRecord, &THtmlShow::CancelRecord},
    {TCommand::DeleteFormRecord, &THtmlShow::DeleteFormRecord},
    {TCommand::ShowImage, &THtmlShow::ShowImage},
    {TCommand::ShowUserMonitor, &THtmlShow::ShowUserMonitor},
    {TCommand::ShowFilterPage, &THtmlShow::ShowFilterPage},
    {TCommand::ApplyFilterPreset, &THtmlShow::ApplyFilterPreset},
    {TCommand::ClearFilters, &THtmlShow::ClearFilters},
    {TCommand::ShowReport, &THtmlShow::ShowReport},
    {TCommand::ShowDebug, &THtmlShow::ShowDebug},
    {TCommand::CloseDebug, &THtmlShow::CloseDebug},
    {TCommand::ClearDebug, &THtmlShow::ClearDebug},
    {TCommand::ShowCompileErrors, &THtmlShow::ShowCompileErrors},
};

// The commands that read the POST fields.
const std::pair<TCommand, TFieldsOp> FieldsOps[] = {
    {TCommand::AddFormRecord, &THtmlShow::AddFormRecord},
    {TCommand::ChangeField, &THtmlShow::ChangeField},
    {TCommand::AddTableRow, &THtmlShow::AddTableRow},
    {TCommand::EditTableRow, &THtmlShow::EditTableRow},
    {TCommand::DeleteTableRow, &THtmlShow::DeleteTableRow},
    {TCommand::ScrollTable, &THtmlShow::ScrollTable},
    {TCommand::FetchTableRows, &THtmlShow::FetchTableRows},
    {TCommand::ClearImage, &THtmlShow::ClearImage},
    {TCommand::ClearFile, &THtmlShow::ClearFile},
    {TCommand::DownloadFile, &THtmlShow::DownloadFile},
    {TCommand::SetPage, &THtmlShow::SetPage},
    {TCommand::ScrollQuery, &THtmlShow::ScrollQuery},
    {TCommand::DeleteQueryRecord, &THtmlShow::DeleteQueryRecord},
    {TCommand::AddQueryRecord, &THtmlShow::AddQueryRecord},
    {TCommand::EditQueryRecord, &THtmlShow::EditQueryRecord},
    {TCommand::FetchQueryRows, &THtmlShow::FetchQueryRows},
    {TCommand::AddObjectRecord, &THtmlShow::AddObjectRecord},
    {TCommand::EditObjectRecord, &THtmlShow::EditObjectRecord},
    {TCommand::ClickButton, &THtmlShow::ClickButton},
    {TCommand::ClickMessageButton, &THtmlShow::ClickMessageButton},
    {TCommand::FetchReportRows, &THtmlShow::FetchReportRows},
};

// The commands that read a JSON body.
const std::pair<TCommand, TBodyOp> BodyOps[] = {
    {TCommand::ApplyFilter, &THtmlShow::ApplyFilter},
    {TCommand::ExecReport, &THtmlShow::ExecReport},
};

template <class TOp, size_t N>
TOp FindOp(const std::pair<TCommand, TOp> (&Ops)[N], TCommand Command) {
  for (const auto& [C, Op] : Ops)
    if (C == Command) return Op;
  return nullptr;
}

// The commands that choose their operation, or need more than one kind of
// input; false when the command had nothing to run on.
bool RunSpecial(THtmlShow& Show, TCommand Command, TRequest& Req, std::string& R) {
  using C = TCommand;
  TSession& S = *Show.Session;
  switch (Command) {
  case C::PostRecord:
    Show.PostRecord(R, PostFields(Req), 0, false);
    return true;
  case C::DeleteRecord: {
    TStringList Fields = PostFields(Req);
    Show.DeleteRecord(R, &Fields);
    return true;
  }
  case C::DuplicateRecord:
  case C::DuplicateRecordAll:
    Show.DuplicateRecord(R, PostFields(Req), Command == C::DuplicateRecord ? 1 : 2);
    return true;
  case C::UploadImage:
    return RunUpload(Show, &THtmlShow::UploadImage, Req, R);
  case C::UploadFile:
    return RunUpload(Show, &THtmlShow::UploadFile, Req, R);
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
  case C::RuntimeError:
    Show.ShowErrorPage(R, rsruntimeerror.Text(), S.RuntimeError);
    return true;
  default:
    throw EInvalidOperation("RouteCommand: the dispatcher answers this command itself");
  }
}

// Runs the operation; false when the command had nothing to run on.
bool Run(THtmlShow& Show, TCommand Command, TRequest& Req, std::string& R) {
  if (TPageOp Op = FindOp(PageOps, Command)) {
    (Show.*Op)(R);
    return true;
  }
  if (TFieldsOp Op = FindOp(FieldsOps, Command)) {
    (Show.*Op)(R, PostFields(Req));
    return true;
  }
  if (TBodyOp Op = FindOp(BodyOps, Command)) {
    (Show.*Op)(R, Req.Body);
    return true;
  }
  return RunSpecial(Show, Command, Req, R);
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
