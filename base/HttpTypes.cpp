/*
 * Holds the data of an HTTP exchange: a request's target split into path and query, uploads kept
 * as temporary files, and a reply's headers, cookies and body. SetHeader and AddCookie check text
 * before storing it, because CookieHeader joins the pieces without checking or escaping. Header
 * names are compared through SameText, while fields and request cookies need the exact name.
 */
#include "base/HttpTypes.h"

#include "base/CompilerQuirks.h"
#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kx {

namespace {

// A line break inside a value would end the header line early and turn the rest into a further
// header, so such text throws before it is stored.
void CheckHeaderText(std::string_view What, std::string_view S) {
  for (char C : S) {
    if (C == '\r' || C == '\n' || C == '\0')
      throw EInvalidOperation("Reply header " + std::string(What) +
                              ": line break or NUL refused in '" + std::string(S) + "'");
  }
}

} // namespace

std::string FieldValue(const TFieldList& L, std::string_view Name) {
  for (auto& [N, V] : L)
    if (N == Name) return V;
  return {};
}

// Tells a field that was sent empty from one not sent, which FieldValue answers alike.
bool HasField(const TFieldList& L, std::string_view Name) {
  for (auto& F : L)
    if (F.first == Name) return true;
  return false;
}

TUploadedFile::TUploadedFile(std::string FieldName, std::string FileName, std::string ContentType,
                             std::string TempPath)
    : FFieldName(std::move(FieldName)), FFileName(std::move(FileName)),
      FContentType(std::move(ContentType)), FTempPath(std::move(TempPath)) {
  // Changing LocalFileName later does not change which file the destructor deletes, as that goes
  // by FTempPath.
  LocalFileName = FTempPath;
}

// The object owns its temporary file; a failed delete is ignored, since a destructor must not
// throw.
TUploadedFile::~TUploadedFile() {
  std::error_code Ec;
  if (!FTempPath.empty()) std::filesystem::remove(FTempPath, Ec);
}

std::string TRequest::GetHeader(std::string_view Name) const {
  for (auto& [N, V] : Headers)
    if (SameText(N, Name)) return V;
  return {};
}

std::string TRequest::GetCookie(std::string_view Name) const {
  return FieldValue(Cookies, Name);
}

namespace {

// The path and query of a target in absolute form ("http://host/p?q"; RFC
// 9112 3.2.2), which a server must accept: only they address anything here.
// An empty path is "/".
std::string OriginForm(std::string_view Target) {
  size_t Start;
  if (StartsText("http://", Target))
    Start = 7;
  else if (StartsText("https://", Target))
    Start = 8;
  else
    return std::string(Target);
  size_t PathStart = Target.find_first_of("/?", Start);
  if (PathStart == std::string_view::npos) return "/";
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (Target[PathStart] == '?') return "/" + std::string(Target.substr(PathStart));
  KX_GCC12_NO_FALSE_RESTRICT_END
  return std::string(Target.substr(PathStart));
}

} // namespace

// Derives the parts from the target once scheme and host are dropped. "/app/page?x=1" gives
// PathPart "/app/page", QueryString "x=1" and ScriptName "/app".
void TRequest::SetUrl(std::string_view AsReceived) {
  const std::string Origin = OriginForm(AsReceived);
  std::string_view Target = Origin;
  Url = Origin;
  size_t Q = Target.find('?');
  PathPart = std::string(Target.substr(0, Q));
  QueryString = Q == std::string_view::npos ? std::string() : std::string(Target.substr(Q + 1));
  QueryFields = SplitQuery(QueryString);
  PathTranslated = PathPart;
  // The search starts at 1 to skip the leading slash; a single segment such as "/app" leaves
  // ScriptName empty.
  const size_t Second = PathPart.size() > 1 ? PathPart.find('/', 1) : std::string::npos;
  ScriptName = Second == std::string::npos ? std::string() : PathPart.substr(0, Second);
}

// Only the ending decides, so names with different prefixes match. Outer blanks go first, since a
// trailing one would hide the ending.
bool IsSessionCookieName(std::string_view Name) {
  while (!Name.empty() && (Name.front() == ' ' || Name.front() == '\t'))
    Name.remove_prefix(1);
  while (!Name.empty() && (Name.back() == ' ' || Name.back() == '\t'))
    Name.remove_suffix(1);
  return EndsText("_browserid", Name) || EndsText("_starturl", Name);
}

