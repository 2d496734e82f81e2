// The small commands of the report page, the form list and the record page:
// further report rows (rpfetch), report parameters (exec), printing a
// record or a report (print) and changing a grid's sort order (sort).
#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "base/ReplyStatus.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"
#include "data/ReportWindow.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "model/ModelMessages.h"
#include "render/FilterMessages.h"
#include "render/FilterValues.h"
#include "render/GridCells.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"
#include "render/PageUpdate.h"
#include "render/PrintToTemplate.h"
#include "render/RenderMessages.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace kx {

namespace {

bool IntField(const TStringList& Fields, std::string_view Name, int64_t& V) {
  return TryStrToInt64(Fields.Values(Name), V);
}

// One click on a column header, "order" being the state the page showed:
// "" unsorted, "0" ascending, "1" descending; without "add" the column
// becomes the only one. So a column cycles ascending, descending, unsorted.
template <class TEntry, class FFind, class FAppend, class FRemove, class FClear>
void ApplySortClick(std::string_view Order, bool Add, FFind Find, FAppend Append, FRemove Remove,
                    FClear Clear) {
  if (!Add) Clear();
  TEntry* E = Find();
  if (!E && (Order.empty() || Order == "0")) E = Append();
  if (!E) return;
  if (Order != "1")
    E->Desc = Order == "0";
  else
    Remove(E);
}

// The column of a report or query grid that the page shows (Visible, with a
// width) whose data-set column is FieldName; null for any other. A hidden
// column has no header to click, and ordering by it would tell its values.
TRpGridColumn* ShownReportColumn(TRpGrid& Grid, const std::string& FieldName) {
  TRpGridColumn* Col = Grid.FindColumnByFieldName(FieldName);
  return Col && IsShownReportColumn(*Col) ? Col : nullptr;
}

} // namespace

void THtmlShow::FetchReportRows(std::string& Reply, const TStringList& Fields) {
  RunGuarded(Reply, [&] {
    int64_t Skip = 0, Fresh = 0;
    if (!IntField(Fields, "skip", Skip) || Skip < 0)
      return JsonErrorReply(Reply, jeOther, "Invalid skip value");
    if (!IntField(Fields, "fresh", Fresh))
      return JsonErrorReply(Reply, jeOther, rsinvalidfreshvalue.Text());
    TSsRecordSet* RS = Session->FindReportRecordSet(Session->ReportId);
    if (!RS) return JsonErrorReply(Reply, jeOther, "Report not found");
    if (Fresh != RS->Fresh) return JsonErrorReply(Reply, jeStalePage);
    std::string Rows;
    ReportRowsHtml(Rows, *RS, Skip);
    Reply = std::move(Rows);
    Code = stJsonOk;
  });
}

void THtmlShow::ExecReport(std::string& Reply, std::string_view Body) {
  RunGuarded(Reply, [&] {
    TSsRecordSet* RS = Session->FindReportRecordSet(Session->ReportId);
    if (!RS || !RS->Report()) return JsonErrorReply(Reply, jeOther, "RS=nil");
    TReportData& D = *RS->Report();
    // Read whole first: a malformed body or an unknown date detail leaves
    // the parameters as they were.
    int Period = 0;
    std::vector<TPostedCondition> Posted;
    try {
      Posted = ReadPostedConditions(Body, 1, &Period,
                                    "Parameters of report " + std::to_string(D.Id) + " posted by " +
                                        LogClientText(Session->GetCurrentUser()));
    } catch (const EConvertError& E) {
      return JsonErrorReply(Reply, jeOther, StrToHtml(E.what()));
    }
    if (Period < ddDay || Period > ddYear)
      return JsonErrorReply(Reply, jeOther, "Invalid period value");

    for (auto& S : D.Sources)
      for (auto& F : S->Fields) {
        F->Value.clear();
        if (F->Param && F->Tp == flBool) F->Value += '0';
      }
    D.DateDetail = TRpDateDetail(Period);

    for (TPostedCondition& P : Posted) {
      TRpField* F = D.FindFieldById(P.FieldId);
      if (!F || !F->Param) continue;
      F->IsNot = P.IsNot;
      F->Null = P.IsNull;
      const int32_t Type = GetTopField(F)->Tp;
      std::string List;
      for (TPostedValue& V : P.Values) {
        if (!CheckFilterValues(Type, V.Value, V.ValueEnd)) continue;
        std::string T = FilterValueText(Type, V.Value, V.ValueEnd);
        // A ";" of a text would split the value: the stored escape.
        T = StringReplaceAll(T, ";", "#59");
        List += T + ";";
      }
      if (!List.empty()) List.pop_back();
      const int Pos = D.IndexOfFieldId(P.FieldId);
      if (Pos < 0) {
        // No source gives the column a value: only the field found keeps them.
        F->Value = List;
        continue;
      }
      for (auto& S : D.Sources) {
        if (Pos >= S->Fields.Count()) continue;
        TRpField* G = S->Fields.GetField(Pos);
        G->Tp = F->Tp;
        G->IsNot = F->IsNot;
        G->Null = F->Null;
        G->Value = List;
      }
    }
    Reply.clear();
    Code = stJsonOk;
  });
}

