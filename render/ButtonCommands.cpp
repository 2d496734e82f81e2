// The buttons of a record page and the message boxes their work shows. A
// click runs the button's action list or its script handler; an answer to a
// box goes to the stopped list (as its result) or to the handler the script
// gave with the box, and then the stopped list goes on after the line that
// showed the box.
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/ReplyStatus.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/ComponentCast.h"
#include "model/FormLayout.h"
#include "model/KxControls.h"
#include "model/KxForm.h"
#include "model/RecordSetPort.h"
#include "render/HtmlShow.h"
#include "render/PageUpdate.h"

#include <memory>
#include <string>
#include <string_view>

namespace kx {

KX_RESOURCESTRING(rsbuttonnotfound, "Button not found.");

namespace {

// The answer words of a box (the names its "buttons" carry), the button a
// script's handler gets and the number an action list reads as its result.
struct TAnswer {
  std::string_view Name;
  TMsgDlgBtn Button;
  int32_t ModalResult;
};

constexpr TAnswer Answers[] = {
    {"ok", mbOK, 1},           {"cancel", mbCancel, 2},
    {"abort", mbAbort, 3},     {"retry", mbRetry, 4},
    {"ignore", mbIgnore, 5},   {"yes", mbYes, 6},
    {"no", mbNo, 7},           {"all", mbAll, 8},
    {"noToAll", mbNoToAll, 9}, {"yesToAll", mbYesToAll, 10},
    {"close", mbClose, 11},    {"help", mbHelp, 0},
};

// Exact names: the browser sends back the words the server wrote.
const TAnswer* FindAnswer(std::string_view Name) {
  for (const TAnswer& A : Answers)
    if (A.Name == Name) return &A;
  return nullptr;
}

int32_t ModalResultByName(std::string_view Name) {
  const TAnswer* A = FindAnswer(Name);
  return A ? A->ModalResult : 0;
}

TMsgDlgBtn MsgButtonByName(std::string_view Name) {
  const TAnswer* A = FindAnswer(Name);
  if (!A) throw Exception("Unknown BnType");
  return A->Button;
}

// The button and every container up to the form are visible: a button on a
// hidden group box or tab sheet is not on the page either.
bool IsVisibleUpToForm(const TkxControl& Control) {
  for (const TkxControl* C = &Control; C && !ComponentCast<const TkxForm>(C); C = C->Parent())
    if (!C->Visible()) return false;
  return true;
}

// Empties what the last command collected for its reply (values, labels,
// grids, a printed document, errors), so that this reply does not offer it
// again, while the stopped list and its box stay: they are this command's
// business.
void ClearReplyChanges(TSsRecordSet& RS) {
  std::shared_ptr<IActionRunner> Kept = RS.ActionRunner;
  TMsgInfo Box = RS.MsgInfo;
  RS.ClearChanges();
  RS.ActionRunner = std::move(Kept);
  RS.MsgInfo = std::move(Box);
}

} // namespace

void THtmlShow::ClickButton(std::string& Reply, const TStringList& Fields) {
  if (!CheckRecordCommand(Reply, &Fields, "FRT")) return;
  TkxForm& Form = *RecordSet->OwnForm();
  auto* Button = ComponentCast<TkxButton>(Form.FindControlByName(Fields.Values("bn")));
  // The page offers no button the role may not see, nor a hidden or
  // disabled one: a crafted request must not run what the page withholds.
  if (!Button || !IsShownForRole(*Button) || !IsVisibleUpToForm(*Button) ||
      !IsControlEnabled(*Button)) {
    JsonErrorReply(Reply, jeOther, rsbuttonnotfound.Text());
    return;
  }
  RunGuarded(Reply, [&] {
    RecordSet->ClearChanges();
    Button->Click();
    BuildFormReply(*this, Reply, false);
    Code = stJsonOk;
  });
}

void THtmlShow::ClickMessageButton(std::string& Reply, const TStringList& Fields) {
  if (!CheckRecordCommand(Reply, &Fields, "FRT")) return;
  // Our own reference: a handler or a resumed action may click a button,
  // which drops the record set's runner while this one is still running.
  std::shared_ptr<IActionRunner> Runner;
  RunGuarded(Reply, [&] {
    TSsRecordSet& RS = *RecordSet;
    ClearReplyChanges(RS);
    // Only a box that waits takes an answer: the same answer posted twice
    // (a double click, a resent request) must not run the list or the
    // handler a second time.
    if (RS.MsgInfo.Pending) {
      RS.MsgInfo.Pending = false;
      Runner = RS.ActionRunner;
      const std::string Bn = Fields.Values("bn");
      const std::string Answer = Bn.size() >= 2 ? Bn.substr(0, Bn.size() - 2) : std::string();
      TkxForm& Form = *RS.OwnForm();
      if (RS.MsgInfo.FromAction) {
        Form.ActionResult = Variant(ModalResultByName(Answer));
      } else if (Form.OnMsgButtonClick) {
        // A copy: the handler may show the next box with a handler of its
        // own, which replaces the one running now.
        TMsgButtonClickEvent Handler = Form.OnMsgButtonClick;
        Handler(&Form, MsgButtonByName(Answer));
      }
      if (Runner) {
        Variant Result;
        Runner->Run(Result);
      }
    }
    BuildFormReply(*this, Reply, false);
    Code = stJsonOk;
  });
  // A list that ran to its end (or failed) is done. One that stopped again
  // showed what now waits for the browser, so it is the one kept, also when
  // a handler's click dropped it meanwhile. The page update may have closed
  // the record set.
  if (!Runner || !RecordSet) return;
  if (Runner->Resuming())
    RecordSet->ActionRunner = Runner;
  else if (RecordSet->ActionRunner == Runner)
    RecordSet->ActionRunner.reset();
}

} // namespace kx
