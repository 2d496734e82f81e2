#include "render/JsonReplies.h"

#include "base/Formats.h"
#include "base/ReplyStatus.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "render/HtmlShow.h"
#include "render/RenderMessages.h"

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
    // The page shows the text as HTML, and both kinds of text may quote
    // what a user typed.
    std::optional<std::string> Script = ScriptErrorText(E);
    JsonErrorReply(Reply, jeOther, StrToHtml(Script ? *Script : std::string(E.what()), true));
    if (Made && Session) {
      if (RecordSet == Made) RecordSet = nullptr;
      if (!Session->FormRecordSets().Delete(Made)) Session->ReportRecordSets().Delete(Made);
    }
  }
}

} // namespace kx
