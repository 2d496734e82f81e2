// The record page (commands "rec" and "row"): one record of a form, or one
// row of a sub-form, with all its controls, put into edit state when the
// role may edit it. Its record set stays in the session while the page is
// open; the page carries the record set's fresh token, which every later
// command on the record posts back.
#include "base/AppSettings.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/FormLayout.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxUsers.h"
#include "render/FieldInput.h"
#include "render/GridCells.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"
#include "render/PageTemplates.h"
#include "render/RecordMessages.h"
#include "render/RenderMessages.h"

#include <filesystem>

namespace kx {

namespace {

// The error page's text of a failure: a script's error text or the
// message, both of which may quote what a user typed.
std::string FailureText(const std::exception& E, const TSession* Session) {
  return StrToHtml(BrowserErrorText(E, Session), true);
}

// The title line of a record page: the record caption, and for a row of a
// sub-form the name of the main record it belongs to ("Order line of
// Corner Café"), by the main form's list column that names its rows.
std::string RecordTitle(const TFormManager& Forms, TSsRecordSet& RS, const TkxForm& Form,
                        const TkxUserManager& Users, int32_t RoleId) {
  const std::string Caption = Form.GetRecordCaption();
  TSsRecordSet* Main = RS.Parent();
  const TkxForm* MainForm = Main ? Main->OwnForm() : nullptr;
  if (!MainForm || !MainForm->Grid || !Main->Data().Active() || Main->Data().IsEmpty())
    return Caption;
  const std::string Name =
      RowNameText(Forms, ShownColumns(*MainForm->Grid, *MainForm, Users, RoleId), Main->Data());
  return Name.empty() ? Caption : Format(rsrowofrecord.Text(), {Variant(Caption), Variant(Name)});
}

std::string TemplateTitle(const std::string& FileName) {
  return std::filesystem::path(StringReplaceAll(FileName, "\\", "/")).stem().string();
}

} // namespace

void THtmlShow::ShowEditForm(std::string& Html) {
  Html.clear();
  ClearCss();
  const int32_t CurrentId = Session->GetCurrentFormId();
  const TkxForm* Design = Session->GetFormMan().FindForm(CurrentId);
  // A sub-form is reached only through its own main form's record.
  if (!Design || (Session->TableId == 0 && Design->PId > 0) ||
      (Session->TableId != 0 && Design->PId != Session->FormId)) {
    if (!Design && ShowDamagedDesign(Html, false, CurrentId)) return;
    Code = 404;
    ShowFormNotFound(Html);
    return;
  }
  const TkxUserManager& Users = Session->GetUserMan();
  if (!Users.CheckFormVisible(Session->RoleId, CurrentId)) {
    ShowAccessDenied(Html);
    return;
  }
  const bool Simple = Design->ViewType == vtSimpleForm;
  if (Simple && Session->RecId != 1) {
    ShowRedirect(Html, GetFormUrl(*Design));
    return;
  }

  TSsRecordSet* RS = nullptr;
  // Whatever happens from here on: the tab order lived for this page only,
  // and the form's errors were shown in it (or in the error page).
  struct TPageEnd {
    THtmlShow& H;
    TSsRecordSet*& RS;
    ~TPageEnd() {
      H.TabStops.clear();
      if (RS && RS->OwnForm()) RS->OwnForm()->Msgs.Clear();
    }
  } PageEnd{*this, RS};
  try {
    RS = Session->FindRecordSet(Session->FormId, Session->RecId, Session->TableId);
    if (RS && !RS->IsMainForm() && !RS->IsEditing() && !AreRowsOpenToRole(*RS)) {
      ShowAccessDenied(Html);
      return;
    }
    if (RS && !RS->IsMainForm() && Session->Row > 0) {
      if (!RS->IsEditing()) {
        if (!RS->Data().Locate("id", Variant(int64_t(Session->Row)))) {
          Session->TableId = 0;
          Session->Row = 0;
          Session->PageNotice = rssubformrecnotfound.Text();
          ShowRedirect(Html, RecordUrl(Session->FormId, Session->RecId, 0, 0));
          return;
        }
      } else if (RS->GetRecId() != Session->Row) {
        Session->Row = int32_t(RS->GetRecId());
        Session->PageNotice = rseditrecnotfinished.Text();
        ShowRedirect(Html,
                     RecordUrl(Session->FormId, Session->RecId, Session->TableId, Session->Row));
        return;
      }
    }
    if (RS) {
      if (RS->EditStatus() == asOk) RS->Edit();
      RS->RefreshQueries();
    } else if (Session->TableId != 0) {
      Session->TableId = 0;
      Session->Row = 0;
      ShowRedirect(Html, RecordUrl(Session->FormId, Session->RecId, 0, 0));
      return;
    } else {
      RS = &Session->AddRecordSet(*Design);
      if (Simple) {
        RS->OpenRecord(0, true);
        RS->Append();
      } else {
        RS->OpenRecord(Session->RecId, true);
      }
      if (RS->Data().IsEmpty() && !RS->IsEditing()) {
        TSsRecordSet* Gone = RS;
        RS = nullptr;
        Session->FormRecordSets().DeleteRecordSet(Gone);
        Code = 404;
        ShowErrorPage(Html, rsrecordnotfound.Text(), rsrecordnotfoundmsg.Text());
        return;
      }
      RS->OpenChildren();
      if (RS->EditStatus() == asOk) RS->Edit();
    }
    RecordSet = RS;
    TkxForm& Form = *RS->OwnForm();
    RS->RecalcAllLabels();

    if (RS->ActionRunner && !RS->MsgInfo.Pending) {
      RS->GotoUrl.clear();
      std::shared_ptr<IActionRunner> Runner = RS->ActionRunner;
      auto Release = [&] {
        if (RS->ActionRunner == Runner && !Runner->Resuming()) RS->ActionRunner.reset();
      };
      try {
        Variant Result;
        Runner->Run(Result);
      } catch (...) {
        Release();
        throw;
      }
      Release();
      if (!RS->GotoUrl.empty()) {
        ShowRedirect(Html, StrToHtml(RS->GotoUrl));
        return;
      }
    }
    if (Form.OnShowForm) {
      RS->GotoUrl.clear();
      Form.OnShowForm(&Form);
      if (!RS->GotoUrl.empty()) {
        ShowRedirect(Html, StrToHtml(RS->GotoUrl));
        return;
      }
    }
    if (RS->EditStatus() == asOk && !RS->IsEditing()) RS->SetAccessStatus(asCantEdit, asCantDelete);
    RS->ShownState = int32_t(RS->Data().State());
    RS->ShownRecId = RS->Data().IsEmpty() && !RS->IsEditing() ? 0 : RS->GetRecId();
    TabStops = Form.GetTabStopControls();

    const bool CanEdit = RS->EditStatus() == asOk;
    std::string Buttons;
    if (!Simple) {
      if (CanEdit)
        Buttons += "<button type=button id=okbn" + AriaLabelAttr(rssave.Text()) +
                   " onclick=\"okClick()\"><img src=\"/img/ok.svg\" alt=\"\"></button>";
      Buttons += "<button id=cancelbn type=button" +
                 AriaLabelAttr(CanEdit ? rscancel.Text() : rsback.Text()) +
                 " onclick=\"cancelClick()\"><img src=\"/img/";
      Buttons += CanEdit ? "cancel.svg" : "back.svg";
      Buttons += "\" alt=\"\"></button>";
      if (RS->DeleteStatus() == asOk)
        Buttons += "<button type=button id=delbn" + AriaLabelAttr(rsdelete.Text()) +
                   " onclick=\"deleteClick()\"><img src=\"/img/delete.svg\" alt=\"\"></button>";
    }
    if (Form.Templates.Count() > 0) Buttons += PrintButton();
    // Every record page has the menu (reports, Exit), not only a simple form's.
    Buttons += MenuButton();
    if (CanEdit && !Simple && Users.CheckFormAdding(Session->RoleId, CurrentId)) {
      Buttons += "<button type=button id=dupbn" + AriaLabelAttr(rscopy.Text()) + " ";
      if (RS->Forms().Count() > 0) Buttons += "data-haschilds ";
      Buttons += "onclick=\"duplicateClick()\"><img src=\"/img/copy.svg\" alt=\"\"></button>";
    }
    Buttons += TitleStart();
    if (!Simple) {
      Buttons += "<img src=\"/img/";
      switch (RS->Data().State()) {
      case dsInsert:
        Buttons += "newrec";
        break;
      case dsEdit:
        Buttons += "editrec";
        break;
      default:
        Buttons += "viewrec";
      }
      Buttons += ".svg\" alt=\"\">";
    }
    // Scripts set the caption from what users typed (the record's name, say).
    const std::string Caption =
        StrToPageText(RecordTitle(Session->GetFormMan(), *RS, Form, Users, Session->RoleId));
    Buttons += Caption + "</span>";
    if (Form.Templates.Count() > 0) {
      Buttons += TemplateMenu(TemplateNames(Form.Templates, TemplateTitle));
    }

    std::string ErrorText;
    for (int I = 0; I < Form.Msgs.Count(); ++I)
      ErrorText += NewLineToBr(Form.Msgs[I]) + "<br>";
    ErrorText += Session->PageNotice;
    // Read out as it changes: a refused save announces its messages.
    std::string Errors = "<div id=errs class=errs role=alert";
    if (ErrorText.empty()) Errors += " style=\"display:none;\"";
    Errors += ">" + ErrorText + "</div>";

    // One style attribute: a second one would be ignored, and the frame
    // would lose its size.
    std::string Content = "<div class=\"" + GetControlClass(Form) +
                          "\" style=\"position: relative; width: " + std::to_string(Form.Width()) +
                          "px; height: " + std::to_string(Form.Height()) + "px; \">";
    FocusControl = GetFirstFocusControl(Form);
    Content += RenderDataState();
    Content += RenderControls(Form);
    Content += "</div>";
    if (RS->MsgInfo.Pending)
      Content +=
          "<script id=\"$msginfo\" type=\"application/json\">" + RS->MsgToJson() + "</script>";

    std::string User, Debug;
    GetUserBlock(User);
    const std::string Sidebar = ShowSidebar(), Tabs = ShowTabs(false);
    GetDebugBlock(Debug);
    Html = FillTemplate("editform.html", {{"[lng]", AppSettings().Language},
                                          {"[css]", GetStyleSheet()},
                                          {"[javascript]", FormatSettingsScript()},
                                          {"[title]", Caption},
                                          {"[user]", User},
                                          {"[sidebar]", Sidebar},
                                          {"[tabs]", Tabs},
                                          {"[buttons]", Buttons},
                                          {"[errors]", Errors},
                                          {"[content]", Content},
                                          {"[debug]", Debug}});
    Session->PageNotice.clear();
  } catch (const std::exception& E) {
    Code = 99;
    ShowErrorPage(Html, rsrecpageerror.Text(), FailureText(E, Session));
  }
}

} // namespace kx
