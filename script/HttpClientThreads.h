// Multi-threaded requests of the scripts' HTTP client. Each request runs on
// a thread of its own (4 MiB stack) on a private copy of the client, made
// when the request starts. Script code never runs on those threads: the
// copy calls none of the transfer events, and OnFinish or OnError is queued
// on the session of the runner that set them (else of the runner that
// started the request), with the copy as Sender (freed after the call). The
// session's next request runs the queue while it holds the session's lock,
// before its command; a handler whose runner is gone is skipped, and the
// queue goes with the session.
//
// A thread leaves its client's list as soon as its transfer ends, so
// ConnectionCount falls without waiting for the next request. At most
// MaxSessionRequestThreads run per session and MaxRequestThreads in the
// process; beyond, the call fails with "Too many HTTP requests running".
// The end of a session, and the stop of the server, stop and join them.
#pragma once

#include <string>

namespace kx {

class THttpClient;
class TRequestThread;
class TSession;

inline constexpr int MaxSessionRequestThreads = 16;
inline constexpr int MaxRequestThreads = 256;

// Starts Method Url of Client on a new thread for Session.
void StartRequestThread(THttpClient& Client, TSession& Session, const std::string& Method,
                        const std::string& Url);
// Stops the thread's transfer; its events are dropped. On the session's
// side only: the client's Terminate, the session's end, the server's stop.
void TerminateRequestThread(TRequestThread& Thread);
// Every request thread of the process stopped and joined, their events
// dropped (the server stops; no request runs any more).
void StopRequestThreads();

} // namespace kx
