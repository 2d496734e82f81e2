// The drop-down lists that the browser fills from another form while the
// user types (getlist: lookup boxes and combo boxes of a record page, the
// lookup and combo pickers of the filter page and of a report's parameter
// panel), and setpage, by which a record page reports the tab the user
// switched to. The list commands answer rows of the list's table, 100 at a
// time, with a "More" row when there may be more.
#include "render/HtmlShow.h"

#include "base/ReplyStatus.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlLookups.h"
#include "db/Fields.h"
#include "model/ComponentCast.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/KxUsers.h"
#include "model/ReportManager.h"
#include "render/GridMessages.h"
#include "render/HighlightWords.h"
#include "render/PostedNumbers.h"
#include "render/RecordMessages.h"
#include "render/RenderMessages.h"
#include "render/RequestLimits.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace {

// The rows of one list page; a full page ends with the "More" row.
constexpr int64_t ListPageRows = 100;

std::string Num(int64_t N) {
  return std::to_string(N);
}

// What one getlist request asks for.
struct TListRequest {
  int64_t Skip = 0;
  int32_t Id = 0;
  std::string Typed;              // the raw search text, for the SQL
  std::vector<std::string> Words; // for the marking
};

// Reads "skip", "id" and "frags"; false after writing the refusal. A
// negative skip is refused as well: it would answer the first page again
// without its header.
bool ReadListRequest(THtmlShow& H, std::string& Reply, const TStringList& Fields, TListRequest& R) {
  const std::string Skip = Fields.Values("skip");
  // Beyond 32 bits the database cannot take the skip at all.
  if (!Skip.empty() && (!ParsePostedNumber(Skip, R.Skip) || R.Skip < 0 || R.Skip > kMaxListSkip)) {
    H.JsonErrorReply(Reply, jeOther, "Invalid skip value");
    return false;
  }
  int64_t Id = 0;
  if (!ParsePostedNumber(Fields.Values("id"), Id) || Id < INT32_MIN || Id > INT32_MAX) {
    H.JsonErrorReply(Reply, jeOther, "Invalid id");
    return false;
  }
  R.Id = int32_t(Id);
  R.Typed = Fields.Values("frags");
  if (Utf8Length(R.Typed) > kMaxSearchTextLength) {
    H.JsonErrorReply(Reply, jeOther,
                     Format(rssearchtexttoolong.Text(), {int64_t(kMaxSearchTextLength)}));
    return false;
  }
  R.Words = SearchWords(R.Typed);
  return true;
}

// A combo box's list is the list of a lookup box with the same source and
// filter: the list SQL is written for lookup boxes.
struct TComboSource {
  TkxLookupComboBox Box;
  explicit TComboSource(const TkxComboBox& Combo) {
    Box.Name = Combo.Name;
    Box.Id = Combo.Id;
    Box.FieldName = Combo.FieldName;
    Box.SourceTId = Combo.SourceTId;
    Box.SourceFId = Combo.SourceFId;
    Box.Filter = Combo.Filter;
  }
};

bool HasSource(const TkxCustomComboBox& Box) {
  return Box.SourceTId > 0 && Box.SourceFId > 0;
}

// A display cell's text and attribute: marked, or a blank in a cell marked
// empty.
void CellText(const std::string& Text, const std::vector<std::string>& Words, bool Mark,
              std::string& Html, std::string& Attr) {
  if (Text.empty()) {
    Html = "&nbsp;";
    Attr = " empty";
    return;
  }
  Html = Mark ? HighlightWords(Text, Words) : StrToHtml(Text);
  Attr.clear();
}

// The row that fetches the next page; Columns 0: a one-column list's,
// without a span.
std::string MoreRow(int Columns) {
  return "<tr><td" + (Columns > 0 ? " colspan=" + Num(Columns) : std::string()) +
         "><input type=button value=\"" + rsmore.Text() + "\"></td></tr>";
}

const char* const HiddenHeader = "<tr style=\"display: none;\"><th></th></tr>";

// Runs a list select and writes one row per record with Row; the "More"
// row after a full page. The dataset is freed on every way out.
template <class TRowFn>
std::string ListRows(TSession& S, const std::string& Sql, int MoreColumns, TRowFn Row) {
  if (Sql.empty()) return {};
  std::unique_ptr<TkxDataSet> Data = S.DBase().OpenDataSet(Sql);
  std::string Html;
  int64_t Count = 0;
  for (; !Data->Eof(); Data->Next()) {
    Html += Row(*Data);
    ++Count;
  }
  if (Count == ListPageRows) Html += MoreRow(MoreColumns);
  return Html;
}

// The list fields of Box that its source form still has, with their
// components: a field removed from the source form since has no column in
// the list select either.
struct TListColumn {
  const TLCbxListField* Field;
  const TkxField* Component;
};

