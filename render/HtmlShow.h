// THtmlShow, the renderer of one request: the dispatcher makes one per
// request, gives it the session (none for the pages outside a session),
// calls one page or command operation, sends its text with Code as the
// HTTP status and frees it. It keeps nothing between requests: what
// outlives a request lives in the session and its record sets.
//
// Every command of a session has its operation here. The frame (this
// file's HtmlShow.cpp) holds the status, the style list, the small pages
// and the shared blocks; NavigationBlocks.cpp the tabs, menus and URLs;
// JsonReplies.cpp the JSON error reply and the failure guard of the JSON
// commands; each group of commands has a file of its own (RecordCommands,
// TableCommands, QueryCommands, ...).
#pragma once

#include "base/StringList.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kx {

class TDataSet;
class TkxComponent;
class TkxControl;
class TkxCustomGrid;
class TkxDBImage;
class TkxFont;
class TkxForm;
class TkxGrid;
class TkxQueryGrid;
class TkxTabSheet;
class TkxWinControl;
class TSession;
class TSessionList;
class TSsRecordSet;

class THtmlShow {
public:
  THtmlShow() = default;
  THtmlShow(const THtmlShow&) = delete;
  THtmlShow& operator=(const THtmlShow&) = delete;

  // Distinct inline style texts of the rendered controls (class "c" +
  // index); an entry whose object is 1 is a whole CSS rule, written as it is.
  TStringList Styles;
  // The reply status (TReplyStatus, or 200, 400, 404, 501).
  int32_t Code = 200;
  TSsRecordSet* RecordSet = nullptr; // not owned
  TSession* Session = nullptr;       // not owned; null outside a session
  // The controls that stop on Tab, in tab order, while a record page is
  // built (empty otherwise); not owned.
  std::vector<TkxControl*> TabStops;
  TkxControl* FocusControl = nullptr; // not owned
  // The server's session list, for the user monitor; not owned.
  TSessionList* Sessions = nullptr;

private:
  // Lower-cased class bodies of Styles to their positions.
  std::unordered_map<std::string, int> FStyleIndex;

public:
  // --- pages outside a record ---

  // The login page (loginuser.html): posts user and pwd to "?login".
  // Notice: a line shown under the welcome (plain text), or none.
  void ShowLoginPage(std::string& Html, const std::string& Notice = {});
  // The login page while the first login of the browser is still running.
  void ShowConnectingPage(std::string& Html, std::string_view UserName);
  // The information page of the server root (index.html).
  void ShowIndexPage(std::string& Html);
  // The error page without a session (error2.html). Title and Text are
  // inserted as they are: callers escape what came from the request.
  void ShowPlainErrorPage(std::string& Html, std::string_view Title, std::string_view Text);
  // The error page of a session (error.html) with its user block, menu and
  // tabs; without a session they stay empty. Title and Text as given.
  void ShowErrorPage(std::string& Html, std::string_view Title, std::string_view Text);
  void ShowFormNotFound(std::string& Html);
  void ShowAccessDenied(std::string& Html);
  // For a form (a report when Report) the session's design left out because
  // its row does not load: the page saying so (Code 500), or the access
  // denied page when the role may not view it; true then. False for any
  // other id: the caller answers as for a form or report that is not there.
  bool ShowDamagedDesign(std::string& Html, bool Report, int32_t Id);
  // The form list page when no form is addressed (form.html).
  void ShowNoFormPage(std::string& Html);
  // A page that loads Url after one second. Url is inserted as given:
  // callers pass text that is safe inside an attribute.
  void ShowRedirect(std::string& Html, std::string_view Url);
  // The page Exit answers (logout.html): it says the session has ended,
  // offers the login at Url and goes there at once. Url as for ShowRedirect.
  void ShowLogoutPage(std::string& Html, std::string_view Url);
  // The refresh page to GetDefaultUrl: a session request without a query.
  void RedirectToDefault(std::string& Html);
  // "?fm=" + the start form of the session's role: the first tab of the
  // role's interface that the role may view (else the last tab, 0 without
  // tabs); without an interface the first top-level form by Index with
  // AutoOpen that the role may view, 0 when none (and without a design).
  std::string GetDefaultUrl() const;

