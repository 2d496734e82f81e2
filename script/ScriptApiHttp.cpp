// The request and response of one HTTP exchange as a script request handler
// sees them (Session.OnHandleRequest): header fields as properties, the
// fields of the query, of a posted form and of the cookies as string lists,
// the response's status, body and cookies. The script objects wrap the
// server's request and response for the one call of the handler; a script
// that keeps one and uses it later gets an error instead of a dangling
// object.
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptStringList.h"

#include "base/Collections.h"
#include "base/DateUtils.h"
#include "base/HttpTypes.h"
#include "base/Streams.h"
#include "base/Utf8.h"
#include "data/Session.h"
#include "pascal/Runner.h"
#include "pascal/ScriptEvent.h"

#include <functional>
#include <memory>
#include <typeindex>

namespace kx {

using namespace api;
using pascal::Method;
using pascal::SetResultObject;

namespace {

class TScriptHttpHeader : public HostObject {
public:
  virtual std::string Header(std::string_view Name) const = 0;
  virtual void SetHeader(std::string_view Name, std::string_view Value) = 0;
  TScriptStringList CookieFields, ContentFields, QueryFields, CustomHeaders;
};

void FillList(TScriptStringList& L, const TFieldList& Fields) {
  L.BeginUpdate();
  L.Clear();
  for (const auto& [N, V] : Fields)
    L.Add(N + "=" + V);
  L.EndUpdate();
}

// An upload of the request: its file is read through Stream, opened on
// first use.
class TScriptUploadedFile : public TCollectionItem {
public:
  explicit TScriptUploadedFile(const TUploadedFile& F) : File(F) {}
  std::string_view ImplClassName() const override { return "TUploadedFile"; }
  TStream& Stream() {
    if (!FStream)
      FStream = std::make_unique<TFileStream>(File.TempPath(), fmOpenRead | fmShareDenyNone);
    return *FStream;
  }
  const TUploadedFile& File;

private:
  std::unique_ptr<TFileStream> FStream;
};

class TScriptUploadedFiles : public TCollection {
public:
  TScriptUploadedFiles() : TCollection(typeid(TScriptUploadedFile)) {}
  std::string_view ImplClassName() const override { return "TUploadedFiles"; }
};

class TScriptHttpRequest : public TScriptHttpHeader {
public:
  explicit TScriptHttpRequest(TRequest& R) : Req(R) {
    for (const auto& F : R.Files)
      Files.Add(std::make_unique<TScriptUploadedFile>(*F));
  }
  TScriptUploadedFiles Files;
  std::string_view ImplClassName() const override { return "TFPHTTPConnectionRequest"; }
  std::string Header(std::string_view Name) const override { return Req.GetHeader(Name); }
  void SetHeader(std::string_view Name, std::string_view Value) override {
    for (auto& [N, V] : Req.Headers)
      if (SameText(N, Name)) {
        V = std::string(Value);
        return;
      }
    Req.Headers.emplace_back(std::string(Name), std::string(Value));
  }
  TRequest& Req;
};

class TScriptCookie : public TCollectionItem {
public:
  std::string_view ImplClassName() const override { return "TCookie"; }
  TCookie C;
};

class TScriptCookies : public TCollection {
public:
  TScriptCookies() : TCollection(typeid(TScriptCookie)) {}
  std::string_view ImplClassName() const override { return "TCookies"; }
  TScriptCookie* Find(const std::string& Name) const {
    for (int I = 0; I < Count(); ++I)
      if (auto* K = static_cast<TScriptCookie*>(Items(I)); SameText(K->C.Name, Name)) return K;
    return nullptr;
  }
  int IndexOf(const std::string& Name) const {
    for (int I = 0; I < Count(); ++I)
      if (SameText(static_cast<TScriptCookie*>(Items(I))->C.Name, Name)) return I;
    return -1;
  }
};

class TScriptHttpResponse : public TScriptHttpHeader {
public:
  explicit TScriptHttpResponse(TResponse& R) : Res(R) {}
  std::string_view ImplClassName() const override { return "TFPHTTPConnectionResponse"; }
  std::string Header(std::string_view Name) const override { return Res.GetHeader(Name); }
  void SetHeader(std::string_view Name, std::string_view Value) override {
    if (Value.empty())
      Res.RemoveHeader(Name);
    else
      Res.SetHeader(Name, Value);
  }
  // The body the script gave as lines or as a stream, and the cookies it
  // set, go onto the server's response.
  void Flush() {
    if (ContentsUsed) Res.Body = ContentsList.Text();
    if (ContentStream && ContentStream->Obj) {
      auto* S = static_cast<TStream*>(ContentStream->Obj);
      S->SetPosition(0);
      Res.Body = S->ReadRest();
      if (FreeContentStream && StreamRunner) StreamRunner->Release(S);
      ContentStream.reset();
    }
    if (Res.HeadersSent) return;
    for (int I = 0; I < Cookies.Count(); ++I)
      Res.SetCookie(static_cast<TScriptCookie*>(Cookies.Items(I))->C);
  }
  TResponse& Res;
  TScriptCookies Cookies;
  TScriptStringList ContentsList;
  bool ContentsUsed = false;
  std::shared_ptr<HostLink> ContentStream; // weak: the script's object
  pascal::Runner* StreamRunner = nullptr;
  bool FreeContentStream = false;
};

// Properties that read and write one header field.
const std::pair<const char*, const char*> HeaderFields[] = {
    {"Accept", "Accept"},
    {"AcceptCharset", "Accept-Charset"},
    {"AcceptEncoding", "Accept-Encoding"},
    {"AcceptLanguage", "Accept-Language"},
    {"Authorization", "Authorization"},
    {"Connection", "Connection"},
    {"ContentEncoding", "Content-Encoding"},
    {"ContentLanguage", "Content-Language"},
    {"ContentType", "Content-Type"},
    {"Date", "Date"},
    {"Expires", "Expires"},
    {"From", "From"},
    {"Host", "Host"},
    {"IfModifiedSince", "If-Modified-Since"},
    {"LastModified", "Last-Modified"},
    {"Location", "Location"},
    {"Pragma", "Pragma"},
    {"Referer", "Referer"},
    {"RetryAfter", "Retry-After"},
    {"Server", "Server"},
    {"UserAgent", "User-Agent"},
    {"Warning", "Warning"},
    {"WWWAuthenticate", "WWW-Authenticate"},
    {"Via", "Via"},
    {"Cookie", "Cookie"},
    {"SetCookie", "Set-Cookie"},
    {"HTTPXRequestedWith", "X-Requested-With"},
};

const std::pair<const char*, const char*> ResponseFields[] = {
    {"Age", "Age"},
    {"Allow", "Allow"},
    {"CacheControl", "Cache-Control"},
    {"ContentLocation", "Content-Location"},
    {"ContentMD5", "Content-MD5"},
    {"ContentRange", "Content-Range"},
    {"ETag", "ETag"},
    {"ProxyAuthenticate", "Proxy-Authenticate"},
};

using A = pascal::Compiler::Access;

TScriptHttpRequest* AsRequest(TScriptHttpHeader& H) {
  return dynamic_cast<TScriptHttpRequest*>(&H);
}
TScriptHttpResponse* AsResponse(TScriptHttpHeader& H) {
  return dynamic_cast<TScriptHttpResponse*>(&H);
}

// A value of the request, or of the response where it has one.
template <class Get>
void ReadOnlyText(pascal::Compiler& C, const char* Name, Get Fn) {
  C.DeclareProperty(
      "THttpHeader", Name, "String", A::ReadOnly,
      Method<TScriptHttpHeader>([Fn](TScriptHttpHeader& X, HostCall& H) { ResultStr(H, Fn(X)); }));
}

std::string RequestOnly(TScriptHttpHeader& X, std::string TRequest::*Member) {
  TScriptHttpRequest* R = AsRequest(X);
  return R ? R->Req.*Member : std::string();
}

void DeclareHeader(pascal::Compiler& C) {
  C.DeclareClass<TScriptHttpHeader>("THttpHeader", "TObject");
  for (const auto& [Prop, Field] : HeaderFields) {
    const std::string F = Field;
    C.DeclareProperty("THttpHeader", Prop, "String", A::ReadWrite,
                      Method<TScriptHttpHeader>(
                          [F](TScriptHttpHeader& X, HostCall& H) { ResultStr(H, X.Header(F)); }),
                      Method<TScriptHttpHeader>([F](TScriptHttpHeader& X, HostCall& H) {
                        X.SetHeader(F, StrArg(H, 0));
                      }));
  }
  C.DeclareProperty("THttpHeader", "ContentLength", "Integer", A::ReadWrite,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X))
                        return ResultInt(H, int64_t(R->Req.Body.size()));
                      ResultInt(H, int64_t(AsResponse(X)->Res.Body.size()));
                    }),
                    Method<TScriptHttpHeader>([](TScriptHttpHeader&, HostCall&) {
                      // the length follows from the body sent
                    }));
  ReadOnlyText(C, "HttpVersion", [](TScriptHttpHeader&) { return std::string("1.1"); });
  ReadOnlyText(C, "ProtocolVersion", [](TScriptHttpHeader&) { return std::string("1.1"); });
  ReadOnlyText(C, "PathInfo",
               [](TScriptHttpHeader& X) { return RequestOnly(X, &TRequest::PathPart); });
  ReadOnlyText(C, "PathTranslated",
               [](TScriptHttpHeader& X) { return RequestOnly(X, &TRequest::PathPart); });
  ReadOnlyText(C, "ScriptName", [](TScriptHttpHeader&) { return std::string(); });
  ReadOnlyText(C, "RemoteAddr",
               [](TScriptHttpHeader& X) { return RequestOnly(X, &TRequest::RemoteAddress); });
  ReadOnlyText(C, "RemoteHost",
               [](TScriptHttpHeader& X) { return RequestOnly(X, &TRequest::RemoteAddress); });
  ReadOnlyText(C, "Method", [](TScriptHttpHeader& X) { return RequestOnly(X, &TRequest::Method); });
  ReadOnlyText(C, "URL", [](TScriptHttpHeader& X) { return RequestOnly(X, &TRequest::Url); });
  ReadOnlyText(C, "Query",
               [](TScriptHttpHeader& X) { return RequestOnly(X, &TRequest::QueryString); });
  C.DeclareProperty("THttpHeader", "Content", "String", A::ReadWrite,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X)) return ResultStr(H, R->Req.Body);
                      ResultStr(H, AsResponse(X)->Res.Body);
                    }),
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X))
                        R->Req.Body = StrArg(H, 0);
                      else
                        AsResponse(X)->Res.Body = StrArg(H, 0);
                    }));
  C.DeclareProperty("THttpHeader", "ServerPort", "Word", A::ReadOnly,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      const std::string Host = X.Header("Host");
                      const size_t Colon = Host.rfind(':');
                      int64_t Port = 0;
                      if (Colon != std::string::npos && Host.find(']', Colon) == std::string::npos)
                        Port = std::atoll(Host.c_str() + Colon + 1);
                      ResultInt(H, Port);
                    }));
  C.DeclareProperty("THttpHeader", "CookieFields", "TStrings", A::ReadOnly,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X))
                        FillList(X.CookieFields, R->Req.Cookies);
                      SetResultObject(H, &X.CookieFields);
                    }));
  C.DeclareProperty("THttpHeader", "ContentFields", "TStrings", A::ReadOnly,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X))
                        FillList(X.ContentFields, R->Req.ContentFields);
                      SetResultObject(H, &X.ContentFields);
                    }));
  C.DeclareProperty("THttpHeader", "QueryFields", "TStrings", A::ReadOnly,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X)) {
                        TFieldList L;
                        for (const TQueryParam& P : R->Req.QueryFields)
                          L.emplace_back(P.Name.empty() ? P.Text : P.Name, P.Value);
                        X.QueryFields.BeginUpdate();
                        X.QueryFields.Clear();
                        for (const auto& [N, V] : L)
                          X.QueryFields.Add(
                              V.empty() && N.find('=') == std::string::npos ? N : N + "=" + V);
                        X.QueryFields.EndUpdate();
                      }
                      SetResultObject(H, &X.QueryFields);
                    }));
  C.DeclareProperty("THttpHeader", "CustomHeaders", "TStringList", A::ReadOnly,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      TFieldList L;
                      if (TScriptHttpRequest* R = AsRequest(X))
                        L = R->Req.Headers;
                      else
                        L = AsResponse(X)->Res.Headers();
                      std::erase_if(L, [](const auto& F) {
                        for (const auto& [Prop, Field] : HeaderFields)
                          if (SameText(F.first, Field)) return true;
                        return SameText(F.first, "Content-Length");
                      });
                      FillList(X.CustomHeaders, L);
                      SetResultObject(H, &X.CustomHeaders);
                    }));
}

