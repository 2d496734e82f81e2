// The sockets a thread of this process is blocked on, read from the
// system's account of the thread's system call (/proc/self/task/<tid>/
// syscall): the way to wake a thread that the Firebird client keeps in
// connect() or poll() for a server that does not answer. The client offers
// no means for a call that has no attachment yet (an attach), its abort of
// an attachment closes the descriptor under the thread using it, and a
// blocked call cannot be woken from outside but by its socket: a signal's
// interrupted call is started again, and closing the descriptor would leave
// the client with a number the process may give to another file, while a
// shutdown wakes every wait on the socket and leaves the descriptor the
// client's. Linux only.
#pragma once

#include <sys/types.h>

#include <vector>

namespace kx {

// The calling thread's id as the system numbers it (gettid), asked once
// per thread.
pid_t ThisThreadId();

// The TCP sockets thread Tid of this process waits on now: the descriptor
// of a blocked connect, receive or send, or those a poll watches. None when
// the thread runs, or waits in any other call.
std::vector<int> WaitedSockets(pid_t Tid);

// Shuts down, both ways, the TCP sockets Tid waits on, only while the
// thread still waits in the same call; how many it shut.
int ShutDownWaitedSockets(pid_t Tid);

} // namespace kx