std::vector<TListColumn> ListColumns(const TkxLookupComboBox& Box, const TkxForm& Source) {
  std::vector<TListColumn> Columns;
  for (int I = 0; I < Box.ListFields.Count(); ++I) {
    const TLCbxListField* F = Box.ListFields.Items(I);
    if (const TkxField* C = Source.FindById(F->FieldId)) Columns.push_back({F, C});
  }
  return Columns;
}

std::string LookupListHtml(THtmlShow& H, const TkxLookupComboBox& Box, const TListRequest& R) {
  if (!HasSource(Box)) return {};
  TSession& S = *H.Session;
  const TkxForm* Source = S.GetFormMan().FindForm(Box.SourceTId);
  if (!Source) return {};
  const std::vector<TListColumn> Columns = ListColumns(Box, *Source);
  std::string Html;
  if (R.Skip == 0) {
    int64_t Rest = int64_t(Box.Width()) + Box.ListWidthExtra;
    for (const TListColumn& C : Columns)
      Rest -= C.Field->Width;
    Html += "<colgroup><col width=" + Num(Rest) + ">";
    for (const TListColumn& C : Columns)
      Html += "<col width=" + Num(C.Field->Width) + ">";
    Html += "</colgroup>";
    if (Columns.empty()) {
      Html += HiddenHeader;
    } else {
      const TkxField* Shown = Source->FindById(Box.SourceFId);
      Html += "<tr><th>" + StrToHtml(Shown ? Shown->FieldName : std::string()) + "</th>";
      for (const TListColumn& C : Columns)
        Html += "<th>" + StrToHtml(C.Component->FieldName) + "</th>";
      Html += "</tr>";
    }
    Html += "<tr key=\"\">";
    for (size_t I = 0; I <= Columns.size(); ++I)
      Html += "<td empty>&nbsp;</td>";
    Html += "</tr>";
  }
  const std::string Sql =
      SqlLookupListWithFields(S, *H.RecordSet, Box, R.Typed, ListPageRows, R.Skip);
  return Html + ListRows(S, Sql, int(Columns.size()) + 1, [&](TkxDataSet& D) {
           std::string Text, Attr;
           CellText(D.Fields(1).AsString(), R.Words, true, Text, Attr);
           std::string Row = "<tr key=" + StrToHtml(D.Fields(0).AsString()) + "><td" + Attr + ">" +
                             Text + "</td>";
           for (size_t I = 0; I < Columns.size(); ++I) {
             const int Col = int(I) + 2;
             std::string Cell = Col < D.FieldCount() ? D.Fields(Col).AsString() : std::string();
             CellText(Cell, R.Words, Columns[I].Field->Searchable, Text, Attr);
             Row += "<td>" + Text + "</td>";
           }
           return Row + "</tr>";
         });
}

std::string ComboListHtml(THtmlShow& H, const TkxComboBox& Combo, const TListRequest& R) {
  if (!HasSource(Combo)) return {};
  TSession& S = *H.Session;
  std::string Html;
  if (R.Skip == 0) Html += std::string("<colgroup><col width=100%></colgroup>") + HiddenHeader;
  const TComboSource Source(Combo);
  const std::string Sql = SqlLookupList(S, *H.RecordSet, Source.Box, R.Typed, ListPageRows, R.Skip);
  return Html + ListRows(S, Sql, 0, [&](TkxDataSet& D) {
           std::string Text, Attr;
           CellText(D.Fields(1).AsString(), R.Words, true, Text, Attr);
           return "<tr><td" + Attr + ">" + Text + "</td></tr>";
         });
}

// The picker of a filter or report page: no box condition, one column, an
// empty choice; a tree source shows each record's last path part indented
// by its depth.
std::string FilterListHtml(THtmlShow& H, const TkxLookupComboBox& Box, bool Tree,
                           const TListRequest& R) {
  if (!HasSource(Box)) return {};
  TSession& S = *H.Session;
  std::string Html;
  if (R.Skip == 0)
    Html += std::string("<colgroup><col width=100%></colgroup>") + HiddenHeader +
            "<tr key=\"\"><td empty>&nbsp;</td></tr>";
  const std::string Sql = SqlFilterLookupList(S, Box, R.Typed, ListPageRows, R.Skip);
  return Html + ListRows(S, Sql, 0, [&](TkxDataSet& D) {
           std::string Shown = D.Fields(1).AsString();
           std::string Indent;
           if (Tree) {
             const size_t Last = Shown.rfind('\\');
             if (Last != std::string::npos) {
               size_t Depth = 0;
               for (char C : Shown)
                 Depth += C == '\\';
               Shown.erase(0, Last + 1);
               Indent = " style=\"padding-left: " + Num(int64_t(Depth) * 10) + "px;\"";
             }
           }
           std::string Text, Attr;
           CellText(Shown, R.Words, true, Text, Attr);
           return "<tr key=" + StrToHtml(D.Fields(0).AsString()) + "><td" + Indent + Attr + ">" +
                  Text + "</td></tr>";
         });
}

