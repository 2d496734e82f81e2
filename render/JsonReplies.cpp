#include "render/JsonReplies.h"

#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/PublicErrors.h"
#include "base/ReplyStatus.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbError.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"
#include "render/RenderMessages.h"

#include <new>

namespace kx {

const TResourceString* JsonErrorMessage(int ErrorCode) {
  switch (ErrorCode) {
  case jeRecordSetGone:
    return &rsnolinkform;
  case jeRecordInUse:
    return &rsrecordused;
  case jeDeleteRestricted:
    return &rsdeletereclimited;
  case jeAnotherRowEditing:
    return &rsrecordnotactive;
  case jeRecordNotEditing:
    return &rscannotchangerec;
  case jeStalePage:
    return &rsinvalidfreshvaluemsg;
  default:
    return nullptr;
  }
}

std::string BrowserErrorText(const std::exception& E, const TSession* Session) {
  // The request's handler answers it (503 and a sentence), whatever command
  // or page met it.
  if (IsOutOfMemory(E)) throw std::bad_alloc();
  if (std::optional<std::string> Script = ScriptErrorText(E)) return *Script;
  if (const std::string Named = NamedSourceOf(E);
      !Named.empty() && Session && Session->MetaData()) {
    // The design's own text, but it would tell a user of a form the role
    // keeps from them.
    const TkxForm* Form = Session->GetFormMan().FindFormByName(Named);
    if (Form && !Session->GetUserMan().CheckFormVisible(Session->RoleId, Form->Id))
      return LogPrivateError(E);
  }
  return PublicErrorText(E);
}

void THtmlShow::JsonErrorReply(std::string& Reply, int ErrorCode, std::string_view Msg) {
  Code = stJsonError;
  Reply = JsonError(ErrorCode, Msg);
}

void THtmlShow::JsonErrorReply(std::string& Reply, int ErrorCode) {
  const TResourceString* Msg = JsonErrorMessage(ErrorCode);
  JsonErrorReply(Reply, ErrorCode, Msg ? std::string_view(Msg->Text()) : std::string_view());
}

void THtmlShow::RunGuarded(std::string& Reply, const std::function<void()>& Work,
                           TSsRecordSet* Made) {
  Code = stJsonError;
  try {
    Work();
  } catch (const std::exception& E) {
    if (Made && Session) {
      if (RecordSet == Made) RecordSet = nullptr;
      if (!Session->FormRecordSets().Delete(Made)) Session->ReportRecordSets().Delete(Made);
    }
    // The page shows the text as HTML, and both kinds of text may quote
    // what a user typed.
    JsonErrorReply(Reply, jeOther, StrToHtml(BrowserErrorText(E, Session), true));
  }
}

} // namespace kx
