#include "script/HttpClientThreads.h"

#include "base/Logger.h"
#include "data/Session.h"
#include "script/HttpClient.h"
#include "script/ScriptErrors.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kx {

namespace {

constexpr size_t RequestThreadStack = 0x400000;

struct TSessionShared;

// Guards the bookkeeping of every session below and the process's count.
// A client's own thread list has its lock; it is taken inside this one,
// never the other way round.
std::mutex GLock;
int GRunning = 0;
std::vector<std::weak_ptr<TSessionShared>> GSessions;

struct TQueuedEvent {
  std::shared_ptr<TRequestThread> Thread;
  bool Failed = false;
  std::string Message;
};

// What a session's request threads and the session share.
struct TSessionShared {
  std::vector<std::shared_ptr<TRequestThread>> Threads; // started, not joined yet
  std::vector<TQueuedEvent> Queue;
  int Running = 0; // transfers not ended
  bool Closed = false;
};

} // namespace

// One multi-threaded request. Made, handed its events and freed on the
// session's side only (script values are not shared between threads); the
// thread itself touches the copy, its own flags and the two lists.
class TRequestThread : public std::enable_shared_from_this<TRequestThread> {
public:
  std::unique_ptr<THttpClient> Copy;
  std::string Method, Url;
  pascal::ScriptEvent OnFinish, OnError;
  std::weak_ptr<TClientThreadList> ClientList;
  std::shared_ptr<TSessionShared> Owner;
  std::atomic<bool> Terminated{false};
  bool Ended = false; // under GLock
  pthread_t Handle{};

  static void* Main(void* Self) {
    static_cast<TRequestThread*>(Self)->Run();
    return nullptr;
  }

private:
  void Run() {
    bool Failed = false;
    std::string Message;
    try {
      Copy->Perform(Method, Url);
    } catch (const std::exception& E) {
      Failed = true;
      Message = E.what();
    } catch (...) {
      Failed = true;
      Message = "Unknown error";
    }
    if (std::shared_ptr<TClientThreadList> L = ClientList.lock()) {
      std::lock_guard G(L->Lock);
      std::erase_if(L->Items, [this](const auto& T) { return T.get() == this; });
    }
    std::lock_guard G(GLock);
    --GRunning;
    --Owner->Running;
    if (!Owner->Closed && !Terminated.load())
      Owner->Queue.push_back({shared_from_this(), Failed, std::move(Message)});
    Ended = true;
  }
};

namespace {

void StopAndJoin(TSessionShared& S) {
  std::vector<std::shared_ptr<TRequestThread>> Threads;
  std::vector<TQueuedEvent> Dropped;
  {
    std::lock_guard G(GLock);
    S.Closed = true;
    Threads.swap(S.Threads);
    Dropped.swap(S.Queue);
    for (const auto& T : Threads)
      TerminateRequestThread(*T);
  }
  for (const auto& T : Threads)
    pthread_join(T->Handle, nullptr);
}

// The session's side: runs the queue, and at the session's end stops what
// still runs.
class TSessionRequests final : public ISessionBackground {
public:
  TSessionRequests() : Shared(std::make_shared<TSessionShared>()) {
    std::lock_guard G(GLock);
    std::erase_if(GSessions, [](const auto& W) { return W.expired(); });
    GSessions.push_back(Shared);
  }
  ~TSessionRequests() override { StopAndJoin(*Shared); }

  void RunQueued() override {
    std::vector<TQueuedEvent> Queue;
    std::vector<std::shared_ptr<TRequestThread>> Ended;
    {
      std::lock_guard G(GLock);
      Queue.swap(Shared->Queue);
      for (auto& T : Shared->Threads)
        if (T->Ended) Ended.push_back(std::move(T));
      std::erase(Shared->Threads, nullptr);
    }
    for (const auto& T : Ended)
      pthread_join(T->Handle, nullptr);
    for (TQueuedEvent& E : Queue) {
      HostObject* Sender = E.Thread->Copy.get();
      try {
        if (!E.Failed)
          E.Thread->OnFinish.Invoke({pascal::EventArg(Sender)});
        else
          E.Thread->OnError.Invoke({pascal::EventArg(Sender), pascal::EventArg(E.Message)});
      } catch (const EScriptRunError& X) {
        WriteLog("HTTP client event: " + GetScriptErrorText(X));
      } catch (const std::exception& X) {
        WriteLog("HTTP client event: " + GetLastScriptErrorText(X).value_or(X.what()));
      }
      // Handles the handler kept of Sender fail from now on.
      E.Thread->Copy.reset();
    }
  }

  std::shared_ptr<TSessionShared> Shared;
};

TSessionRequests& RequestsOf(TSession& Session) {
  if (!Session.Background) Session.Background = std::make_unique<TSessionRequests>();
  auto* R = dynamic_cast<TSessionRequests*>(Session.Background.get());
  if (!R) throw EInvalidOperation("The session's background work is of another kind");
  return *R;
}

} // namespace

void StartRequestThread(THttpClient& Client, TSession& Session, const std::string& Method,
                        const std::string& Url) {
  TSessionRequests& Requests = RequestsOf(Session);
  auto T = std::make_shared<TRequestThread>();
  T->Copy = Client.CopyForThread();
  T->Method = Method;
  T->Url = Url;
  T->OnFinish = Client.OnFinish;
  T->OnError = Client.OnError;
  T->ClientList = Client.Threads();
  T->Owner = Requests.Shared;

  std::lock_guard G(GLock);
  if (Requests.Shared->Running >= MaxSessionRequestThreads || GRunning >= MaxRequestThreads)
    throw EHTTPClient("Too many HTTP requests running");
  // Listed before it starts, so a quick end finds itself in the list.
  TClientThreadList& List = *Client.Threads();
  {
    std::lock_guard L(List.Lock);
    List.Items.push_back(T);
  }
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  pthread_attr_setstacksize(&Attr, RequestThreadStack);
  const int Err = pthread_create(&T->Handle, &Attr, &TRequestThread::Main, T.get());
  pthread_attr_destroy(&Attr);
  if (Err != 0) {
    std::lock_guard L(List.Lock);
    std::erase(List.Items, T);
    throw EHTTPClient("Cannot start a thread for the HTTP request");
  }
  ++GRunning;
  ++Requests.Shared->Running;
  Requests.Shared->Threads.push_back(std::move(T));
}

void TerminateRequestThread(TRequestThread& Thread) {
  Thread.Terminated.store(true);
  if (Thread.Copy) Thread.Copy->Terminate();
}

void StopRequestThreads() {
  std::vector<std::shared_ptr<TSessionShared>> Sessions;
  {
    std::lock_guard G(GLock);
    for (const auto& W : GSessions)
      if (auto S = W.lock()) Sessions.push_back(std::move(S));
  }
  for (const auto& S : Sessions)
    StopAndJoin(*S);
}

} // namespace kx