  // --- shared blocks ---

  // The user's name (when the user exists) with the logout link, and the
  // button that closes the sidebar.
  void GetUserBlock(std::string& Html) const;
  // The debug panel with all of the session's debug text, empty while the
  // panel is off; showing it empties the session's pending DebugMsg.
  void GetDebugBlock(std::string& Html);
  // The menu button that pages without a record use as "[buttons]".
  static std::string MenuButton();
  // The start of the toolbar's caption: the page's one heading (level 1),
  // with the id that names what the page scrolls.
  static std::string TitleStart(std::string_view Id = "pagetitle");
  // The print button, opening the menu of the templates (TemplateMenu).
  static std::string PrintButton();
  // The hidden menu of the templates: one entry per name, the template
  // index as its data-index.
  static std::string TemplateMenu(const std::vector<std::string>& Names);
  // The menu's page texts of Templates, each entry shown as Shown gives it;
  // entries that would show alike (one file name in two folders, or with
  // two extensions) show their whole name, folder and extension.
  static std::vector<std::string> TemplateNames(const TStringList& Templates,
                                                std::string (*Shown)(const std::string& Entry));

  // --- navigation (NavigationBlocks.cpp) ---

  // The tab strip; UserMonitor adds the selected user-monitor tab.
  std::string ShowTabs(bool UserMonitor) const;
  // The menu of forms and reports: the interface's menu of the role, or
  // every form and report the role may view.
  std::string ShowSidebar() const;
  // Level 0 "", 1 "?fm=F", 2 "&rec=R" added, 3 "&tbl=T", 4 "&row=W" (the
  // session's addressing fields).
  std::string SessionUrl(int Level) const;
  // "?fm=F&rec=R", with "&tbl=T" when TableId > 0 and then "&row=W" when Row > 0.
  static std::string RecordUrl(int32_t FormId, int64_t RecId, int32_t TableId, int64_t Row);
  // Links to the records last edited in Form, the latest first.
  std::string LastEditedLinks(const TkxForm& Form) const;
  // The date-detail selector of the report page (option Current selected).
  static std::string PeriodSelect(int Current);

  // --- control styles (ControlStyle.cpp) ---

  // "background-color:#RRGGBB;" unless the control has the default colour.
  static std::string BackgroundStyle(const TkxControl& Control);
  // 0 for a control in TabStops (the page's order is the tab order), -1 for
  // one that is not there.
  int TabIndexOf(const TkxControl* Control) const;
  void ClearCss();
  // The class number of a class body: an equal body (letter case aside)
  // already in Styles, else the body appended.
  int StyleClassIndex(const std::string& Body);
  // The class attribute's value: "c"N of the control's font and colour
  // body, "dbimg" for an image field, empty without a body; " err" after
  // it for a field that failed the last validation.
  std::string GetControlClass(const TkxControl& Control);
  // "c"N of a grid's button bar font.
  std::string GetGridButtonsClass(const TkxCustomGrid& Grid);
  // The CSS of Styles: rule entries as they are, bodies as ".cN {body}".
  std::string GetStyleSheet() const;
  // Family, size, colour (none for a top-level font without one; "inherit"
  // for no colour or the parent's), style, weight and decoration.
  static std::string GetFontCss(const TkxFont& Font, const TkxFont* ParentFont, bool IsTop);
  // Absolute position, and size for every class but the label.
  static std::string GetBoundsCss(const TkxControl& Control);
  static std::string GetGridButtonsBoundsCss(const TkxCustomGrid& Grid);
  static std::string GetHiddenCss(const TkxControl& Control);
  // " disabled " when the control or a container up the chain is disabled.
  static std::string GetDisabledAttr(const TkxControl& Control);
  // --- names for screen readers (ControlStyle.cpp) ---
  // " aria-label=" and " alt=" with Text, escaped: the name of an icon
  // button or link, and of a picture ("" for one that only decorates).
  static std::string AriaLabelAttr(std::string_view Text);
  static std::string AltAttr(std::string_view Text);
  // The label the designer placed for a field control: a plain label of
  // the same container that ends left of it on its row, else one right
  // above it; null when there is none.
  static const TkxControl* FindFieldLabel(const TkxControl& Control);
  // A field input's name, need and state: " aria-labelledby=" its label, or
  // " aria-label=" its caption or field name; " aria-required=true" for a
  // required field; " aria-invalid=true" while it failed the last save.
  std::string GetFieldNameAttrs(const TkxControl& Control) const;
  // The name alone, as text: its label's caption, else its caption, else
  // its field name.
  std::string GetFieldNameText(const TkxControl& Control) const;

