// The one check that what a request brings as text is text: the query parts,
// the POST fields (names and values), the names of uploaded files and, for
// the commands that read it as JSON, the body must be UTF-8 without NUL.
// The dispatcher makes it before any command or login runs, so no command
// stores, echoes or logs bytes that are none (Firebird refuses them as a
// malformed string, a browser cannot read a reply holding them, a NUL cuts
// what C code takes of a text).
#pragma once

#include "server/CommandTable.h"

#include <optional>
#include <string>

namespace kx {

class THtmlShow;
class TRequest;
class TResponse;

// The part of a request whose text is refused.
struct TBadText {
  std::string Name;  // the field's name, the query part's name (or its bare word), as sent
  bool Body = false; // the JSON body itself, which has no name
};

// The first part of Req that is not UTF-8 or holds a NUL: query parts in
// their order, then the POST fields, then the uploaded files' names (named
// by their field), then, with JsonBody, the raw body. None when all is text.
std::optional<TBadText> FindBadText(const TRequest& Req, bool JsonBody);

// The refusal's message, naming the part by its first 64 bytes, with what
// cannot be shown of them escaped (EscapedText), so that the message itself
// is whole UTF-8.
std::string BadTextMessage(const TBadText& Bad);

// When Req holds bad text, answers Res for Command instead of running it
// and returns true: a page command gets the error page with status 400,
// any other command the 223 JSON error (code 99) with the message as
// markup, as the record pages show errors. Show's session must be set.
bool RefuseBadText(THtmlShow& Show, const TRequest& Req, TResponse& Res, TCommand Command);

// The same for a login: the 223 JSON error with the message as plain
// text, which the login page shows as it is.
bool RefuseBadLoginText(const TRequest& Req, TResponse& Res);

} // namespace kx
