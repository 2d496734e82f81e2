// The road of a session command from its word to its renderer operation:
// which operation a command reaches, with the POST fields, the JSON body or
// the one uploaded file it reads, and which status its reply is sent with.
#pragma once

#include "server/CommandTable.h"

namespace kx {

class THtmlShow;
class TRequest;
class TResponse;

// Runs Command (any but Unknown and Logout, which the dispatcher answers
// itself) on Show, whose Session is set and locked, and writes the reply:
// the operation's text with Show.Code as the status (the picture view
// always 200). Commands that need an addressing field or exactly one
// uploaded file and lack it answer an empty 200 reply without running.
// Errors of the operation pass to the caller.
void RouteCommand(THtmlShow& Show, TCommand Command, TRequest& Req, TResponse& Res);

} // namespace kx
