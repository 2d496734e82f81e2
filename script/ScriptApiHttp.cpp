// The request and response of one HTTP exchange as a script request handler
// sees them (Session.OnHandleRequest): header fields as properties, the
// fields of the query, of a posted form and of the cookies as string lists,
// the response's status, body and cookies. The script objects wrap the
// server's request and response: the handler's for its call, the
// session's request (Session.Request) for every script run of the request
// that is being served. A script that keeps one and uses it later gets an
// error instead of a dangling object.
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptStringList.h"

#include "base/Collections.h"
#include "base/DateUtils.h"
#include "base/HttpTypes.h"
#include "base/Streams.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "data/Session.h"
#include "pascal/Runner.h"
#include "pascal/ScriptEvent.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>

namespace kx {

using namespace api;
using pascal::Method;
using pascal::SetResultObject;

namespace {

// What both sides of an exchange have in common, so that DeclareHeader can declare the shared
// properties once. Where request and response differ just in storage, the accessors go through
// Header, SetHeader and Var; where they differ in meaning (Content, ContentLength, cookies), the
// accessors ask AsRequest or AsResponse which one they hold.
class TScriptHttpHeader : public HostObject {
public:
  virtual std::string Header(std::string_view Name) const = 0;
  virtual void SetHeader(std::string_view Name, std::string_view Value) = 0;
  // The request variable of a property (HttpVersion, RemoteHost ...): the
  // request's own; a response keeps what a script writes for itself.
  virtual std::string& Var(std::string TRequest::*Member, const char* Name) = 0;
  // Members rather than temporaries, because a script receives a pointer to them. The getters
  // refill CookieFields on a read, and for a request the other three as well, so edits made to
  // such a list are gone at the next read; cookies change when a list is assigned back. For a
  // response ContentFields and QueryFields are handed out as they stand, and CustomLines takes the
  // place of CustomHeaders.
  TScriptStringList CookieFields, ContentFields, QueryFields, CustomHeaders;
};

// Replaces the whole content of L. The field {"a", "1"} becomes the line "a=1", and one with an
// empty value keeps its sign: "a=". The update bracket groups the clearing and the adding into one
// change of the list.
void FillList(TScriptStringList& L, const TFieldList& Fields) {
  L.BeginUpdate();
  L.Clear();
  for (const auto& [N, V] : Fields)
    L.Add(N + "=" + V);
  L.EndUpdate();
}

// The name=value lines of a script's string list.
TFieldList FieldsOf(TScriptStrings* From) {
  TFieldList L;
  // A script that assigns nil gets an empty field list, which clears the cookies it is assigned
  // to.
  if (!From) return L;
  const TStringList& Lines = From->List();
  for (int I = 0; I < Lines.Count(); ++I) {
    const std::string& Line = Lines[I];
    // The first "=" splits, so "a=b=c" gives the name "a" and the value "b=c". A line without the
    // sign becomes a name with an empty value.
    const size_t Eq = Line.find('=');
    if (Eq == std::string::npos)
      L.emplace_back(Line, std::string());
    else
      L.emplace_back(Line.substr(0, Eq), Line.substr(Eq + 1));
  }
  return L;
}

// An upload of the request: its file is read through Stream, opened on
// first use.
class TScriptUploadedFile : public TCollectionItem {
public:
  // The wrapper refers to the request's upload and does not copy it, so the request has to outlive
  // it, and a property a script writes changes the server's own record.
  explicit TScriptUploadedFile(TUploadedFile& F) : File(F) {}
  std::string_view ImplClassName() const override { return "TUploadedFile"; }
  TStream& Stream() {
    // The same stream comes back on later reads of the property, so its position carries on from
    // where the script left it. Sharing is not restricted, which lets others open the file while
    // the script holds it.
    if (!FStream)
      FStream = std::make_unique<TFileStream>(File.TempPath(), fmOpenRead | fmShareDenyNone);
    return *FStream;
  }
  TUploadedFile& File;

private:
  // Owned here: the file is closed when this item goes, and a script must not free the stream
  // itself.
  std::unique_ptr<TFileStream> FStream;
};

class TScriptUploadedFiles : public TCollection {
public:
  TScriptUploadedFiles() : TCollection(typeid(TScriptUploadedFile)) {}
  std::string_view ImplClassName() const override { return "TUploadedFiles"; }
};

// The request as scripts see it. It works on the server's TRequest directly, so what a script
// writes is at once visible to whoever reads that request later. The upload items are made in the
// constructor, in the order of R.Files; uploads added to the request afterwards would not appear
// in Files.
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
    // Names match without regard to case, and the first match keeps its place and its spelling:
    // writing "content-type" changes the value of an existing "Content-Type". An empty value is
    // stored as an empty field, whereas the response's SetHeader takes the field away.
    for (auto& [N, V] : Req.Headers)
      if (SameText(N, Name)) {
        V = std::string(Value);
        return;
      }
    Req.Headers.emplace_back(std::string(Name), std::string(Value));
  }
  // The pointer to member picks the field of the request; the name is needed just by the response,
  // which has no such fields.
  std::string& Var(std::string TRequest::*Member, const char*) override { return Req.*Member; }
  TRequest& Req;
};