namespace {

// The template entry Templates[Index] of the connection's templates folder
// (its path relative to the folder, and its file), or the JSON error that
// refuses it: a negative index is as far outside the list as one too large.
bool FindTemplate(THtmlShow& H, std::string& Reply, const TStringList& Templates, int32_t Index,
                  std::string_view OutOfRange, std::string& Entry, std::string& Rel,
                  std::string& Path) {
  if (Index < 0 || Index >= Templates.Count()) {
    H.JsonErrorReply(Reply, jeOther, OutOfRange);
    return false;
  }
  Entry = Templates[Index];
  // The design's name stays inside the templates folder, as every print's.
  Rel = TemplateRelativePath(Entry);
  Path = H.Session->GetTemplatesDir() + Rel;
  std::error_code Ec;
  if (Rel.empty() || !std::filesystem::is_regular_file(Path, Ec)) {
    H.JsonErrorReply(Reply, jeTemplateNotFound, Format(rstemplatenotfound.Text(), {Entry}));
    return false;
  }
  return true;
}

// Prints RS through the template at Path into the session's cache folder,
// where the template is in its folder (Rel: a template of the same file name
// in another folder prints beside it, not over it), and writes the print
// reply.
void PrintIntoCache(THtmlShow& H, std::string& Reply, TSsRecordSet& RS, const std::string& Rel,
                    const std::string& Path) {
  TSession& S = *H.Session;
  std::string Errors;
  bool Written = false;
  try {
    Written = PrintToTemplate(RS, Path, S.GetCachePath(false) + Rel, Errors);
  } catch (const std::exception& E) {
    return H.JsonErrorReply(
        Reply, jePrintFailed,
        StrToHtml(Format(rsprinterrmsg.Text(), {BrowserErrorText(E, &S)}), true));
  }
  // Without a document there is nothing to offer: its URL would name a
  // missing (or an earlier) file.
  if (!Written)
    return H.JsonErrorReply(Reply, jePrintFailed,
                            StrToHtml(Format(rsprinterrmsg.Text(), {Errors}), true));
  S.TrimCache(S.GetCachePath(false) + Rel);
  const std::string Url = S.GetCachePath(true) + PercentEncode(Rel, "/");
  if (Errors.empty())
    Reply = JsonObjectText({{"file", Url}});
  else
    Reply = JsonObjectText({{"file", Url}, {"errors", "\n" + Errors}});
  H.Code = stJsonOk;
}

} // namespace

void THtmlShow::PrintRecord(std::string& Reply, const TStringList& Fields) {
  RunGuarded(Reply, [&] {
    TSession& S = *Session;
    int64_t Fresh = 0;
    if (!IntField(Fields, "fresh", Fresh))
      return JsonErrorReply(Reply, jeOther, rsinvalidfreshvalue.Text());
    // The page's own record set: a sub-form row's page carries that row's
    // token and offers the sub-form's templates.
    TSsRecordSet* RS = S.FindRecordSet(S.FormId, S.RecId, S.TableId);
    if (!RS) return JsonErrorReply(Reply, jeRecordSetGone);
    if (Fresh != RS->Fresh) return JsonErrorReply(Reply, jeStalePage);
    std::string Entry, Rel, Path;
    if (!FindTemplate(*this, Reply, RS->GetForm()->Templates, S.TemplateIndex, "TemplateId > Count",
                      Entry, Rel, Path))
      return;
    PrintIntoCache(*this, Reply, *RS, Rel, Path);
  });
}

void THtmlShow::PrintReport(std::string& Reply) {
  RunGuarded(Reply, [&] {
    TSession& S = *Session;
    TSsRecordSet* RS = S.FindReportRecordSet(S.ReportId);
    if (!RS || !RS->Report()) return JsonErrorReply(Reply, jeOther, "RpRS=nil");
    TReportData& Report = *RS->Report();
    std::string Entry, Rel, Path;
    if (!FindTemplate(*this, Reply, Report.Templates, S.TemplateIndex, "RpRS=nil", Entry, Rel,
                      Path))
      return;
    // The report window: the report's rows in its grid "QGrid", and one row
    // whose columns carry the parameters and totals for the field tags.
    std::string List;
    std::unique_ptr<TkxForm> Window = CreateReportWindow(S, Report, List);
    TSsRecordSet Scratch(S, nullptr);
    Scratch.InitReport(*Window, Report);
    Scratch.Data().SQL =
        "select 0 as id " + (List.empty() ? "" : "," + List) + " from rdb$database";
    Scratch.Data().Open();
    PrintIntoCache(*this, Reply, Scratch, Rel, Path);
  });
}