void DeclareCookies(pascal::Compiler& C) {
  C.DeclareClass<TScriptCookie>("TCookie", "TCollectionItem");
  auto Text = [&C](const char* Name, std::string TCookie::*M) {
    C.DeclareProperty(
        "TCookie", Name, "String", A::ReadWrite,
        Method<TScriptCookie>([M](TScriptCookie& K, HostCall& H) { ResultStr(H, K.C.*M); }),
        Method<TScriptCookie>([M](TScriptCookie& K, HostCall& H) { K.C.*M = StrArg(H, 0); }));
  };
  Text("Name", &TCookie::Name);
  Text("Value", &TCookie::Value);
  Text("Domain", &TCookie::Domain);
  Text("Path", &TCookie::Path);
  auto Flag = [&C](const char* Name, bool TCookie::*M) {
    C.DeclareProperty(
        "TCookie", Name, "Boolean", A::ReadWrite,
        Method<TScriptCookie>([M](TScriptCookie& K, HostCall& H) { ResultBool(H, K.C.*M); }),
        Method<TScriptCookie>([M](TScriptCookie& K, HostCall& H) { K.C.*M = BoolArg(H, 0); }));
  };
  Flag("Secure", &TCookie::Secure);
  Flag("HttpOnly", &TCookie::HttpOnly);
  C.DeclareProperty(
      "TCookie", "Expires", "TDateTime", A::ReadWrite,
      Method<TScriptCookie>([](TScriptCookie& K, HostCall& H) { ResultFloat(H, K.C.Expires); }),
      Method<TScriptCookie>([](TScriptCookie& K, HostCall& H) { K.C.Expires = FloatArg(H, 0); }));
  C.DeclareMethod("TCookie", "procedure Expire",
                  Method<TScriptCookie>(
                      [](TScriptCookie& K, HostCall&) { K.C.Expires = EncodeDate(1970, 1, 1); }));
  C.DeclareProperty("TCookie", "AsString", "String", A::ReadOnly,
                    Method<TScriptCookie>([](TScriptCookie& K, HostCall& H) {
                      ResultStr(H, TResponse::CookieHeader(K.C));
                    }));

  C.DeclareClass<TScriptCookies>("TCookies", "TCollection");
  C.DeclareMethod("TCookies", "function  Add: TCookie",
                  Method<TScriptCookies>([](TScriptCookies& L, HostCall& H) {
                    auto K = std::make_unique<TScriptCookie>();
                    K->C.SameSiteLax = false;
                    K->C.HttpOnly = false;
                    SetResultObject(H, L.Add(std::move(K)));
                  }));
  C.DeclareMethod("TCookies", "Function CookieByName(AName : String) : TCookie",
                  Method<TScriptCookies>([](TScriptCookies& L, HostCall& H) {
                    TScriptCookie* K = L.Find(StrArg(H, 0));
                    if (!K) throw Exception("Unknown cookie: \"" + StrArg(H, 0) + "\"");
                    SetResultObject(H, K);
                  }));
  C.DeclareMethod("TCookies", "Function FindCookie(AName : String): TCookie",
                  Method<TScriptCookies>([](TScriptCookies& L, HostCall& H) {
                    SetResultObject(H, L.Find(StrArg(H, 0)));
                  }));
  C.DeclareMethod("TCookies", "Function IndexOfCookie(AName : String) : Integer",
                  Method<TScriptCookies>([](TScriptCookies& L, HostCall& H) {
                    ResultInt(H, L.IndexOf(StrArg(H, 0)));
                  }));
  C.DeclareProperty("TCookies", "Items", "TCookie Integer", A::ReadOnly,
                    Method<TScriptCookies>([](TScriptCookies& L, HostCall& H) {
                      SetResultObject(H, L.Items(int(IntArg(H, 0))));
                    }),
                    {}, true);
}