// Holds its cookie by value: nothing reaches the response until Flush copies it there.
class TScriptCookie : public TCollectionItem {
public:
  std::string_view ImplClassName() const override { return "TCookie"; }
  TCookie C;
};

class TScriptCookies : public TCollection {
public:
  TScriptCookies() : TCollection(typeid(TScriptCookie)) {}
  std::string_view ImplClassName() const override { return "TCookies"; }
  // Names are compared without regard to case and the first match counts, as in IndexOf. A missing
  // name gives null here: CookieByName turns that into an error, FindCookie hands it to the script
  // as nil. The cast relies on the items being TScriptCookie, which is what ReplaceCookies and the
  // script's Add put in.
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

// Header fields only the server writes: the framing of the reply and the
// fields of its connection (hop-by-hop: a proxy between would take them for
// its own), the date and the name every reply carries, the session's
// cookies (a script's cookies go through Cookies, where they are checked
// and kept apart from the session's) and the security headers every page
// carries. Content-Encoding is not among them: the server encodes nothing
// itself, so a script that sends content compressed already says so there,
// and the length counts the bytes it sent.
bool ServerOwnedHeader(std::string_view Name) {
  static constexpr std::string_view Owned[] = {"Content-Length",
                                               "Transfer-Encoding",
                                               "Connection",
                                               "Keep-Alive",
                                               "Upgrade",
                                               "TE",
                                               "Trailer",
                                               "Proxy-Connection",
                                               "Date",
                                               "Server",
                                               "Set-Cookie",
                                               "X-Content-Type-Options",
                                               "Referrer-Policy",
                                               "Content-Security-Policy",
                                               "Strict-Transport-Security"};
  for (std::string_view O : Owned)
    if (SameText(Name, O)) return true;
  return false;
}

// A cookie a script may not set: one of the session's, whichever property
// names it.
void CheckScriptCookieName(std::string_view Name) {
  // Called wherever a script can name a cookie: the Name property, CookieFields, the SetCookie
  // text, and once more in Flush. A new way to name one has to call it too.
  if (IsSessionCookieName(Name))
    throw EInvalidOperation("Cookie \"" + std::string(Name) +
                            "\" is the session's own: a script cannot set, change or clear it");
}

// A Set-Cookie text a script writes itself ("name=value; Path=/x"): the
// name is what stands before the first "=" of its first part; a text
// without one, or without a name, would be a nameless cookie, which a
// browser sends back as whatever its value says.
void CheckSetCookieText(std::string_view Text) {
  // Without a ";" find gives npos and the whole text is the pair. " a =1; Path=/x" gives the pair
  // " a =1" and, after trimming, the name "a".
  const std::string_view Pair = Text.substr(0, Text.find(';'));
  const size_t Eq = Pair.find('=');
  std::string_view Name = Pair.substr(0, Eq);
  // Blanks go before the name is compared, because browsers drop them too: " name=1" would
  // otherwise pass as a different cookie from "name".
  while (!Name.empty() && (Name.front() == ' ' || Name.front() == '\t'))
    Name.remove_prefix(1);
  while (!Name.empty() && (Name.back() == ' ' || Name.back() == '\t'))
    Name.remove_suffix(1);
  // With no "=" the name above is the whole pair, so the missing sign has to be tested separately
  // from the empty name.
  if (Eq == std::string_view::npos || Name.empty())
    throw EInvalidOperation("Invalid Set-Cookie text \"" + std::string(Text) +
                            "\": name=value expected");
  CheckScriptCookieName(Name);
}

// A status a script's reply may have: a final one (no 1xx, which would
// leave the client waiting for the reply proper) that HTTP defines a class
// for.
bool ScriptStatus(int64_t Code) {
  // Compared as 64 bits, before the callers narrow to int: 4294967496 is refused here, while its
  // low 32 bits would read as 200.
  return Code >= 200 && Code <= 599;
}
constexpr std::string_view StatusRange = ": a reply's status is from 200 to 599";

// The characters of an HTTP token: ASCII letters and digits plus the listed signs. Spaces, ":",
// "/" and bytes above 127 fail, independent of the locale.
bool HeaderNameChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(C) != std::string_view::npos;
}