bool StatusHasNoBody(int Code) {
  return (Code >= 100 && Code < 200) || Code == 204 || Code == 304;
}

// A negative ContentLength sends the whole body. A length of 5 cuts an 8-byte body to 5 bytes,
// while one above the body's size changes nothing.
std::string_view TResponse::SentBody() const {
  if (StatusHasNoBody(Code)) return {};
  std::string_view B = Body;
  if (ContentLength >= 0 && uint64_t(ContentLength) < B.size())
    B = B.substr(0, size_t(ContentLength));
  return B;
}

// An existing header keeps its place and its first spelling of the name; only the value is
// replaced.
void TResponse::SetHeader(std::string_view Name, std::string_view Value) {
  CheckHeaderText(Name, Name);
  CheckHeaderText(Name, Value);
  for (auto& [N, V] : FHeaders) {
    if (SameText(N, Name)) {
      V = std::string(Value);
      return;
    }
  }
  FHeaders.emplace_back(std::string(Name), std::string(Value));
}

void TResponse::RemoveHeader(std::string_view Name) {
  std::erase_if(FHeaders, [&](auto& H) { return SameText(H.first, Name); });
}

std::string TResponse::GetHeader(std::string_view Name) const {
  for (auto& [N, V] : FHeaders)
    if (SameText(N, Name)) return V;
  return {};
}

// Appends without looking for the same name, so several cookies may share one; SetCookie is the
// call that replaces.
void TResponse::AddCookie(TCookie C) {
  CheckHeaderText("Set-Cookie", C.Name);
  CheckHeaderText("Set-Cookie", C.Value);
  CheckHeaderText("Set-Cookie", C.Domain);
  CheckHeaderText("Set-Cookie", C.Path);
  if (C.Domain.find(';') != std::string::npos || C.Path.find(';') != std::string::npos)
    throw EInvalidOperation("Cookie " + C.Name + ": invalid domain or path");
  if (C.Name.empty()) throw EInvalidOperation("A cookie needs a name (value '" + C.Value + "')");
  const bool ControlInName = std::any_of(C.Name.begin(), C.Name.end(), [](char Ch) {
    return static_cast<unsigned char>(Ch) < 0x20 || Ch == 0x7F;
  });
  // Semicolons separate the parts in the header, so one inside a value would start a new
  // attribute, and "=" would end the name early.
  if (ControlInName || C.Name.find_first_of("=; ") != std::string::npos ||
      C.Value.find(';') != std::string::npos)
    throw EInvalidOperation("Cookie " + C.Name + ": invalid name or value '" + C.Value + "'");
  FCookies.push_back(std::move(C));
}

void TResponse::SetCookie(TCookie C) {
  for (size_t I = 0; I < FCookies.size(); ++I) {
    if (FCookies[I].Name != C.Name) continue;
    // The new cookie is appended first and then moved into the old slot, so a failed check throws
    // while the old cookie is still untouched.
    AddCookie(std::move(C)); // the same checks as for a new one
    FCookies[I] = std::move(FCookies.back());
    FCookies.pop_back();
    return;
  }
  AddCookie(std::move(C));
}

std::string TResponse::CookieHeader(const TCookie& C) {
  std::string S = C.Name + "=" + C.Value;
  if (!C.Domain.empty()) S += "; Domain=" + C.Domain;
  if (!C.Path.empty()) S += "; Path=" + C.Path;
  // Without this attribute the browser keeps the cookie only for its session.
  if (C.Expires != 0) S += "; Expires=" + HttpDate(C.Expires);
  if (C.HttpOnly) S += "; HttpOnly";
  if (C.SameSiteLax) S += "; SameSite=Lax";
  if (C.Secure) S += "; Secure";
  return S;
}

// D is labelled GMT without any zone shift, so the caller must pass GMT. The fixed tables keep the
// names English, as HTTP requires, whatever the format settings say.
std::string HttpDate(double D) {
  static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int Y, Mo, Dd, H, Mi, S, Ms;
  DecodeDateTime(D, Y, Mo, Dd, H, Mi, S, Ms);
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[DayOfWeek(D) - 1], Dd,
                Months[Mo - 1], Y, H, Mi, S);
  return Buf;
}

} // namespace kx
