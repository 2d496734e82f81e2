// The scripts' HTTP client as scripts see it: THttpClient with its form
// posts, its events and its multi-threaded mode, and TProxyData.
#include "script/HttpClient.h"
#include "script/HttpClientThreads.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptStringList.h"

#include "base/StringList.h"
#include "base/UrlCoding.h"
#include "data/Session.h"
#include "pascal/Runner.h"

#include <cstdio>
#include <random>

namespace kx {

using namespace api;
using pascal::CreateObject;
using pascal::Method;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

template <class F>
HostFn C_(F Fn) {
  return Method<THttpClient>(std::move(Fn));
}

// The session of a runner (its "Session" variable).
TSession* SessionOf(const pascal::Runner& Run) {
  pascal::Value V;
  // A runner without a "Session" variable gives null, not an error; Request turns that into an
  // exception.
  if (!Run.GetGlobal("Session", V)) return nullptr;
  return pascal::ObjectAs<TSession>(V, "Session");
}

// Where a multi-threaded request's events wait: the session of the runner
// that assigned them (the caller's when none is assigned).
TSession* EventSession(THttpClient& X, HostCall& H) {
  // OnFinish is asked before OnError, so its session wins when the two handlers come from
  // different runners. A handler without a target, or whose runner has no session, is passed over.
  // The result can still be null.
  for (const pascal::ScriptEvent* E : {&X.OnFinish, &X.OnError})
    if (const pascal::Runner* R = E->Target())
      if (TSession* S = SessionOf(*R)) return S;
  return SessionOf(H.Run);
}

// Every request of the script's client goes through here.
void Request(THttpClient& X, HostCall& H, const std::string& Verb, const std::string& Url) {
  // A single-threaded request runs inside this call, so what Perform throws reaches the script
  // from here and no session is needed.
  if (!X.MultiThreaded) return X.Perform(Verb, Url);
  TSession* S = EventSession(X, H);
  if (!S) throw EHTTPClient("Multi-threaded HTTP requests run only in a session");
  StartRequestThread(X, *S, Verb, Url);
}

// A posted body the client made: freed after a single-threaded request,
// also a failed one; a multi-threaded one keeps it as RequestBody (its
// thread sent a copy).
void PostOwnBody(THttpClient& X, HostCall& H, const std::string& Url, std::string Body) {
  // The check comes before SetOwnedBody, which would otherwise replace the body of a request that
  // is still running.
  if (X.Busy()) throw EHTTPClient("The HTTP client is already running a request");
  X.SetOwnedBody(std::make_unique<TStringStream>(Body));
  if (X.MultiThreaded) return Request(X, H, "POST", Url);
  try {
    Request(X, H, "POST", Url);
  } catch (...) {
    X.FreeOwnedBody();
    throw;
  }
  X.FreeOwnedBody();
}

// A line of a form's list as name and value, split at the list's
// separator; a line without one is a name with an empty value.
void NameValue(const TStringList& L, int I, std::string& Name, std::string& Value) {
  const std::string& S = L[I];
  // Only the first separator counts: with '=' as the separator, "a=b=c" gives the name "a" and the
  // value "b=c". Without a match find returns npos, and substr(0, npos) is the whole line. A line
  // that ends in the separator, "a=", gives an empty value too.
  const size_t Sep = S.find(L.NameValueSeparator());
  Name = S.substr(0, Sep);
  Value = Sep == std::string::npos ? std::string() : S.substr(Sep + 1);
}

// A TStrings argument's items, of a script's own list or of the view of
// another object's; null for nil.
const TStringList* ListArg(HostCall& H, size_t I) {
  auto* L = pascal::ObjectArg<TScriptStrings>(H, I);
  return L ? &L->List() : nullptr;
}

// A part's name or file name in a multipart body: a quote or a line break
// would end the name and let the text forge the part's headers.
std::string PartName(std::string_view S) {
  // Only these three characters change; the rest, percent signs and UTF-8 bytes included, pass
  // through as they are. The name a"b becomes a%22b.
  std::string R;
  for (char Ch : S) {
    if (Ch == '"')
      R += "%22";
    else if (Ch == '\r')
      R += "%0D";
    else if (Ch == '\n')
      R += "%0A";
    else
      R += Ch;
  }
  return R;
}

// Gives eight hex digits and a fixed tail: a draw of 255 becomes 000000ff_multipart_boundary.
// StreamFormPost calls this once per request and puts the same text in the header and the body,
// which must agree for the server to find the parts.
std::string Boundary() {
  // Each thread seeds a generator of its own at its first call, so no lock is needed.
  static thread_local std::mt19937 Gen{std::random_device{}()};
  char Text[16];
  std::snprintf(Text, sizeof Text, "%.8x",
                unsigned(std::uniform_int_distribution<int>(0, 16777214)(Gen)));
  return std::string(Text) + "_multipart_boundary";
}

void DeclareProxy(pascal::Compiler& C) {
  C.DeclareClass<TProxyData>("TProxyData", "TPersistent");
  // M picks the string that a property reads and writes. The accessors run long after this
  // function has returned, so they capture M by value and leave C alone.
  auto Text = [&C](const char* Name, std::string TProxyData::*M) {
    C.DeclareProperty("TProxyData", Name, "String", A::ReadWrite,
                      Method<TProxyData>([M](TProxyData& P, HostCall& H) { ResultStr(H, P.*M); }),
                      Method<TProxyData>([M](TProxyData& P, HostCall& H) { P.*M = StrArg(H, 0); }));
  };
  Text("Host", &TProxyData::Host);
  // The setter keeps the low 16 bits, the range of a Word: 8080 stays 8080, 70000 becomes 4464.
  C.DeclareProperty(
      "TProxyData", "Port", "Word", A::ReadWrite,
      Method<TProxyData>([](TProxyData& P, HostCall& H) { ResultInt(H, P.Port); }),
      Method<TProxyData>([](TProxyData& P, HostCall& H) { P.Port = uint16_t(IntArg(H, 0)); }));
  Text("UserName", &TProxyData::UserName);
  Text("Password", &TProxyData::Password);
}

void DeclareMethods(pascal::Compiler& C) {
  const std::string K = "THttpClient";
  C.DeclareMethod(K, "constructor Create", [](HostCall& H) { CreateObject<THttpClient>(H); });
  C.DeclareMethod(K, "Procedure Terminate", C_([](THttpClient& X, HostCall&) { X.Terminate(); }));
  C.DeclareMethod(
      K, "Function IndexOfHeader(Const AHeader : String) : Integer",
      C_([](THttpClient& X, HostCall& H) { ResultInt(H, X.IndexOfHeader(StrArg(H, 0))); }));
  C.DeclareMethod(K, "Procedure AddHeader(Const AHeader,AValue : String)",
                  C_([](THttpClient& X, HostCall& H) { X.AddHeader(StrArg(H, 0), StrArg(H, 1)); }));
  C.DeclareMethod(K, "Function  GetHeader(Const AHeader : String) : String",
                  C_([](THttpClient& X, HostCall& H) { ResultStr(H, X.GetHeader(StrArg(H, 0))); }));
  // Send goes through Request like the form posts, so MultiThreaded decides here too whether the
  // call waits. It makes no body of its own.
  C.DeclareMethod(
      K, "procedure Send(const AMethod, AURL: String)",
      C_([](THttpClient& X, HostCall& H) { Request(X, H, StrArg(H, 0), StrArg(H, 1)); }));
  // The pairs keep the order of the list, and repeated names stay separate pairs. With '=' as the
  // separator, the lines "a=1" and "b" give the body a=1&b=. A nil list gives an empty body, which
  // is still posted.
  C.DeclareMethod(K, "Procedure FormPost(const URL : string; FormData:  TStrings)",
                  C_([](THttpClient& X, HostCall& H) {
                    std::string Body, N, V;
                    if (const TStringList* L = ListArg(H, 1))
                      for (int I = 0; I < L->Count(); ++I) {
                        NameValue(*L, I, N, V);
                        if (I) Body += '&';
                        // Name and value are encoded one by one, so that an ampersand or equals
                        // sign inside them can't be mistaken for those added here.
                        Body += EncodeURLElement(N);
                        Body += '=';
                        Body += EncodeURLElement(V);
                      }
                    X.AddHeader("Content-Type", "application/x-www-form-urlencoded");
                    PostOwnBody(X, H, StrArg(H, 0), std::move(Body));
                  }));
  C.DeclareMethod(K,
                  "procedure StreamFormPost(const AURL: string; FormData: TStrings; const "
                  "AFieldName, AFileName: string; const AStream: TStream)",
                  C_([](THttpClient& X, HostCall& H) {
                    TStream& Data = NeedObject<TStream>(H, 4);
                    const std::string B = Boundary();
                    X.AddHeader("Content-Type", "multipart/form-data; boundary=" + B);
                    std::string Body, N, V;
                    if (const TStringList* L = ListArg(H, 1))
                      for (int I = 0; I < L->Count(); ++I) {
                        NameValue(*L, I, N, V);
                        // Each field is a part of its own: the delimiter line with two leading
                        // dashes, the header with the name, an empty line, then the value as it
                        // stands. The line break after the value belongs to the next delimiter,
                        // not to the value.
                        Body += "--" + B + "\r\nContent-Disposition: form-data; name=\"" +
                                PartName(N) + "\"\r\n\r\n" + V + "\r\n";
                      }
                    const std::string& File = StrArg(H, 3);
                    // The file's part follows the form fields. Only the text behind the last slash
                    // is sent as the file name: in "/tmp/a.txt" that slash is at 4, so the name
                    // starts at 5. Without a slash, npos + 1 wraps to 0 and the whole name is
                    // kept.
                    Body += "--" + B + "\r\nContent-Disposition: form-data; name=\"" +
                            PartName(StrArg(H, 2)) + "\"; filename=\"" +
                            PartName(File.substr(File.rfind('/') + 1)) +
                            "\"\r\nContent-Type: application/octet-string\r\n\r\n";
                    // Rewinding sends the whole stream, wherever the script had left its position.
                    // The data is read into memory as part of Body.
                    Data.SetPosition(0);
                    Body += Data.ReadRest();
                    // The two dashes behind the boundary end the body; without them the line would
                    // announce another part.
                    Body += "\r\n--" + B + "--\r\n";
                    PostOwnBody(X, H, StrArg(H, 0), std::move(Body));
                  }));
}

void DeclareProperties(pascal::Compiler& C) {
  const std::string K = "THttpClient";
  // The local helpers each turn a member pointer into a property. C and K are used only while
  // declaring; the accessors hold nothing but M.
  auto Flag = [&C, &K](const char* Name, bool THttpClient::*M) {
    C.DeclareProperty(K, Name, "Boolean", A::ReadWrite,
                      C_([M](THttpClient& X, HostCall& H) { ResultBool(H, X.*M); }),
                      C_([M](THttpClient& X, HostCall& H) { X.*M = BoolArg(H, 0); }));
  };
  auto Text = [&C, &K](const char* Name, std::string THttpClient::*M) {
    C.DeclareProperty(K, Name, "String", A::ReadWrite,
                      C_([M](THttpClient& X, HostCall& H) { ResultStr(H, X.*M); }),
                      C_([M](THttpClient& X, HostCall& H) { X.*M = StrArg(H, 0); }));
  };
  // A list property: the client's own list, written by copying.
  auto List = [&C, &K](const char* Name, TScriptStringList THttpClient::*M, bool Writable) {
    // The getter hands out the client's own list, not a copy, so changes made through it reach the
    // client. Writable decides only whether the property can be assigned; a read-only one gets an
    // empty HostFn as its setter.
    C.DeclareProperty(
        K, Name, "TStrings", Writable ? A::ReadWrite : A::ReadOnly,
        C_([M](THttpClient& X, HostCall& H) { SetResultObject(H, &(X.*M)); }),
        Writable ? C_([M](THttpClient& X, HostCall& H) { (X.*M).Assign(StringsArg(H, 0)); })
                 : HostFn());
  };
  auto ReadOnlyText = [&C, &K](const char* Name, std::string THttpClient::*M) {
    C.DeclareProperty(K, Name, "String", A::ReadOnly,
                      C_([M](THttpClient& X, HostCall& H) { ResultStr(H, X.*M); }));
  };

  C.DeclareProperty(K, "Terminated", "Boolean", A::ReadOnly,
                    C_([](THttpClient& X, HostCall& H) { ResultBool(H, X.Terminated()); }));
  // A negative time-out is stored as 0.
  C.DeclareProperty(K, "IOTimeout", "Integer", A::ReadWrite,
                    C_([](THttpClient& X, HostCall& H) { ResultInt(H, X.IOTimeout); }),
                    C_([](THttpClient& X, HostCall& H) {
                      X.IOTimeout = int(std::max<int64_t>(0, IntArg(H, 0)));
                    }));
  List("RequestHeaders", &THttpClient::RequestHeaders, true);
  List("Cookies", &THttpClient::Cookies, true);
  C.DeclareProperty(
      K, "RequestBody", "TStream", A::ReadWrite,
      C_([](THttpClient& X, HostCall& H) { SetResultObject(H, X.RequestBody()); }),
      C_([](THttpClient& X, HostCall& H) { X.SetRequestBody(pascal::ObjectArg<TStream>(H, 0)); }));
  Text("HTTPversion", &THttpClient::HTTPversion);
  List("ResponseHeaders", &THttpClient::ResponseHeaders, false);
  ReadOnlyText("ServerHTTPVersion", &THttpClient::ServerHTTPVersion);
  C.DeclareProperty(K, "ResponseStatusCode", "Integer", A::ReadOnly,
                    C_([](THttpClient& X, HostCall& H) { ResultInt(H, X.ResponseStatusCode); }));
  ReadOnlyText("ResponseStatusText", &THttpClient::ResponseStatusText);
  Flag("AllowRedirect", &THttpClient::AllowRedirect);
  // The setter keeps the low eight bits, the range of a Byte: 255 is the highest value and 300
  // becomes 44.
  C.DeclareProperty(
      K, "MaxRedirects", "Byte", A::ReadWrite,
      C_([](THttpClient& X, HostCall& H) { ResultInt(H, X.MaxRedirects); }),
      C_([](THttpClient& X, HostCall& H) { X.MaxRedirects = int(uint8_t(IntArg(H, 0))); }));
  pascal::DeclareEvent(C, K, "property OnRedirect: TRedirectEvent read write",
                       &THttpClient::OnRedirect);
  // Reading gives the client's own proxy object, so setting Proxy.Host from a script changes the
  // client. Assigning copies the four fields and leaves the source independent; a field added to
  // TProxyData needs a line here as well.
  C.DeclareProperty(K, "Proxy", "TProxyData", A::ReadWrite,
                    C_([](THttpClient& X, HostCall& H) { SetResultObject(H, &X.Proxy); }),
                    C_([](THttpClient& X, HostCall& H) {
                      const TProxyData& P = NeedObject<TProxyData>(H, 0);
                      X.Proxy.Host = P.Host;
                      X.Proxy.Port = P.Port;
                      X.Proxy.UserName = P.UserName;
                      X.Proxy.Password = P.Password;
                    }));
  Text("UserName", &THttpClient::UserName);
  Text("Password", &THttpClient::Password);
  C.DeclareProperty(K, "Connected", "Boolean", A::ReadOnly,
                    C_([](THttpClient& X, HostCall& H) { ResultBool(H, X.Connected()); }));
  Flag("KeepConnection", &THttpClient::KeepConnection);
  pascal::DeclareEvent(C, K, "property OnPassword: TPasswordEvent read write",
                       &THttpClient::OnPassword);
  pascal::DeclareEvent(C, K, "property OnDataReceived: TDataEvent read write",
                       &THttpClient::OnDataReceived);
  pascal::DeclareEvent(C, K, "property OnHeaders: TNotifyEvent read write",
                       &THttpClient::OnHeaders);
  C.DeclareProperty(K, "ContentStream", "TStream", A::ReadWrite,
                    C_([](THttpClient& X, HostCall& H) { SetResultObject(H, X.ContentStream()); }),
                    C_([](THttpClient& X, HostCall& H) {
                      X.SetContentStream(pascal::ObjectArg<TStream>(H, 0));
                    }));
  C.DeclareProperty(K, "Content", "String", A::ReadOnly,
                    C_([](THttpClient& X, HostCall& H) { ResultStr(H, X.Content()); }));
  // In multi-threaded mode EventSession finds the session through the runner behind OnFinish or
  // OnError, so a handler has to be assigned before the request starts to count there.
  pascal::DeclareEvent(C, K, "property OnFinish: TNotifyEvent read write", &THttpClient::OnFinish);
  pascal::DeclareEvent(C, K, "property OnError: THttpClientErrorEvent read write",
                       &THttpClient::OnError);
  Flag("MultiThreaded", &THttpClient::MultiThreaded);
  C.DeclareProperty(K, "ConnectionCount", "Integer", A::ReadOnly,
                    C_([](THttpClient& X, HostCall& H) { ResultInt(H, X.ConnectionCount()); }));
}

} // namespace

// The order follows the names used: the members of THttpClient mention the event types and
// TProxyData, so these come first, and the class is declared before its methods and properties.
void DeclareHttpClientApi(pascal::Compiler& C) {
  C.DeclareType("TRedirectEvent",
                "Procedure (Sender : TObject; Const ASrc : String; Var ADest: String)");
  C.DeclareType("TPasswordEvent", "Procedure (Sender : TObject; Var RepeatRequest : Boolean)");
  C.DeclareType("TDataEvent",
                "Procedure (Sender : TObject; Const ContentLength, CurrentPos : Int64)");
  C.DeclareType("THttpClientErrorEvent", "procedure (Sender: TObject; const ErrorMsg: String)");
  DeclareProxy(C);
  C.DeclareClass<THttpClient>("THttpClient", "TObject");
  DeclareMethods(C);
  DeclareProperties(C);
}

} // namespace kx