// Why a CustomHeaders line of a response cannot go out as a header field;
// empty when it can. A line is Name=Value, the name an HTTP token (a status
// line "HTTP/1.1 200 OK" is none).
std::string HeaderLineError(const std::string& Line) {
  const size_t Eq = Line.find('=');
  const std::string Name = Line.substr(0, Eq);
  // The length 3 is given because the set includes the zero byte, at which a plain literal would
  // end. The whole line is searched, not just the name, since a break inside the value would start
  // another header field in the reply.
  if (Line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return "Header line \"" + Name + "\" holds a line break";
  // "X-Tag=1" passes; "X-Tag", "=1" and "X Tag=1" do not. An empty value, as in "X-Tag=", is
  // allowed.
  if (Eq == std::string::npos || Name.empty() ||
      !std::all_of(Name.begin(), Name.end(), HeaderNameChar))
    return "Invalid header line \"" + Line + "\": Name=Value expected";
  if (ServerOwnedHeader(Name)) return "Header \"" + Name + "\" is set by the server";
  return {};
}

// A response's CustomHeaders: the response's own lines, checked on every
// change. A line that cannot go out is taken out again and raised, so the
// script's error names the line that added it and the list keeps only
// lines that are sent.
class TResponseHeaderLines : public TScriptStringList {
public:
  TResponseHeaderLines() {
    // The check comes before FireChange, so a refused line leaves by the exception and the change
    // is not announced. The hooks capture this, so the object must stay where it was built.
    OnChange.Fn = [this] {
      if (FQuiet) return;
      CheckLines();
      FireChange();
    };
    OnChanging.Fn = [this] {
      if (!FQuiet) FireChanging();
    };
  }

private:
  void CheckLines() {
    for (int I = 0; I < Count(); ++I) {
      // The message is made from the line while it is still in the list, because Delete below
      // removes it.
      std::string Error = HeaderLineError(Strings(I));
      if (Error.empty()) continue;
      // Delete is a change as well and runs both hooks again. The flag makes them return at once;
      // without it the check would re-enter itself in the middle of the removal.
      FQuiet = true;
      Delete(I);
      FQuiet = false;
      throw EInvalidOperation(Error);
    }
  }
  bool FQuiet = false;
};

// The response as scripts see it, with two kinds of state. Status, header properties and Content
// act on the server's TResponse at once. Contents, ContentStream, Cookies and CustomHeaders are
// collected here and reach it in Flush, which runs before an early send and again after the
// handler returns. Flush therefore has to bear being called twice.
class TScriptHttpResponse : public TScriptHttpHeader {
public:
  explicit TScriptHttpResponse(TResponse& R) : Res(R) {}
  std::string_view ImplClassName() const override { return "TFPHTTPConnectionResponse"; }
  std::string Header(std::string_view Name) const override { return Res.GetHeader(Name); }
  // A property's field: those the server owns are refused as in
  // CustomHeaders; SetCookie, a script's own cookie text, may name none of
  // the session's.
  void SetHeader(std::string_view Name, std::string_view Value) override {
    // Tested first because Set-Cookie is also among the server-owned names: the other order would
    // refuse the SetCookie property altogether.
    if (SameText(Name, "Set-Cookie")) {
      // An empty text asks for removal and has no name to check.
      if (!Value.empty()) CheckSetCookieText(Value);
    } else if (ServerOwnedHeader(Name)) {
      throw EInvalidOperation("Header \"" + std::string(Name) + "\" is set by the server");
    }
    // Assigning an empty string to a property removes the field from the reply instead of sending
    // it empty.
    if (Value.empty())
      Res.RemoveHeader(Name);
    else
      Res.SetHeader(Name, Value);
  }
  std::string& Var(std::string TRequest::*, const char* Name) override {
    // The variable is made on first use under the property's name; the pointer to member is
    // ignored, so callers here may pass null. The two version variables read as "1.1" while they
    // are empty, also after a script has assigned an empty string.
    auto It = Vars.try_emplace(Name).first;
    if (It->second.empty() &&
        (std::string_view(Name) == "HttpVersion" || std::string_view(Name) == "ProtocolVersion"))
      It->second = "1.1";
    return It->second;
  }
  // A map keeps its entries in place when others are added, so the reference that Var returns
  // stays valid.
  std::map<std::string, std::string, std::less<>> Vars;
  // Contents from now on: the body as lines, taken from the body so far.
  void UseContents() {
    // The body is loaded once. A second load would overwrite the lines a script has edited since,
    // and from here on Flush takes the body from the list.
    if (ContentsUsed) return;
    ContentsList.SetText(Res.Body);
    ContentsUsed = true;
  }
  // "HTTP/1.1 201 Created": the version, the status and its text.
  void SetFirstHeaderLine(const std::string& Line) {
    // For "HTTP/1.1 201 Created" Sp is 8 and CodeEnd is 12, which gives the version "HTTP/1.1",
    // the code text "201" and the reason "Created".
    const size_t Sp = Line.find(' ');
    const std::string Version = Line.substr(0, Sp);
    int64_t Code = 0;
    // The text after the code is optional. In "HTTP/1.1 204" there is no second space, CodeEnd is
    // npos, and the code text runs to the end of the line.
    const size_t CodeEnd = Sp == std::string::npos ? Sp : Line.find(' ', Sp + 1);
    const std::string CodeText =
        Sp == std::string::npos ? std::string() : Line.substr(Sp + 1, CodeEnd - Sp - 1);
    // Size 5 is a bare "HTTP/" without a number. The code must be three characters long and at
    // least 100, which refuses "99" and "099". Line breaks are refused because the reason goes
    // into the reply's first line.
    if (!Version.starts_with("HTTP/") || Version.size() == 5 || CodeText.size() != 3 ||
        !TryStrToInt64(CodeText, Code) || Code < 100 ||
        Line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      throw EInvalidOperation("Invalid status line \"" + Line + "\"");
    // A well-formed line such as "HTTP/1.1 100 Continue" fails here, with the allowed range in the
    // message. Both checks come before the first assignment, so a refused line leaves the response
    // as it was.
    if (!ScriptStatus(Code))
      throw EInvalidOperation("Invalid status line \"" + Line + "\"" + std::string(StatusRange));
    // Cuts off "HTTP/", leaving "1.1". The version stays in Vars for scripts to read back; Flush
    // does not pass it to the server's response.
    Var(nullptr, "HttpVersion") = Version.substr(5);
    Res.Code = int(Code);
    Res.Reason = CodeEnd == std::string::npos ? std::string() : Line.substr(CodeEnd + 1);
  }
  // The cookies to set as name=value pairs, and replaced by such pairs.
  TFieldList CookieList() const {
    // Names and values are taken, the attributes are not. Reading CookieFields and assigning the
    // list back therefore makes new cookies without the former Path, Domain or Expires.
    TFieldList L;
    for (int I = 0; I < Cookies.Count(); ++I) {
      const TCookie& C = static_cast<TScriptCookie*>(Cookies.Items(I))->C;
      L.emplace_back(C.Name, C.Value);
    }
    return L;
  }
  void ReplaceCookies(const TFieldList& L) {
    // The names are checked in a pass of their own, before Clear: one refused name then leaves the
    // present cookies untouched.
    for (const auto& F : L)
      CheckScriptCookieName(F.first);
    Cookies.Clear();
    for (const auto& [N, V] : L) {
      auto K = std::make_unique<TScriptCookie>();
      K->C.Name = N;
      K->C.Value = V;
      // Both attributes are switched off explicitly, as in the script's Add, so they are not sent
      // unasked. A script can turn HttpOnly on through its property.
      K->C.SameSiteLax = false;
      K->C.HttpOnly = false;
      Cookies.Add(std::move(K));
    }
  }
  // The body the script gave as lines or as a stream, and the cookies it
  // set, go onto the server's response.
  void Flush() {
    // The lines come first and the stream second, so the stream's bytes win when a script has used
    // both.
    if (ContentsUsed) Res.Body = ContentsList.Text();
    // The link's Obj is null once the script's stream is gone; the body then stays as it is.
    if (ContentStream && ContentStream->Obj) {
      auto* S = static_cast<TStream*>(ContentStream->Obj);
      // A script that has just written the stream leaves its position at the end, where ReadRest
      // would find nothing.
      S->SetPosition(0);
      Res.Body = S->ReadRest();
      // Released after its bytes are copied into the body, and through the runner that assigned
      // it, since the stream belongs to the script's side.
      if (FreeContentStream && StreamRunner) StreamRunner->Release(S);
      // Dropping the link keeps a second Flush from reading, or releasing, the stream again; the
      // body already holds the bytes.
      ContentStream.reset();
    }
    // Cookies and header fields can no longer reach the client once the headers are out. The body
    // above is still updated, for a script that sent its headers early and filled in the content
    // afterwards.
    if (Res.HeadersSent) return;
    // Each name was checked when it was set; checked again here, where it
    // would replace the session's cookie of this reply.
    for (int I = 0; I < Cookies.Count(); ++I) {
      const TCookie& C = static_cast<TScriptCookie*>(Cookies.Items(I))->C;
      CheckScriptCookieName(C.Name);
      Res.SetCookie(C);
    }
    // A script that did not read CustomHeaders has no lines here, and the response's fields stay
    // as they are.
    if (!CustomUsed) return;
    // A line the script deleted takes its header away; the rest are set.
    for (const std::string& Name : CustomShown)
      if (CustomLines.IndexOfName(Name) < 0) Res.RemoveHeader(Name);
    for (int I = 0; I < CustomLines.Count(); ++I) {
      const std::string& Line = CustomLines[I];
      // The lines are tested once more, and one that cannot go out is left out here rather than
      // raised.
      if (!HeaderLineError(Line).empty()) continue;
      const size_t Eq = Line.find('=');
      // Goes to the server's response directly and not through this class's SetHeader, so a line
      // "X-Tag=" passes on an empty value where the property's setter would remove the field.
      Res.SetHeader(Line.substr(0, Eq), Line.substr(Eq + 1));
    }
  }
  // CustomHeaders from now on: the response's fields that no property
  // reads and the server does not own, as Name=Value lines.
  template <class PropertyField>
  void UseCustomHeaders(PropertyField IsPropertyField) {
    // The fields are taken over at the first read. Doing it again would bring back lines the
    // script has deleted.
    if (CustomUsed) return;
    CustomUsed = true;
    // A copy, because the filter below erases from it. Fields that have a property are left out
    // for a reason: Flush writes the lines back, and a line with the old value would undo a later
    // write to the property.
    TFieldList L = Res.Headers();
    std::erase_if(
        L, [&](const auto& F) { return IsPropertyField(F.first) || ServerOwnedHeader(F.first); });
    CustomLines.BeginUpdate();
    for (const auto& [N, V] : L) {
      // Remembers which fields were offered as lines. Flush compares these names with the lines
      // that are left to tell which ones the script deleted.
      CustomShown.push_back(N);
      CustomLines.Add(N + "=" + V);
    }
    CustomLines.EndUpdate();
  }
  TResponseHeaderLines CustomLines;
  std::vector<std::string> CustomShown;
  bool CustomUsed = false;
  // Not owned. The request handler builds this wrapper for a single call, during which the
  // server's response is alive.
  TResponse& Res;
  TScriptCookies Cookies;
  // The server's response has no port of its own, so the value a script writes is kept here; it
  // reads 0 until then.
  uint16_t ServerPort = 0;
  TScriptStringList ContentsList;
  bool ContentsUsed = false;
  std::shared_ptr<HostLink> ContentStream; // weak: the script's object
  // The runner of the script that assigned ContentStream, set together with it; Flush needs it to
  // release the stream.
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

// Declared for the response class alone. The table also decides what a response's CustomHeaders
// shows: a field added here disappears from those lines. For a request these fields have no
// property, so its Cache-Control, for example, is listed in CustomHeaders.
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

// Null when the object is the response. The accessors below test this first and then use
// AsResponse without a test, which holds as long as THttpHeader objects are one of the two; a
// third kind would have to be handled in each of them.
TScriptHttpRequest* AsRequest(TScriptHttpHeader& H) {
  return dynamic_cast<TScriptHttpRequest*>(&H);
}
TScriptHttpResponse* AsResponse(TScriptHttpHeader& H) {
  return dynamic_cast<TScriptHttpResponse*>(&H);
}

// A request variable as a read-write String property.
void VarText(pascal::Compiler& C, const char* Name, std::string TRequest::*Member) {
  // The accessors keep the pointer Name and not a copy of the text, so it has to be a literal or
  // something else that lives as long as the declarations.
  C.DeclareProperty("THttpHeader", Name, "String", A::ReadWrite,
                    Method<TScriptHttpHeader>([Name, Member](TScriptHttpHeader& X, HostCall& H) {
                      ResultStr(H, X.Var(Member, Name));
                    }),
                    Method<TScriptHttpHeader>([Name, Member](TScriptHttpHeader& X, HostCall& H) {
                      X.Var(Member, Name) = StrArg(H, 0);
                    }));
}

void DeclareHeader(pascal::Compiler& C) {
  C.DeclareClass<TScriptHttpHeader>("THttpHeader", "TObject");
  for (const auto& [Prop, Field] : HeaderFields) {
    const std::string F = Field;
    C.DeclareProperty("THttpHeader", Prop, "String", A::ReadWrite,
                      Method<TScriptHttpHeader>(
                          [F](TScriptHttpHeader& X, HostCall& H) { ResultStr(H, X.Header(F)); }),
                      Method<TScriptHttpHeader>([F](TScriptHttpHeader& X, HostCall& H) {
                        // The virtual call decides whether the write is allowed. On a request it
                        // simply changes the field; on a response, Date, Server and Connection
                        // raise an error although the property is declared as writable.
                        X.SetHeader(F, StrArg(H, 0));
                      }));
  }
  // A request's length is the one its header announced (a multipart body
  // is not kept as text); a response's the one a script set, else its body's.
  C.DeclareProperty("THttpHeader", "ContentLength", "Integer", A::ReadWrite,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X)) {
                        int64_t N = 0;
                        // With no such header, or one that is not a number, the size of the body
                        // text is used instead.
                        if (TryStrToInt64(R->Req.GetHeader("Content-Length"), N))
                          return ResultInt(H, N);
                        return ResultInt(H, int64_t(R->Req.Body.size()));
                      }
                      const TResponse& Res = AsResponse(X)->Res;
                      // A negative ContentLength means that none was set. With -1 and a body of 20
                      // bytes the property reads 20.
                      ResultInt(H, Res.ContentLength >= 0 ? Res.ContentLength
                                                          : int64_t(Res.Body.size()));
                    }),
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      const int64_t N = IntArg(H, 0);
                      // Refused because in the response a negative number stands for "not set".
                      if (N < 0)
                        throw EInvalidOperation("Invalid content length " + std::to_string(N));
                      if (TScriptHttpRequest* R = AsRequest(X))
                        return R->SetHeader("Content-Length", std::to_string(N));
                      AsResponse(X)->Res.ContentLength = N;
                    }));
  VarText(C, "HttpVersion", &TRequest::HttpVersion);
  VarText(C, "ProtocolVersion", &TRequest::ProtocolVersion);
  VarText(C, "PathInfo", &TRequest::PathPart);
  VarText(C, "PathTranslated", &TRequest::PathTranslated);
  VarText(C, "ScriptName", &TRequest::ScriptName);
  VarText(C, "RemoteAddr", &TRequest::RemoteAddress);
  VarText(C, "RemoteHost", &TRequest::RemoteHost);
  VarText(C, "Method", &TRequest::Method);
  VarText(C, "URL", &TRequest::Url);
  VarText(C, "Query", &TRequest::QueryString);
  C.DeclareProperty("THttpHeader", "Content", "String", A::ReadWrite,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X)) return ResultStr(H, R->Req.Body);
                      // This is the server's body itself. Once Contents or ContentStream is in
                      // use, Flush replaces it with theirs.
                      ResultStr(H, AsResponse(X)->Res.Body);
                    }),
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X))
                        R->Req.Body = StrArg(H, 0);
                      else
                        AsResponse(X)->Res.Body = StrArg(H, 0);
                    }));
  C.DeclareProperty("THttpHeader", "ServerPort", "Word", A::ReadWrite,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X))
                        return ResultInt(H, R->Req.ServerPort);
                      ResultInt(H, AsResponse(X)->ServerPort);
                    }),
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      const auto Port = uint16_t(IntArg(H, 0));
                      if (TScriptHttpRequest* R = AsRequest(X))
                        R->Req.ServerPort = Port;
                      else
                        AsResponse(X)->ServerPort = Port;
                    }));
  // A request's cookies are the ones the browser sent, a response's those it
  // sets; writing replaces them.
  C.DeclareProperty("THttpHeader", "CookieFields", "TStrings", A::ReadWrite,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      if (TScriptHttpRequest* R = AsRequest(X))
                        FillList(X.CookieFields, R->Req.Cookies);
                      else
                        FillList(X.CookieFields, AsResponse(X)->CookieList());
                      SetResultObject(H, &X.CookieFields);
                    }),
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      // The fields are copied out of the script's list first, so assigning the
                      // object's own CookieFields list to it works as well. The response checks
                      // the names in ReplaceCookies; a request takes them as given.
                      TFieldList L = FieldsOf(pascal::ObjectArg<TScriptStrings>(H, 0));
                      if (TScriptHttpRequest* R = AsRequest(X))
                        R->Req.Cookies = std::move(L);
                      else
                        AsResponse(X)->ReplaceCookies(L);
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
                        // A query part without a name is listed by its text.
                        for (const TQueryParam& P : R->Req.QueryFields)
                          L.emplace_back(P.Name.empty() ? P.Text : P.Name, P.Value);
                        X.QueryFields.BeginUpdate();
                        X.QueryFields.Clear();
                        // A field with an empty value is listed by its name alone: "a" and not
                        // "a=". When the name itself holds a "=", the sign is still added, so that
                        // the line does not look like a different name with a value.
                        for (const auto& [N, V] : L)
                          X.QueryFields.Add(
                              V.empty() && N.find('=') == std::string::npos ? N : N + "=" + V);
                        X.QueryFields.EndUpdate();
                      }
                      SetResultObject(H, &X.QueryFields);
                    }));
  // A request's fields that no property reads, as lines; a response's own
  // list, whose lines go out as header fields.
  C.DeclareProperty("THttpHeader", "CustomHeaders", "TStringList", A::ReadOnly,
                    Method<TScriptHttpHeader>([](TScriptHttpHeader& X, HostCall& H) {
                      // Content-Length is named separately because its property is declared on its
                      // own and is not in the table.
                      auto IsPropertyField = [](std::string_view Name) {
                        for (const auto& [Prop, Field] : HeaderFields)
                          if (SameText(Name, Field)) return true;
                        return SameText(Name, "Content-Length");
                      };
                      if (TScriptHttpResponse* R = AsResponse(X)) {
                        // A response has the properties of both tables, so both are left out of
                        // its lines.
                        R->UseCustomHeaders([&](std::string_view Name) {
                          for (const auto& [Prop, Field] : ResponseFields)
                            if (SameText(Name, Field)) return true;
                          return IsPropertyField(Name);
                        });
                        // The same list is returned on later reads and feeds Flush. The request's
                        // list below is rebuilt from its headers on a read, and edits to it do not
                        // reach the request.
                        return SetResultObject(H, &R->CustomLines);
                      }
                      // A copy: the filter must not erase the fields from the request itself.
                      TFieldList L = AsRequest(X)->Req.Headers;
                      std::erase_if(L, [&](const auto& F) { return IsPropertyField(F.first); });
                      FillList(X.CustomHeaders, L);
                      SetResultObject(H, &X.CustomHeaders);
                    }));
}