void DeclareUploads(pascal::Compiler& C) {
  C.DeclareClass<TScriptUploadedFile>("TUploadedFile", "TCollectionItem");
  auto Text = [&C](const char* Name, std::function<std::string(const TUploadedFile&)> Get) {
    C.DeclareProperty("TUploadedFile", Name, "String", A::ReadOnly,
                      Method<TScriptUploadedFile>([Get](TScriptUploadedFile& U, HostCall& H) {
                        ResultStr(H, Get(U.File));
                      }));
  };
  Text("FieldName", [](const TUploadedFile& F) { return F.FieldName(); });
  Text("FileName", [](const TUploadedFile& F) { return F.FileName(); });
  Text("ContentType", [](const TUploadedFile& F) { return F.ContentType(); });
  Text("Disposition", [](const TUploadedFile&) { return std::string("form-data"); });
  Text("LocalFileName", [](const TUploadedFile& F) { return F.TempPath(); });
  Text("Description", [](const TUploadedFile&) { return std::string(); });
  C.DeclareProperty("TUploadedFile", "Size", "Int64", A::ReadOnly,
                    Method<TScriptUploadedFile>([](TScriptUploadedFile& U, HostCall& H) {
                      ResultInt(H, int64_t(U.File.Size));
                    }));
  C.DeclareProperty("TUploadedFile", "Stream", "TStream", A::ReadOnly,
                    Method<TScriptUploadedFile>([](TScriptUploadedFile& U, HostCall& H) {
                      SetResultObject(H, &U.Stream());
                    }));
  C.DeclareClass<TScriptUploadedFiles>("TUploadedFiles", "TCollection");
  C.DeclareProperty("TUploadedFiles", "Files", "TUploadedFile Integer", A::ReadOnly,
                    Method<TScriptUploadedFiles>([](TScriptUploadedFiles& L, HostCall& H) {
                      SetResultObject(H, L.Items(int(IntArg(H, 0))));
                    }),
                    {}, true);
}