// The rows of a filter or report page's picker on component C: an object
// field lists what it shows.
std::string PickerListHtml(THtmlShow& H, const TkxComponent* C, const TListRequest& R) {
  const TFormManager& Forms = H.Session->GetFormMan();
  if (const auto* O = ComponentCast<const TkxObjectField>(C))
    C = GetObjectFieldComponent(Forms, *O);
  if (const auto* Box = ComponentCast<const TkxLookupComboBox>(C))
    return FilterListHtml(H, *Box, IsTreeSource(Forms, *Box), R);
  if (const auto* Combo = ComponentCast<const TkxComboBox>(C)) {
    const TComboSource Source(*Combo);
    return FilterListHtml(H, Source.Box, false, R);
  }
  return {};
}

} // namespace

void THtmlShow::GetFieldList(std::string& Reply, const TStringList& Fields) {
  if (!CheckRecordCommand(Reply, nullptr, "R")) return;
  TListRequest R;
  if (!ReadListRequest(*this, Reply, Fields, R)) return;
  RunGuarded(Reply, [&] {
    Reply.clear();
    Code = stJsonOk;
    TkxField* C = RecordSet->OwnForm()->FindById(R.Id);
    if (!C) return;
    // Only a list the page offers: a box the role may not see or change
    // has no list on the page.
    if (!IsShownForRole(*C) || IsReadOnly(*C)) return;
    std::string Html;
    if (auto* Box = ComponentCast<const TkxLookupComboBox>(C)) {
      if (Box->HideList && Box->HideButton) return; // shown read-only
      Html = LookupListHtml(*this, *Box, R);
    } else if (auto* Combo = ComponentCast<const TkxComboBox>(C)) {
      Html = ComboListHtml(*this, *Combo, R);
    }
    Reply = std::move(Html);
  });
}

void THtmlShow::GetFilterList(std::string& Reply, const TStringList& Fields) {
  Code = stJsonError;
  Reply.clear();
  const TkxForm* Form = Session->GetFormMan().FindForm(Session->FilterFormId);
  // The right is the list's: a sub-form's filter belongs to its main form.
  if (!Form || !Session->GetUserMan().CheckFormVisible(Session->RoleId,
                                                       Form->PId > 0 ? Form->PId : Form->Id))
    return JsonErrorReply(Reply, jeOther, rsnosuchform.Text());
  TListRequest R;
  if (!ReadListRequest(*this, Reply, Fields, R)) return;
  RunGuarded(Reply, [&] {
    Reply = PickerListHtml(*this, Form->FindById(R.Id), R);
    Code = stJsonOk;
  });
}

void THtmlShow::GetReportFilterList(std::string& Reply, const TStringList& Fields) {
  Code = stJsonError;
  Reply.clear();
  const TReportData* Report = Session->GetReportMan().FindReport(Session->ReportId);
  if (!Report || !Session->GetUserMan().CheckReportVisible(Session->RoleId, Report->Id))
    return JsonErrorReply(Reply, jeOther, "Report not found.");
  TListRequest R;
  if (!ReadListRequest(*this, Reply, Fields, R)) return;
  RunGuarded(Reply, [&] {
    Reply = PickerListHtml(*this, GetRpFieldComponent(Session->GetFormMan(), *Report, R.Id), R);
    Code = stJsonOk;
  });
}

void THtmlShow::SetPage(std::string& Reply, const TStringList& Fields) {
  Code = stJsonError;
  Reply.clear();
  int64_t Index = 0;
  if (!ParsePostedNumber(Fields.Values("index"), Index))
    return JsonErrorReply(Reply, jeOther, "Invalid index value.");
  if (!CheckRecordCommand(Reply, &Fields, "FRT")) return;
  const std::string Name = Fields.Values("pgid");
  auto* Pages = ComponentCast<TkxPageControl>(RecordSet->OwnForm()->FindControlByName(Name));
  if (!Pages || !IsShownForRole(*Pages))
    return JsonErrorReply(Reply, jeOther, "Component " + StrToHtml(Name) + " not found.");
  // Only a tab the page shows: a sheet the role may not see or that is
  // hidden has no tab to click.
  TkxTabSheet* Sheet =
      Index >= 0 && Index < Pages->PageCount() ? Pages->Pages(int(Index)) : nullptr;
  if (!Sheet || !Sheet->TabVisible() || !IsShownForRole(*Sheet))
    return JsonErrorReply(Reply, jeOther, "Invalid index value.");
  Pages->SetActivePageIndex(int32_t(Index));
  Code = stJsonOk;
}

} // namespace kx