void DeclareCookies(pascal::Compiler& C) {
  C.DeclareClass<TScriptCookie>("TCookie", "TCollectionItem");
  // For the texts that are stored unchecked. Name is declared separately because its setter has to
  // refuse the session's cookies. The compiler is captured by reference for the time of the
  // declarations alone; the accessors keep just the pointer to member.
  auto Text = [&C](const char* Name, std::string TCookie::*M) {
    C.DeclareProperty(
        "TCookie", Name, "String", A::ReadWrite,
        Method<TScriptCookie>([M](TScriptCookie& K, HostCall& H) { ResultStr(H, K.C.*M); }),
        Method<TScriptCookie>([M](TScriptCookie& K, HostCall& H) { K.C.*M = StrArg(H, 0); }));
  };
  C.DeclareProperty(
      "TCookie", "Name", "String", A::ReadWrite,
      Method<TScriptCookie>([](TScriptCookie& K, HostCall& H) { ResultStr(H, K.C.Name); }),
      Method<TScriptCookie>([](TScriptCookie& K, HostCall& H) {
        // Checked before it is stored, so a refused name leaves the cookie with its former one.
        CheckScriptCookieName(StrArg(H, 0));
        K.C.Name = StrArg(H, 0);
      }));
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
                    // The new cookie belongs to the collection and the script gets a pointer to
                    // it. It is in the list before it has a name, which the script sets through
                    // the checked property.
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
  // Takes functions instead of pointers to members, since part of an upload's fields sit behind
  // getters and setters and the others are plain members.
  auto Text = [&C](const char* Name, std::function<std::string(const TUploadedFile&)> Get,
                   std::function<void(TUploadedFile&, std::string)> Set) {
    C.DeclareProperty("TUploadedFile", Name, "String", A::ReadWrite,
                      Method<TScriptUploadedFile>([Get](TScriptUploadedFile& U, HostCall& H) {
                        ResultStr(H, Get(U.File));
                      }),
                      Method<TScriptUploadedFile>([Set](TScriptUploadedFile& U, HostCall& H) {
                        Set(U.File, StrArg(H, 0));
                      }));
  };
  Text(
      "FieldName", [](const TUploadedFile& F) { return F.FieldName(); },
      [](TUploadedFile& F, std::string V) { F.SetFieldName(std::move(V)); });
  Text(
      "FileName", [](const TUploadedFile& F) { return F.FileName(); },
      [](TUploadedFile& F, std::string V) { F.SetFileName(std::move(V)); });
  Text(
      "ContentType", [](const TUploadedFile& F) { return F.ContentType(); },
      [](TUploadedFile& F, std::string V) { F.SetContentType(std::move(V)); });
  Text(
      "Disposition", [](const TUploadedFile& F) { return F.Disposition; },
      [](TUploadedFile& F, std::string V) { F.Disposition = std::move(V); });
  // Only what scripts see: the content is still read from, and removed at,
  // the place the server stored it.
  Text(
      "LocalFileName", [](const TUploadedFile& F) { return F.LocalFileName; },
      [](TUploadedFile& F, std::string V) { F.LocalFileName = std::move(V); });
  Text(
      "Description", [](const TUploadedFile& F) { return F.Description; },
      [](TUploadedFile& F, std::string V) { F.Description = std::move(V); });
  C.DeclareProperty("TUploadedFile", "Size", "Int64", A::ReadWrite,
                    Method<TScriptUploadedFile>([](TScriptUploadedFile& U, HostCall& H) {
                      ResultInt(H, int64_t(U.File.Size));
                    }),
                    Method<TScriptUploadedFile>([](TScriptUploadedFile& U, HostCall& H) {
                      // The field is unsigned: a script's -1 would turn into 18446744073709551615,
                      // so negative sizes are stored as 0.
                      U.File.Size = uint64_t(std::max<int64_t>(0, IntArg(H, 0)));
                    }));
  C.DeclareProperty("TUploadedFile", "Stream", "TStream", A::ReadOnly,
                    Method<TScriptUploadedFile>([](TScriptUploadedFile& U, HostCall& H) {
                      // The first read opens the file, so an error in opening it surfaces here and
                      // not when the request object is made.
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
                      if (!ScriptStatus(Code))
                        throw EInvalidOperation("Invalid status code " + std::to_string(Code) +
                                                std::string(StatusRange));
                      // The reason text is left alone: a script that changes Code sets CodeText
                      // itself, or writes both through FirstHeaderLine.
                      R.Res.Code = int(Code);
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "CodeText", "String", A::ReadWrite,
                    Method<TScriptHttpResponse>(
                        [](TScriptHttpResponse& R, HostCall& H) { ResultStr(H, R.Res.Reason); }),
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      const std::string& T = StrArg(H, 0);
                      // A break here would end the status line early and turn the remainder into a
                      // header field.
                      if (T.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                        throw EInvalidOperation("Invalid status text");
                      R.Res.Reason = T;
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "FirstHeaderLine", "String", A::ReadWrite,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      // Built from the parts on a read, for example "HTTP/1.1 200 OK"; the version
                      // is "1.1" unless a script has set another.
                      ResultStr(H, "HTTP/" + R.Var(nullptr, "HttpVersion") + " " +
                                       std::to_string(R.Res.Code) + " " + R.Res.Reason);
                    }),
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      R.SetFirstHeaderLine(StrArg(H, 0));
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "Contents", "TStrings", A::ReadWrite,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      // Reading is enough to switch to the lines, because the script can edit the
                      // list it receives without assigning it back.
                      R.UseContents();
                      SetResultObject(H, &R.ContentsList);
                    }),
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      // Marks the lines as used even when nil follows: the list is then cleared,
                      // and Flush gives the reply an empty body.
                      R.UseContents();
                      TScriptStrings* From = pascal::ObjectArg<TScriptStrings>(H, 0);
                      // Assigning the list to itself changes nothing and must not reach Assign,
                      // which would have the same list as source and target.
                      if (From == &R.ContentsList) return;
                      if (From)
                        R.ContentsList.Assign(From->List());
                      else
                        R.ContentsList.Clear();
                    }));
  C.DeclareProperty("TFPHTTPConnectionResponse", "ContentStream", "TStream", A::ReadWrite,
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      SetResultObject(H, R.ContentStream ? R.ContentStream->Obj : nullptr);
                    }),
                    Method<TScriptHttpResponse>([](TScriptHttpResponse& R, HostCall& H) {
                      TStream* S = pascal::ObjectArg<TStream>(H, 0);
                      // A link is kept instead of the stream's address, so a stream the script
                      // frees before Flush is noticed there. Assigning nil drops the former
                      // stream.
                      R.ContentStream = S ? S->Link() : nullptr;
                      R.StreamRunner = &H.Run;
                      // The stream replaces lines prepared earlier. If the script reads Contents
                      // after this, the list is loaded from the response's body again.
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
    // Sender is the server's way to send before the handler returns; a response without one can be
    // sent just in the normal way, after the handler.
    if (!R.Res.Sender) throw EInvalidOperation("This response cannot be sent early");
    // Has to come before the sending: the body, cookies and custom lines are not on the server's
    // response until Flush puts them there.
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
  // The order of the parameters is the one in which TScriptRequestHandler fills Args: session,
  // request, response. A change to one has to be made in the other.
  C.DeclareType("TWebServerRequestHandler",
                "function (Sender: TObject; var ARequest: TFPHTTPConnectionRequest; var "
                "AResponse : TFPHTTPConnectionResponse): Boolean");
}

// The scripts' object of the request the session is serving; null when it
// serves none. Made on first use, it lives until the request ends.
TScriptHttpRequest* SessionRequest(TSession& S) {
  if (!S.Request) return nullptr;
  auto* Made = dynamic_cast<TScriptHttpRequest*>(S.RequestObject.get());
  // A wrapper made for a different request is not reused: it refers to that request and its
  // uploads. Comparing the addresses tells the two apart.
  if (!Made || &Made->Req != S.Request) {
    auto Fresh = std::make_unique<TScriptHttpRequest>(*S.Request);
    // The plain pointer is taken before the move. The assignment then destroys the former wrapper,
    // with its upload items and their open streams.
    Made = Fresh.get();
    S.RequestObject = std::move(Fresh);
  }
  return Made;
}

// The session's request handler: the script procedure, called with the
// session's object of the request (Session.Request is the same object) and
// a wrapper of the response that lives for the call.
struct TScriptRequestHandler {
  // Shared because std::function copies its target: the copies then work with one event, and the
  // getter of OnHandleRequest reads the script's procedure from it.
  std::shared_ptr<pascal::ScriptEvent> Event;
  bool operator()(TSession& S, TRequest& Req, TResponse& Res) const {
    // Used when the session is not serving this very request, for which it then has no object.
    // Declared out here so that it outlives the call of the script.
    std::unique_ptr<TScriptHttpRequest> Own;
    TScriptHttpRequest* Request = S.Request == &Req ? SessionRequest(S) : nullptr;
    if (!Request) {
      Own = std::make_unique<TScriptHttpRequest>(Req);
      Request = Own.get();
    }
    TScriptHttpResponse Response(Res);
    Variant Result;
    std::vector<pascal::EventArg> Args{pascal::EventArg(&S), pascal::EventArg(Request),
                                       pascal::EventArg(&Response)};
    // When the event is not run, Flush is skipped: collected cookies, lines and contents are
    // dropped with the wrapper.
    if (!Event->Invoke(Args, &Result)) return false;
    // The last moment for it, since the wrapper and what it has collected end with this function.
    Response.Flush();
    return Result.AsBoolean();
  }
};

} // namespace