void DeclareRequestResponse(pascal::Compiler& C) {
  C.DeclareClass<TScriptHttpRequest>("TFPHTTPConnectionRequest", "THttpHeader");
  C.DeclareProperty("TFPHTTPConnectionRequest", "Files", "TUploadedFiles", A::ReadOnly,
                    Method<TScriptHttpRequest>(
                        [](TScriptHttpRequest& R, HostCall& H) { SetResultObject(H, &R.Files); }));
  C.DeclareClass<TScriptHttpResponse>("TFPHTTPConnectionResponse", "THttpHeader");
  C.DeclareProperty("TFPHTTPConnectionResponse", "Code", "Integer", A::ReadWrite,
                    Method<TScriptHttpResponse>(
                        [](TScriptHttpResponse& R, HostCall& H) { ResultInt(H, R.Res.Code); }),
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      const int64_t Code = IntArg(H, 0);
                      if (Code < 100 || Code > 999)
                        throw EInvalidOperation("Invalid status code " + std::to_string(Code));
                      R.Res.Code = int(Code);
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "CodeText", "String", A::ReadWrite,
                    Method<TScriptHttpResponse>(
                        [](TScriptHttpResponse& R, HostCall& H) { ResultStr(H, R.Res.Reason); }),
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      const std::string& T = StrArg(H, 0);
                      if (T.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                        throw EInvalidOperation("Invalid status text");
                      R.Res.Reason = T;
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "FirstHeaderLine", "String", A::ReadOnly,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      ResultStr(H, "HTTP/1.1 " + std::to_string(R.Res.Code) + " " + R.Res.Reason);
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "Contents", "TStrings", A::ReadOnly,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      if (!R.ContentsUsed) {
                        R.ContentsList.SetText(R.Res.Body);
                        R.ContentsUsed = true;
                      }
                      SetResultObject(H, &R.ContentsList);
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "ContentStream", "TStream", A::ReadWrite,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      SetResultObject(H, R.ContentStream ? R.ContentStream->Obj : nullptr);
                    }),
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      TStream* S = pascal::ObjectArg<TStream>(H, 0);
                      R.ContentStream = S ? S->Link() : nullptr;
                      R.StreamRunner = &H.Run;
                      R.ContentsUsed = false;
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "FreeContentStream", "Boolean", A::ReadWrite,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      ResultBool(H, R.FreeContentStream);
                    }),
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      R.FreeContentStream = BoolArg(H, 0);
                    }));
  for (const auto& [Prop, Field] : ResponseFields) {
    const std::string F = Field;
    C.DeclareProperty("TFPHTTPConnectionResponse", Prop, "String", A::ReadWrite,
                      Method<TScriptHttpResponse>(
                          [F](TScriptHttpResponse& X, HostCall& H) { ResultStr(H, X.Header(F)); }),
                      Method<TScriptHttpResponse>([F](TScriptHttpResponse& X, HostCall& H) {
                        X.SetHeader(F, StrArg(H, 0));
                      }));
  }
  auto Send = [](TScriptHttpResponse& R, bool WithContent) {
    if (!R.Res.Sender) throw EInvalidOperation("This response cannot be sent early");
    R.Flush();
    R.Res.Sender(R.Res, WithContent);
  };
  C.DeclareMethod(
      "TFPHTTPConnectionResponse", "Procedure SendContent",
      Method<TScriptHttpResponse>([Send](TScriptHttpResponse& R, HostCall&) { Send(R, true); }));
  C.DeclareMethod(
      "TFPHTTPConnectionResponse", "Procedure SendHeaders",
      Method<TScriptHttpResponse>([Send](TScriptHttpResponse& R, HostCall&) { Send(R, false); }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "HeadersSent", "Boolean", A::ReadOnly,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      ResultBool(H, R.Res.HeadersSent);
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "ContentSent", "Boolean", A::ReadOnly,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      ResultBool(H, R.Res.ContentSent);
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "Cookies", "TCookies", A::ReadOnly,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      SetResultObject(H, &R.Cookies);
                    }));
  C.DeclareType("TWebServerRequestHandler",
                "function (Sender: TObject; var ARequest: TFPHTTPConnectionRequest; var "
                "AResponse : TFPHTTPConnectionResponse): Boolean");
}

