/*
 * Looks for the first part of a request that is not text and turns it into a refusal. FindBadText
 * returns that part, BadTextMessage words it, and the two Refuse functions fill the reply in the
 * form the caller's client reads. They return true once the reply is filled, and the caller must
 * then stop.
 */
#include "server/RequestText.h"

#include "base/Formats.h"
#include "base/HttpTypes.h"
#include "base/ReplyStatus.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "render/HtmlShow.h"
#include "server/ServerMessages.h"

#include <string_view>

namespace kx {

namespace {

// NUL needs its own test because it is valid UTF-8.
bool IsText(std::string_view S) {
  return S.find('\0') == std::string_view::npos && IsValidUtf8(S);
}

// The commands whose body is their JSON input.
bool ReadsJsonBody(TCommand Command) {
  return Command == TCommand::ApplyFilter || Command == TCommand::ExecReport;
}

void JsonRefusal(TResponse& Res, const std::string& Msg) {
  Res.Body = JsonError(jeOther, Msg);
  Res.Code = stJsonError;
}

} // namespace

std::optional<TBadText> FindBadText(const TRequest& Req, bool JsonBody) {
  // A bare word has no name, so its own text is reported.
  for (const TQueryParam& P : Req.QueryFields)
    if (!IsText(P.Text)) return TBadText{P.Name.empty() ? P.Text : P.Name};
  // The returned name may itself be the bad text; BadTextMessage escapes it.
  for (const auto& [Name, Value] : Req.ContentFields)
    if (!IsText(Name) || !IsText(Value)) return TBadText{Name};
  for (const auto& F : Req.Files)
    if (!IsText(F->FieldName()) || !IsText(F->FileName())) return TBadText{F->FieldName()};
  if (JsonBody && !IsText(Req.Body)) return TBadText{{}, true};
  return std::nullopt;
}

std::string BadTextMessage(const TBadText& Bad) {
  if (Bad.Body) return rsinvalidtextbody.Text();
  // A name of megabytes makes no reply and no log line of megabytes.
  constexpr size_t MaxName = 64;
  // Cut before escaping, so the limit counts bytes as sent and the escaped name may be longer. A
  // plain name of 70 letters shows 64 and "...".
  std::string Name = EscapedText(Utf8TruncateBytes(Bad.Name, MaxName));
  if (Bad.Name.size() > MaxName) Name += "...";
  return Format(rsinvalidtextfield.Text(), {Name});
}

bool RefuseBadText(THtmlShow& Show, const TRequest& Req, TResponse& Res, TCommand Command) {
  const std::optional<TBadText> Bad = FindBadText(Req, ReadsJsonBody(Command));
  if (!Bad) return false;
  // Escaped once here, as both replies below carry the message as markup.
  const std::string Msg = StrToHtml(BadTextMessage(*Bad));
  if (CommandAnswersPage(Command)) {
    Show.ShowErrorPage(Res.Body, rserror.Text(), Msg);
    Res.Code = 400;
  } else {
    JsonRefusal(Res, Msg);
  }
  return true;
}

bool RefuseBadLoginText(const TRequest& Req, TResponse& Res) {
  // No JSON body is checked for a login, only its fields and names.
  const std::optional<TBadText> Bad = FindBadText(Req, false);
  if (!Bad) return false;
  JsonRefusal(Res, BadTextMessage(*Bad));
  return true;
}

} // namespace kx