  // --- what the role and the record allow (shared by the markup and by
  // every command that changes a control) ---

  // The role's control right for this one control.
  bool CheckRoleVisible(const TkxControl& Control) const;
  // The control and every container up to the form are visible for the
  // role (control rights, a tab sheet's role flag): otherwise the page
  // shows a placeholder (or nothing) in its place, and no command or page
  // update may reach it.
  bool IsShownForRole(const TkxControl& Control) const;
  // The grid that shows a sub-form's rows on its main record's page is
  // shown for the role and enabled (or there is none): otherwise no row
  // command and no row page reaches those rows.
  bool AreRowsOpenToRole(const TSsRecordSet& SubForm) const;
  // A calculated control that is not Editable, a record the role may not
  // edit, a control the role may not edit, a read-only counter.
  bool IsReadOnly(const TkxControl& Control) const;
  // Shown, enabled up the chain and not read-only: a field change, upload
  // or clear of this control may be applied.
  bool CanChangeControl(const TkxControl& Control) const;
  // A query grid whose rows may be opened, added and deleted: plain records
  // (simple mode) of one top-level form the role may view. A sub-form's rows
  // live under their main record: a record set of their own would write rows
  // without a parent, and no record page shows one.
  bool IsQueryEditable(const TSsRecordSet& Query) const;
  // " readonly " or " onchange=\"fieldChange(this)\" ".
  std::string GetChangeAttr(const TkxControl& Control) const;
  // " maxlength="N for a field size above 0 on a control that is not read-only.
  std::string GetMaxLengthAttr(const TkxControl& Control) const;

  // --- the control tree (ControlTree.cpp) ---

  // The direct children: shapes, labels and pictures first, then the rest,
  // each in list order.
  std::string RenderControls(const TkxWinControl& Container);
  // One control by its class; the placeholder box for one the role may not see.
  std::string RenderControl(TkxControl& Control);
  static std::string RenderDummy(const TkxControl& Control);
  // The hidden data-state input of a record page; stores a new token in
  // the record set's Fresh (and the session's last token).
  std::string RenderDataState();

  // --- field controls (FieldControls.cpp) ---

  // The value text of a field in the current record, escaped for the page.
  std::string GetFieldValueText(const TkxControl& Control);
  std::string RenderLabel(TkxControl& Control);
  std::string RenderEdit(TkxControl& Control);
  std::string RenderCalcEdit(TkxControl& Control);
  std::string RenderDateEdit(TkxControl& Control);
  std::string RenderTimeEdit(TkxControl& Control);
  std::string RenderMemo(TkxControl& Control);
  std::string RenderCheckBox(TkxControl& Control);
  std::string RenderCounter(TkxControl& Control);
  std::string RenderRecordId(TkxControl& Control);
  std::string RenderObjectField(TkxControl& Control);

  // --- combo and lookup boxes (ComboControls.cpp) ---

  std::string RenderComboBox(TkxControl& Control);
  std::string RenderLookupComboBox(TkxControl& Control);

  // --- containers, buttons and placeholders (ContainerControls.cpp) ---

  std::string RenderGroupBox(TkxControl& Control);
  std::string RenderPageControl(TkxControl& Control);
  std::string RenderTabSheet(TkxTabSheet& Sheet, bool IsActive);
  std::string RenderButton(TkxControl& Control);
  std::string RenderChart(TkxControl& Control);
  std::string RenderPivotGrid(TkxControl& Control);

  // --- image, file and shape controls (ImageControls.cpp) ---

