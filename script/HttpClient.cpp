#include "script/HttpClient.h"

#include "base/AppSettings.h"
#include "base/Utf8.h"
#include "script/HttpClientThreads.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

namespace kx {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for the sockets lasts at most, so Terminate from
// another thread and the idle time-out are seen promptly.
constexpr int PollSliceMs = 50;

// Counts the stops of the server: a transfer that sees it change ends as
// terminated (StopHttpTransfers).
std::atomic<uint64_t> GStops{0};

void InitCurlOnce() {
  static std::once_flag Once;
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A URL handle of libcurl's parser, freed with the object.
class TUrlHandle {
public:
  TUrlHandle() : FH(curl_url()) {
    if (!FH) throw EOutOfMemory("Out of memory");
  }
  ~TUrlHandle() { curl_url_cleanup(FH); }
  TUrlHandle(const TUrlHandle&) = delete;
  TUrlHandle& operator=(const TUrlHandle&) = delete;
  // Sets the URL, or resolves a relative one against the URL already set.
  bool Set(const std::string& Url) {
    return curl_url_set(FH, CURLUPART_URL, Url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  }
  void Clear(CURLUPart Part) { curl_url_set(FH, Part, nullptr, 0); }
  std::string Get(CURLUPart Part, unsigned Flags = 0) const {
    char* Text = nullptr;
    if (curl_url_get(FH, Part, &Text, Flags) != CURLUE_OK) return {};
    std::string R = Text;
    curl_free(Text);
    return R;
  }

private:
  CURLU* FH;
};

// Cuts "user:password@" out of a URL libcurl cannot parse. Such a URL has
// no reliable structure: a password may hold the "/", "?" or "#" that would
// end the authority, and the "//" may be missing. So everything up to the
// last "@" goes (after the "//" when there is one before it); a path's "@"
// cut with it costs only some of the text shown.
std::string CutUserInfo(const std::string& Url) {
  const size_t At = Url.rfind('@');
  if (At == std::string::npos) return Url;
  const size_t Slashes = Url.find("//");
  const size_t Start = Slashes != std::string::npos && Slashes < At ? Slashes + 2 : 0;
  return Url.substr(0, Start) + Url.substr(At + 1);
}

// The URL checked (parsable, http or https) and its origin, "scheme://host:port"
// in lower case with the scheme's port when none is given: what decides
// whether credentials may go along.
std::string CheckedOrigin(const std::string& Url) {
  TUrlHandle U;
  if (!U.Set(Url)) throw EHTTPClient("Invalid URL: " + CutUserInfo(Url));
  const std::string Scheme = AsciiLowerCase(U.Get(CURLUPART_SCHEME));
  if (Scheme != "http" && Scheme != "https")
    throw EHTTPClient("Only http and https URLs are allowed: " + UrlForDisplay(Url));
  return Scheme + "://" + AsciiLowerCase(U.Get(CURLUPART_HOST)) + ":" +
         U.Get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// An HTTP method is a token: no blank, no control character, no separator.
void CheckMethod(const std::string& Method) {
  static const std::string_view Separators = "()<>@,;:\\\"/[]?={} \t";
  bool Ok = !Method.empty();
  for (unsigned char Ch : Method)
    if (Ch <= 32 || Ch >= 127 || Separators.find(char(Ch)) != std::string_view::npos) Ok = false;
  if (!Ok) throw EHTTPClient("Invalid HTTP method: " + Method);
}

bool IsRedirect(long Code) {
  return Code == 301 || Code == 302 || Code == 303 || Code == 307 || Code == 308;
}

// "Name: Value" split at the first colon, both trimmed.
bool SplitHeader(std::string_view Line, std::string& Name, std::string& Value) {
  const size_t Colon = Line.find(':');
  if (Colon == std::string_view::npos) return false;
  Name = std::string(Trim(Line.substr(0, Colon)));
  Value = std::string(Trim(Line.substr(Colon + 1)));
  return !Name.empty();
}

// A list of header lines for libcurl, freed with the object.
class THeaderList {
public:
  THeaderList() = default;
  ~THeaderList() { curl_slist_free_all(FList); }
  THeaderList(const THeaderList&) = delete;
  THeaderList& operator=(const THeaderList&) = delete;
  void Add(const std::string& Line) {
    curl_slist* L = curl_slist_append(FList, Line.c_str());
    if (!L) throw EOutOfMemory("Out of memory");
    FList = L;
  }
  curl_slist* Get() const { return FList; }

private:
  curl_slist* FList = nullptr;
};

template <class V>
void SetOpt(CURL* E, CURLoption O, V Value) {
  // Every option set here exists in the libcurl the build links; a failure
  // means that library lacks a protocol or feature the request needs.
  if (curl_easy_setopt(E, O, Value) != CURLE_OK)
    throw EHTTPClient("The HTTP library does not support an option this request needs");
}

} // namespace

void StopHttpTransfers() {
  GStops.fetch_add(1);
}

std::string UrlForDisplay(const std::string& Url) {
  TUrlHandle U;
  if (!U.Set(Url)) return CutUserInfo(Url);
  U.Clear(CURLUPART_USER);
  U.Clear(CURLUPART_PASSWORD);
  U.Clear(CURLUPART_OPTIONS);
  std::string R = U.Get(CURLUPART_URL);
  return R.empty() ? CutUserInfo(Url) : R;
}

// One hop of a request as libcurl's callbacks see it. The callbacks record
// the headers and write the body to the response stream; no event runs
// inside libcurl, and no exception crosses it.
struct THttpClient::TTransfer {
  THttpClient* Client = nullptr;
  uint64_t Stops = 0; // GStops when the request began
  std::string Method, Url;
  const std::string* Body = nullptr; // null: none
  bool SendCredentials = true;
  pascal::HostPtr<TStream> Out;
  std::exception_ptr Error; // of a callback
  char ErrorText[CURL_ERROR_SIZE] = {};
  // Response headers as they arrive; applied to the client between calls.
  std::vector<std::string> Pending;
  bool HeadersComplete = false, HeadersApplied = false;
  // OnHeaders sees the headers before any body byte: the first one waits.
  bool PauseForHeaders = false, Paused = false;
  std::string StatusLine;
  int64_t BodyBytes = 0, BodyFired = 0;
  int64_t HeaderBytes = 0;

  static size_t OnBody(char* Data, size_t Size, size_t N, void* User) {
    auto& T = *static_cast<TTransfer*>(User);
    const size_t Len = Size * N;
    if (T.PauseForHeaders && !T.HeadersApplied) {
      T.Paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    try {
      TStream* S = T.Out.get();
      if (!S) throw EHTTPClient("The response stream was freed during the request");
      S->WriteBuffer(Data, int64_t(Len));
      T.BodyBytes += int64_t(Len);
      return Len;
    } catch (...) {
      T.Error = std::current_exception();
      return 0; // libcurl ends the transfer with a write error
    }
  }
  static size_t OnHeader(char* Data, size_t Size, size_t N, void* User) {
    auto& T = *static_cast<TTransfer*>(User);
    const size_t Len = Size * N;
    T.HeaderBytes += int64_t(Len);
    try {
      std::string_view Line(Data, Len);
      while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r'))
        Line.remove_suffix(1);
      if (Line.starts_with("HTTP/")) {
        // A new response (after an interim 1xx one): its headers only.
        T.StatusLine = std::string(Line);
        T.Pending.clear();
        T.HeadersComplete = false;
        T.HeadersApplied = false;
      } else if (Line.empty()) {
        T.HeadersComplete = true;
      } else {
        T.Pending.emplace_back(Line);
      }
      return Len;
    } catch (...) {
      T.Error = std::current_exception();
      return 0;
    }
  }
};

THttpClient::THttpClient() : FThreads(std::make_shared<TClientThreadList>()) {
  InitCurlOnce();
  FCurl = curl_easy_init();
  FMulti = curl_multi_init();
  if (!FCurl || !FMulti) {
    curl_easy_cleanup(FCurl);
    curl_multi_cleanup(FMulti);
    throw EOutOfMemory("Out of memory");
  }
  RequestHeaders.SetNameValueSeparator(':');
  ResponseHeaders.SetNameValueSeparator(':');
}

THttpClient::~THttpClient() {
  Terminate();
  curl_multi_cleanup(static_cast<CURLM*>(FMulti));
  curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

TStream* THttpClient::RequestBody() const {
  return FRequestBody.get();
}

void THttpClient::SetRequestBody(TStream* Body) {
  FRequestBody = Body;
}

void THttpClient::SetOwnedBody(std::unique_ptr<TStream> Body) {
  FRequestBody = Body.get();
  FOwnedBody = std::move(Body);
}

void THttpClient::FreeOwnedBody() {
  if (FOwnedBody && FRequestBody.get() == FOwnedBody.get()) FRequestBody = nullptr;
  FOwnedBody.reset();
}

TStream* THttpClient::ContentStream() const {
  if (TStream* S = FContentStream.get()) return S;
  return const_cast<TStringStream*>(&FBuffer);
}

void THttpClient::SetContentStream(TStream* S) {
  FContentStream = S;
}

std::string THttpClient::Content() {
  if (TStream* S = FContentStream.get()) {
    S->SetPosition(0);
    return S->ReadRest();
  }
  return FBuffer.DataString();
}

int THttpClient::IndexOfHeader(const std::string& Name) const {
  std::string N, V;
  for (int I = 0; I < RequestHeaders.Count(); ++I)
    if (SplitHeader(RequestHeaders[I], N, V) && SameText(N, Name)) return I;
  return -1;
}

void THttpClient::AddHeader(const std::string& Name, const std::string& Value) {
  const std::string Line = Name + ": " + Value;
  const int I = IndexOfHeader(Name);
  if (I >= 0)
    RequestHeaders.SetStrings(I, Line);
  else
    RequestHeaders.Add(Line);
}

std::string THttpClient::GetHeader(const std::string& Name) const {
  const int I = IndexOfHeader(Name);
  if (I < 0) return {};
  std::string N, V;
  SplitHeader(RequestHeaders[I], N, V);
  return V;
}

int THttpClient::ConnectionCount() const {
  std::lock_guard L(FThreads->Lock);
  return int(FThreads->Items.size());
}

void THttpClient::Terminate() {
  FTerminated.store(true);
  std::vector<std::shared_ptr<TRequestThread>> Detached;
  {
    // Marked under the lock: a thread whose transfer ends meanwhile either
    // left the list before (its event stays) or finds itself terminated
    // once it has the lock, never an event queued after Terminate.
    std::lock_guard L(FThreads->Lock);
    for (const auto& T : FThreads->Items)
      TerminateRequestThread(*T);
    Detached.swap(FThreads->Items);
  }
}

std::unique_ptr<THttpClient> THttpClient::CopyForThread() {
  auto C = std::make_unique<THttpClient>();
  C->FIsCopy = true;
  C->IOTimeout = IOTimeout;
  C->RequestHeaders.Assign(RequestHeaders);
  if (TStream* Body = RequestBody()) {
    auto Copy = std::make_unique<TMemoryStream>();
    Body->SetPosition(0);
    Copy->LoadFromStream(*Body);
    Copy->SetPosition(0);
    C->SetOwnedBody(std::move(Copy));
  }
  C->HTTPversion = HTTPversion;
  C->Cookies.Assign(Cookies);
  C->AllowRedirect = AllowRedirect;
  C->MaxRedirects = MaxRedirects;
  C->UserName = UserName;
  C->Password = Password;
  C->Proxy.Host = Proxy.Host;
  C->Proxy.Port = Proxy.Port;
  C->Proxy.UserName = Proxy.UserName;
  C->Proxy.Password = Proxy.Password;
  return C;
}

void THttpClient::ResetResponse() {
  ResponseHeaders.Clear();
  ResponseStatusCode = 0;
  ResponseStatusText.clear();
  ServerHTTPVersion.clear();
  FConnected = false;
}

void THttpClient::Perform(const std::string& Method, const std::string& Url) {
  if (FBusy) throw EHTTPClient("The HTTP client is already running a request");
  CheckMethod(Method);
  const std::string Origin = CheckedOrigin(Url);
  FBusy = true;
  struct TNotBusy {
    bool& B;
    ~TNotBusy() { B = false; }
  } NotBusy{FBusy};
  if (!FIsCopy) FTerminated.store(false);
  const uint64_t Stops = GStops.load();

  std::string Body;
  bool HasBody = false;
  if (TStream* S = RequestBody()) {
    S->SetPosition(0);
    Body = S->ReadRest();
    HasBody = true;
  }
  std::string Current = Url, CurrentOrigin = Origin, Verb = Method;
  int Redirects = 0;
  for (;;) {
    TTransfer T;
    T.Client = this;
    T.Stops = Stops;
    T.Method = Verb;
    T.Url = Current;
    T.Body = HasBody ? &Body : nullptr;
    T.SendCredentials = CurrentOrigin == Origin;
    PerformOne(T);

    if (IsRedirect(ResponseStatusCode) && AllowRedirect) {
      std::string Location;
      std::string N, V;
      for (const auto& Line : ResponseHeaders)
        if (SplitHeader(Line.Str, N, V) && SameText(N, "Location")) Location = V;
      if (Location.empty()) return; // nowhere to go: the 3xx is the answer
      if (++Redirects > MaxRedirects)
        throw EHTTPClient("Maximum allowed redirects reached: " + std::to_string(MaxRedirects));
      TUrlHandle U;
      if (!U.Set(Current) || !U.Set(Location))
        throw EHTTPClient("Invalid redirect location: " + CutUserInfo(Location));
      std::string Dest = U.Get(CURLUPART_URL);
      if (OnRedirect.Assigned()) {
        std::vector<pascal::EventArg> Args{pascal::EventArg(static_cast<HostObject*>(this)),
                                           pascal::EventArg(Current), pascal::EventArg(Dest)};
        OnRedirect.Invoke(Args);
        Dest = Args[2].V.AsString();
      }
      CurrentOrigin = CheckedOrigin(Dest);
      // What browsers do: a 303 always, a 301 or 302 of a POST, goes on as
      // a GET without the body.
      if (ResponseStatusCode == 303 ||
          ((ResponseStatusCode == 301 || ResponseStatusCode == 302) && Verb == "POST")) {
        if (Verb != "HEAD") Verb = "GET";
        HasBody = false;
      }
      Current = Dest;
      continue;
    }
    if (ResponseStatusCode == 401 && OnPassword.Assigned()) {
      std::vector<pascal::EventArg> Args{pascal::EventArg(static_cast<HostObject*>(this)),
                                         pascal::EventArg(false)};
      OnPassword.Invoke(Args);
      if (Args[1].V.AsBoolean()) continue;
    }
    return;
  }
}

void THttpClient::ApplyHeaders(TTransfer& T) {
  if (!T.HeadersComplete || T.HeadersApplied) return;
  // "HTTP/1.1 200 OK": the version after the slash, the text after the code.
  std::string_view L = T.StatusLine;
  const size_t Blank = L.find(' ');
  // An interim answer (100 Continue, 103 Early Hints): the real one follows.
  if (Blank != std::string_view::npos && Blank + 1 < L.size() && L[Blank + 1] == '1') return;
  T.HeadersApplied = true;
  ServerHTTPVersion =
      std::string(L.substr(5, Blank == std::string_view::npos ? L.npos : Blank - 5));
  const size_t Text = Blank == std::string_view::npos ? L.npos : L.find(' ', Blank + 1);
  ResponseStatusText =
      Text == std::string_view::npos ? std::string() : std::string(L.substr(Text + 1));
  long Code = 0;
  curl_easy_getinfo(static_cast<CURL*>(FCurl), CURLINFO_RESPONSE_CODE, &Code);
  ResponseStatusCode = int(Code);
  ResponseHeaders.BeginUpdate();
  ResponseHeaders.Clear();
  for (const std::string& H : T.Pending)
    ResponseHeaders.Add(H);
  ResponseHeaders.EndUpdate();
  // Cookies the server set go back with the next requests (name=value).
  // They go only to the request's own origin: one set by another origin a
  // redirect reached would be sent there, in place of the origin's own.
  std::string N, V;
  for (const std::string& H : T.Pending) {
    if (!T.SendCredentials) break;
    if (!SplitHeader(H, N, V) || !SameText(N, "Set-Cookie")) continue;
    const std::string Pair(Trim(std::string_view(V).substr(0, V.find(';'))));
    const size_t Eq = Pair.find('=');
    if (Eq == std::string::npos || Eq == 0) continue;
    Cookies.SetValues(Pair.substr(0, Eq), Pair.substr(Eq + 1));
  }
  if (OnHeaders.Assigned()) OnHeaders.Invoke({pascal::EventArg(static_cast<HostObject*>(this))});
}

void THttpClient::FireDataEvent(TTransfer& T) {
  if (T.BodyBytes == T.BodyFired || !OnDataReceived.Assigned()) return;
  T.BodyFired = T.BodyBytes;
  curl_off_t Length = -1;
  curl_easy_getinfo(static_cast<CURL*>(FCurl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
  OnDataReceived.Invoke({pascal::EventArg(static_cast<HostObject*>(this)),
                         pascal::EventArg(int64_t(Length)), pascal::EventArg(T.BodyBytes)});
}

void THttpClient::PerformOne(TTransfer& T) {
  CURL* E = static_cast<CURL*>(FCurl);
  CURLM* M = static_cast<CURLM*>(FMulti);
  ResetResponse();
  T.Out = ContentStream();
  T.PauseForHeaders = OnHeaders.Assigned();
  T.Out->SetSize(0);
  T.Out->SetPosition(0);

  curl_easy_reset(E);
  SetOpt(E, CURLOPT_URL, T.Url.c_str());
  SetOpt(E, CURLOPT_PROTOCOLS_STR, "http,https");
  SetOpt(E, CURLOPT_NOSIGNAL, 1L);
  SetOpt(E, CURLOPT_ERRORBUFFER, T.ErrorText);
  SetOpt(E, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
  SetOpt(E, CURLOPT_WRITEDATA, &T);
  SetOpt(E, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
  SetOpt(E, CURLOPT_HEADERDATA, &T);
  SetOpt(E, CURLOPT_HTTP_VERSION,
         long(HTTPversion == "1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  if (ConnectTimeout > 0) SetOpt(E, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeout));
  SetOpt(E, CURLOPT_SSL_VERIFYPEER, 1L);
  SetOpt(E, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string& CAFile = AppSettings().HttpClientCAFile;
  if (!CAFile.empty()) SetOpt(E, CURLOPT_CAINFO, CAFile.c_str());
  // No proxy from the environment: only the one the script names.
  const std::string ProxyUrl =
      Proxy.Host.empty()
          ? std::string()
          : "http://" + Proxy.Host + ":" + std::to_string(Proxy.Port ? Proxy.Port : 80);
  SetOpt(E, CURLOPT_PROXY, ProxyUrl.c_str());
  if (!Proxy.Host.empty() && !Proxy.UserName.empty()) {
    SetOpt(E, CURLOPT_PROXYUSERNAME, Proxy.UserName.c_str());
    SetOpt(E, CURLOPT_PROXYPASSWORD, Proxy.Password.c_str());
  }
  SetOpt(E, CURLOPT_FORBID_REUSE, KeepConnection ? 0L : 1L);

  if (T.Method == "HEAD") {
    SetOpt(E, CURLOPT_NOBODY, 1L);
  } else if (T.Body) {
    SetOpt(E, CURLOPT_POST, 1L);
    SetOpt(E, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(T.Body->size()));
    SetOpt(E, CURLOPT_POSTFIELDS, T.Body->data());
    if (T.Method != "POST") SetOpt(E, CURLOPT_CUSTOMREQUEST, T.Method.c_str());
  } else if (T.Method == "POST") {
    SetOpt(E, CURLOPT_POST, 1L);
    SetOpt(E, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    SetOpt(E, CURLOPT_POSTFIELDS, "");
  } else if (T.Method != "GET") {
    SetOpt(E, CURLOPT_CUSTOMREQUEST, T.Method.c_str());
  }

  THeaderList Headers;
  bool HasType = false, HasExpect = false;
  std::string N, V;
  for (const auto& Line : RequestHeaders) {
    if (Line.Str.find_first_of("\r\n") != std::string::npos)
      throw EHTTPClient("Invalid request header: a line break in " +
                        Line.Str.substr(0, Line.Str.find(':')));
    if (!SplitHeader(Line.Str, N, V)) continue;
    if (!T.SendCredentials && (SameText(N, "Authorization") || SameText(N, "Cookie"))) continue;
    HasType = HasType || SameText(N, "Content-Type");
    HasExpect = HasExpect || SameText(N, "Expect");
    Headers.Add(N + ": " + V);
  }
  // libcurl's own additions would change what the script sends: a form
  // type it did not set, and a wait for "100 Continue" before larger bodies.
  if (T.Body && !HasType) Headers.Add("Content-Type:");
  if (!HasExpect) Headers.Add("Expect:");
  if (T.SendCredentials && Cookies.Count() > 0) {
    std::string Line = "Cookie: ";
    for (int I = 0; I < Cookies.Count(); ++I) {
      if (Cookies[I].find_first_of("\r\n") != std::string::npos)
        throw EHTTPClient("Invalid cookie: a line break in it");
      Line += (I ? "; " : "") + Cookies[I];
    }
    Headers.Add(Line);
  }
  SetOpt(E, CURLOPT_HTTPHEADER, Headers.Get());
  if (T.SendCredentials && !UserName.empty()) {
    SetOpt(E, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    SetOpt(E, CURLOPT_USERNAME, UserName.c_str());
    SetOpt(E, CURLOPT_PASSWORD, Password.c_str());
  }

  if (curl_multi_add_handle(M, E) != CURLM_OK)
    throw EHTTPClient("HTTP request to " + UrlForDisplay(T.Url) + " could not start");
  struct TRemove {
    CURLM* M;
    CURL* E;
    ~TRemove() { curl_multi_remove_handle(M, E); }
  } Remove{M, E};

  auto LastMove = Clock::now();
  int64_t Moved = -1;
  int Running = 1;
  for (;;) {
    if (curl_multi_perform(M, &Running) != CURLM_OK)
      throw EHTTPClient("HTTP request to " + UrlForDisplay(T.Url) + " failed");
    if (T.Error) std::rethrow_exception(T.Error);
    ApplyHeaders(T);
    if (T.Paused && T.HeadersApplied) {
      T.Paused = false;
      curl_easy_pause(E, CURLPAUSE_CONT);
      if (T.Error) std::rethrow_exception(T.Error);
    }
    FireDataEvent(T);
    if (!Running) break;
    if (FTerminated.load() || GStops.load() != T.Stops)
      throw EHTTPClient("HTTP request terminated: " + UrlForDisplay(T.Url));
    int Wait = PollSliceMs;
    if (IOTimeout > 0) {
      // Bytes of the body sent count as moving too.
      curl_off_t Sent = 0;
      curl_easy_getinfo(E, CURLINFO_SIZE_UPLOAD_T, &Sent);
      const auto Now = Clock::now();
      const int64_t Total = T.HeaderBytes + T.BodyBytes + int64_t(Sent);
      if (Total != Moved) {
        Moved = Total;
        LastMove = Now;
      }
      const auto Idle = std::chrono::duration_cast<std::chrono::milliseconds>(Now - LastMove);
      if (Idle.count() >= IOTimeout)
        throw EHTTPClient("HTTP request to " + UrlForDisplay(T.Url) + " timed out: no data for " +
                          std::to_string(IOTimeout) + " ms");
      Wait = int(std::min<int64_t>(Wait, IOTimeout - Idle.count()));
    }
    curl_multi_poll(M, nullptr, 0, Wait, nullptr);
  }

  CURLcode Result = CURLE_OK;
  int Left = 0;
  while (CURLMsg* Msg = curl_multi_info_read(M, &Left))
    if (Msg->msg == CURLMSG_DONE) Result = Msg->data.result;
  if (T.Error) std::rethrow_exception(T.Error);
  if (Result != CURLE_OK) {
    const std::string Why = T.ErrorText[0] ? T.ErrorText : curl_easy_strerror(Result);
    throw EHTTPClient("HTTP request to " + UrlForDisplay(T.Url) + " failed: " + Why);
  }
  // Headers of a response without a body end the transfer together.
  T.HeadersComplete = true;
  ApplyHeaders(T);
  std::string Conn;
  std::string Nm, Vl;
  for (const auto& Line : ResponseHeaders)
    if (SplitHeader(Line.Str, Nm, Vl) && SameText(Nm, "Connection")) Conn = Vl;
  FConnected = KeepConnection && !SameText(Conn, "close") && ServerHTTPVersion != "1.0";
}

} // namespace kx