// The request the handler of this thread is serving (Session.Request).
thread_local TScriptHttpRequest* GServedRequest = nullptr;

// The session's request handler: the script procedure, called with
// wrappers of the request and response that live for the call.
struct TScriptRequestHandler {
  std::shared_ptr<pascal::ScriptEvent> Event;
  bool operator()(TSession& S, TRequest& Req, TResponse& Res) const {
    TScriptHttpRequest Request(Req);
    TScriptHttpResponse Response(Res);
    TScriptHttpRequest* const Outer = GServedRequest;
    GServedRequest = &Request;
    struct TRestore {
      TScriptHttpRequest* Outer;
      ~TRestore() { GServedRequest = Outer; }
    } Restore{Outer};
    Variant Result;
    std::vector<pascal::EventArg> Args{pascal::EventArg(&S), pascal::EventArg(&Request),
                                       pascal::EventArg(&Response)};
    if (!Event->Invoke(Args, &Result)) return false;
    Response.Flush();
    return Result.AsBoolean();
  }
};

} // namespace

void DeclareHttpApi(pascal::Compiler& C) {
  DeclareHeader(C);
  DeclareCookies(C);
  DeclareUploads(C);
  DeclareRequestResponse(C);
}

void DeclareSessionHttpApi(pascal::Compiler& C) {
  C.DeclareProperty(
      "TSession", "Request", "TFPHTTPConnectionRequest", A::ReadOnly,
      Method<TSession>([](TSession&, HostCall& H) { SetResultObject(H, GServedRequest); }));
  C.DeclareProperty("TSession", "OnHandleRequest", "TWebServerRequestHandler", A::ReadWrite,
                    Method<TSession>([](TSession& S, HostCall& H) {
                      if (auto* F = S.OnHandleRequest.target<TScriptRequestHandler>())
                        H.Result = F->Event->Get();
                      else
                        H.Result = Value::Heap(VK::Proc, nullptr);
                    }),
                    Method<TSession>([](TSession& S, HostCall& H) {
                      auto Event = std::make_shared<pascal::ScriptEvent>();
                      Event->Set(H.Arg(0));
                      if (!Event->Assigned())
                        S.OnHandleRequest = nullptr;
                      else
                        S.OnHandleRequest = TScriptRequestHandler{std::move(Event)};
                    }));
}

} // namespace kx