void THtmlShow::SortReportGrid(std::string& Reply, const TStringList& Fields) {
  RunGuarded(Reply, [&] {
    TSsRecordSet* RS = Session->FindReportRecordSet(Session->ReportId);
    if (!RS || !RS->Report()) return JsonErrorReply(Reply, jeOther, "RS=nil");
    TRpGrid& Grid = RS->Report()->Grid;
    // The page offers sorting only where the design allows it.
    if (!Grid.AllowChangeSort) return JsonErrorReply(Reply, jeOther, "Sorting is not allowed");
    TRpGridColumn* Col = ShownReportColumn(Grid, Fields.Values("fid"));
    if (!Col) return JsonErrorReply(Reply, jeOther, "Col=nil");
    TRpGridSortList& L = Grid.SortCols;
    ApplySortClick<TRpGridSortData>(
        Fields.Values("order"), Fields.Values("add") == "1", [&] { return L.FindCol(Col); },
        [&] { return L.AddCol(Col, false); }, [&](TRpGridSortData* E) { L.RemoveCol(E); },
        [&] { L.Clear(); });
    Reply.clear();
    Code = stJsonOk;
  });
}

void THtmlShow::SortQueryGrid(std::string& Reply, const TStringList& Fields) {
  RunGuarded(Reply, [&] {
    if (!CheckRecordCommand(Reply, &Fields, "FRT")) return;
    int64_t QueryId = 0;
    if (!IntField(Fields, "qid", QueryId)) return JsonErrorReply(Reply, jeOther, "Invalid qid");
    TSsRecordSet* Query = RecordSet->Queries().FindQuery(int32_t(QueryId));
    // A query grid the role may not see has no header to click.
    if (!Query || !Query->Report() || (Query->QueryGrid() && !IsShownForRole(*Query->QueryGrid())))
      return JsonErrorReply(Reply, jeOther, "QRS=nil");
    TRpGrid& Grid = Query->Report()->Grid;
    if (!Grid.AllowChangeSort) return JsonErrorReply(Reply, jeOther, "Sorting is not allowed");
    TRpGridColumn* Col = ShownReportColumn(Grid, Fields.Values("fid"));
    if (!Col) return JsonErrorReply(Reply, jeOther, "Col=nil");
    TRpGridSortList& L = Grid.SortCols;
    ApplySortClick<TRpGridSortData>(
        Fields.Values("order"), Fields.Values("add") == "1", [&] { return L.FindCol(Col); },
        [&] { return L.AddCol(Col, false); }, [&](TRpGridSortData* E) { L.RemoveCol(E); },
        [&] { L.Clear(); });
    RecordSet->ReopenQuery(int32_t(QueryId));
    BuildFormReply(*this, Reply, false);
    Code = stJsonOk;
  });
}

void THtmlShow::SortFormGrid(std::string& Reply, const TStringList& Fields) {
  RunGuarded(Reply, [&] {
    TSession& S = *Session;
    const TkxForm* Form = S.GetFormMan().FindForm(S.FormId);
    if (!Form) return JsonErrorReply(Reply, jeOther, "Fm=nil");
    if (!S.GetUserMan().CheckFormVisible(S.RoleId, Form->Id))
      return JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    int64_t Id = 0;
    if (!IntField(Fields, "id", Id)) return JsonErrorReply(Reply, jeOther, "Invalid id");
    // The list grid is the one part of the shared design that requests
    // change: its sort list, under the grid's own lock.
    TkxGrid* Grid = Form->Grid.get();
    if (!Grid || !Grid->AllowChangeSort)
      return JsonErrorReply(Reply, jeOther, "Sorting is not allowed");
    // Only a column the list shows the role: an order by any other would
    // tell its values, and the sort list is every session's.
    const TkxColumn* Col = Grid->Columns.FindColumn(int32_t(Id));
    const std::vector<TShownColumn> Shown = ShownColumns(*Grid, *Form, S.GetUserMan(), S.RoleId);
    if (!Col || std::none_of(Shown.begin(), Shown.end(),
                             [&](const TShownColumn& C) { return C.Column == Col; }))
      return JsonErrorReply(Reply, jeOther, "Col=nil");
    const int32_t Pos = Grid->Columns.IndexOf(Col);
    const std::string Order = Fields.Values("order");
    const bool Add = Fields.Values("add") == "1";
    Grid->ChangeSortCols([&](TkxSortColList& L) {
      ApplySortClick<TkxSortCol>(
          Order, Add, [&] { return L.FindCol(Pos); },
          [&] {
            TkxSortCol* E = L.AddCol();
            E->ColIndex = Pos;
            return E;
          },
          [&](TkxSortCol* E) { L.RemoveCol(E); }, [&] { L.Clear(); });
    });
    Reply.clear();
    Code = stJsonOk;
  });
}

} // namespace kx