// THttpHeader comes before the two classes that derive from it, and TCookies and TUploadedFiles
// before the properties of those types. Keep that order when adding a class.
void DeclareHttpApi(pascal::Compiler& C) {
  DeclareHeader(C);
  DeclareCookies(C);
  DeclareUploads(C);
  DeclareRequestResponse(C);
}

// Adds to the class TSession, which it does not declare itself, and uses types that DeclareHttpApi
// declares.
void DeclareSessionHttpApi(pascal::Compiler& C) {
  C.DeclareProperty(
      "TSession", "Request", "TFPHTTPConnectionRequest", A::ReadOnly,
      Method<TSession>([](TSession& S, HostCall& H) { SetResultObject(H, SessionRequest(S)); }));
  C.DeclareProperty("TSession", "OnHandleRequest", "TWebServerRequestHandler", A::ReadWrite,
                    Method<TSession>([](TSession& S, HostCall& H) {
                      // The target is null when no handler is set and also when it is some other
                      // callable than a script's; the property reads as nil in both cases.
                      if (auto* F = S.OnHandleRequest.target<TScriptRequestHandler>())
                        H.Result = F->Event->Get();
                      else
                        H.Result = Value::Heap(VK::Proc, nullptr);
                    }),
                    Method<TSession>([](TSession& S, HostCall& H) {
                      auto Event = std::make_shared<pascal::ScriptEvent>();
                      Event->Set(H.Arg(0));
                      // Assigning nil empties the function itself instead of storing a handler
                      // without a procedure, so a test of OnHandleRequest tells whether there is
                      // one.
                      if (!Event->Assigned())
                        S.OnHandleRequest = nullptr;
                      else
                        S.OnHandleRequest = TScriptRequestHandler{std::move(Event)};
                    }));
}

} // namespace kx