  // The cache file name of an image field's picture of record RecId:
  // form id "-" RecId "-" field id ".png", or "t.png" for its thumbnail.
  static std::string PictureFileName(const TkxDBImage& Control, int64_t RecId, bool Thumb);
  // The thumbnail of DataSet's current row (its record id is the row's first
  // column), written into the session's cache folder: its URL with UrlOnly,
  // else the img element. Empty without thumbnails (ThumbSize 0) or when the
  // row has none; a thumbnail that cannot be written gives an empty URL.
  std::string GetThumbnailHtml(TDataSet& DataSet, const TkxDBImage& Control, bool UrlOnly);
  // An image field's img element (UrlOnly: its URL only): the thumbnail
  // with ShowThumbnail, else the picture scaled to the control's larger side.
  std::string RenderDBImage(TkxControl& Control, bool UrlOnly);
  std::string RenderFile(TkxControl& Control);
  std::string RenderImage(TkxControl& Control);
  std::string RenderShape(TkxControl& Control);

  // --- the form list page (FormListPage.cpp) ---

  // The pager of a list of RecordCount rows, RowsPerPage to a page, on
  // page Page: buttons to the first, previous, next and last page around a
  // window of page numbers; empty for fewer than two pages.
  std::string GetPager(int64_t RecordCount, int64_t Page, int64_t RowsPerPage) const;

  // --- sub-form and query grids (GridControls.cpp) ---

  // A sub-form grid of the current record set's form: its command bar and
  // box with the table, or with InnerOnly only the table (a page update);
  // empty when the sub-form has no record set.
  std::string RenderGrid(const TkxGrid& Grid, bool InnerOnly);
  // Up to 100 rows of the sub-form's saved-rows copy after Skip rows, and
  // the footer row (add and "More"), left open as the table closes it.
  std::string RenderGridRows(TSsRecordSet& SubForm, int64_t Skip);
  // A query grid: the placeholder box for an empty design; an error while
  // writing it shows in its box (nothing with InnerOnly).
  std::string RenderQueryGrid(const TkxQueryGrid& Grid, bool InnerOnly);
  // Up to 100 rows of the query after Skip rows and the footer; the
  // query's row and scroll events are as before afterwards.
  std::string RenderQueryGridRows(TSsRecordSet& Query, int64_t Skip);

  // --- report grid rows (ReportRows.cpp) ---

  // Up to 100 rows of an open report after Skip rows, then a "More" row;
  // after the last row the report's dataset is closed. Empty when closed.
  void ReportRowsHtml(std::string& Html, TSsRecordSet& Report, int64_t Skip);

  // --- debug and compile-error commands ---

  void ShowDebug(std::string& Html);
  void CloseDebug(std::string& Html);
  void ClearDebug(std::string& Html);
  void ShowCompileErrors(std::string& Html);

  // --- JSON replies (JsonReplies.cpp) ---

  // Code := 223 and Reply := the JSON error object of ErrorCode and Msg.
  void JsonErrorReply(std::string& Reply, int ErrorCode, std::string_view Msg);
  // The same with the fixed message of ErrorCode (JsonErrorMessage).
  void JsonErrorReply(std::string& Reply, int ErrorCode);
  // The failure guard of a JSON command: Code := 223, then Work. When Work
  // raises, Reply is the JSON error 99 with the script error text (for a
  // script exception) or the message, HTML-escaped, and the record set
  // Made (when given) is closed. Work sets Code 222 itself on success.
  void RunGuarded(std::string& Reply, const std::function<void()>& Work,
                  TSsRecordSet* Made = nullptr);

  // The checks of a record command (RecordCommands.cpp), in the order of
  // the letters of Checks: F the POST field "fresh" is a decimal number
  // (Fields null: skipped, as T is), R the session holds the addressed
  // record set (it becomes RecordSet), T its token is the posted one, W a
  // sub-form's current row is the addressed one, E the record is being
  // edited. Code := 223 first; the first failing check writes its JSON
  // error into Reply and answers false.
  bool CheckRecordCommand(std::string& Reply, const TStringList* Fields, std::string_view Checks);

  // --- the commands ---

  // Form list (fm, pg) and record page (rec, row).
  void ShowForm(std::string& Html);
  void ShowEditForm(std::string& Html);
  // Record editing.
  void AddFormRecord(std::string& Reply, const TStringList& Fields);
  void ChangeField(std::string& Reply, const TStringList& Fields);
  // DupMode: 0 none, 1 or 2 copy the record for duplication; KeepRecordSet:
  // a top-level record set stays open after saving.
  void PostRecord(std::string& Reply, const TStringList& Fields, int DupMode, bool KeepRecordSet);
  void CancelRecord(std::string& Reply);
  // Fields null: called by other commands, without the token check.
  void DeleteRecord(std::string& Reply, const TStringList* Fields);
  void DeleteFormRecord(std::string& Reply);
  // Sub-form tables.
  void AddTableRow(std::string& Reply, const TStringList& Fields);
  void EditTableRow(std::string& Reply, const TStringList& Fields);
  void DeleteTableRow(std::string& Reply, const TStringList& Fields);
  void ScrollTable(std::string& Reply, const TStringList& Fields);
  void FetchTableRows(std::string& Reply, const TStringList& Fields);
  // Images and files; the uploads get the one uploaded file.
  void UploadImage(std::string& Reply, const TStringList& Fields, std::string_view FileName,
                   std::istream& Content);
  void UploadFile(std::string& Reply, const TStringList& Fields, std::string_view FileName,
                  std::istream& Content);
  void ClearImage(std::string& Reply, const TStringList& Fields);
  void ClearFile(std::string& Reply, const TStringList& Fields);
  void DownloadFile(std::string& Reply, const TStringList& Fields);
  void ShowImage(std::string& Html);
  // Drop-down lists of a record, filter or report page; page switching.
  void GetFieldList(std::string& Reply, const TStringList& Fields);
  void GetFilterList(std::string& Reply, const TStringList& Fields);
  void GetReportFilterList(std::string& Reply, const TStringList& Fields);
  void SetPage(std::string& Reply, const TStringList& Fields);
  // Query grids, lookup records and duplicates (Mode 1 the record, 2 with
  // its sub-form rows).
  void ScrollQuery(std::string& Reply, const TStringList& Fields);
  void DeleteQueryRecord(std::string& Reply, const TStringList& Fields);
  void AddQueryRecord(std::string& Reply, const TStringList& Fields);
  void EditQueryRecord(std::string& Reply, const TStringList& Fields);
  void FetchQueryRows(std::string& Reply, const TStringList& Fields);
  void AddObjectRecord(std::string& Reply, const TStringList& Fields);
  void EditObjectRecord(std::string& Reply, const TStringList& Fields);
  void DuplicateRecord(std::string& Reply, const TStringList& Fields, int Mode);
  // Buttons and message boxes.
  void ClickButton(std::string& Reply, const TStringList& Fields);
  void ClickMessageButton(std::string& Reply, const TStringList& Fields);
  // The user monitor.
  void ShowUserMonitor(std::string& Html);
  // The filter page and its commands; ApplyFilter reads a JSON body.
  void ShowFilterPage(std::string& Html);
  // The value input(s) of a filter condition or report parameter on
  // Component for one stored value text (empty: empty inputs), by class.
  // The inputs are named Label (a report parameter's name), else by the
  // component's field name.
  std::string FilterValueWidget(const TkxComponent& Component, std::string_view Text,
                                std::string_view Label = {});
  void ApplyFilter(std::string& Reply, std::string_view Body);
  void ApplyFilterPreset(std::string& Html);
  void ClearFilters(std::string& Html);
  // The report page and its commands; ExecReport reads a JSON body.
  void ShowReport(std::string& Html);
  void FetchReportRows(std::string& Reply, const TStringList& Fields);
  void ExecReport(std::string& Reply, std::string_view Body);
  void PrintRecord(std::string& Reply, const TStringList& Fields);
  void PrintReport(std::string& Reply);
  void SortQueryGrid(std::string& Reply, const TStringList& Fields);
  void SortReportGrid(std::string& Reply, const TStringList& Fields);
  void SortFormGrid(std::string& Reply, const TStringList& Fields);
};

// The refresh page to Url, byte for byte: the redirect page, the logout page
// and the answer to a path without its trailing slash.
std::string RefreshPageText(std::string_view Url);

} // namespace kx
