// The request and response objects of one HTTP exchange, as the listener
// builds them and the dispatcher, the static file handler and later the
// script request handler read and write them. Field lists keep the order
// of the wire: commands read "the first field" and the URL grammar counts
// query positions.
#pragma once

#include "base/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

// One decoded part of a query string or of a urlencoded body. A part
// without "=" (a bare word such as sort) has an empty Name; Text is always
// the whole decoded part.
struct TQueryParam {
  std::string Name;
  std::string Value;
  std::string Text;
};
using TQueryParams = std::vector<TQueryParam>;

// name=value pairs in wire order (POST fields, cookies).
using TFieldList = std::vector<std::pair<std::string, std::string>>;

// First value of Name in L (exact comparison); empty when absent.
std::string FieldValue(const TFieldList& L, std::string_view Name);
bool HasField(const TFieldList& L, std::string_view Name);

// An uploaded file whose content lies in a temporary file that is removed
// with this object. Its descriptions are a script's to change; the content
// is always read from TempPath, and only TempPath is removed, whatever a
// script wrote into LocalFileName.
class TUploadedFile {
public:
  TUploadedFile(std::string FieldName, std::string FileName, std::string ContentType,
                std::string TempPath);
  ~TUploadedFile();
  TUploadedFile(const TUploadedFile&) = delete;
  TUploadedFile& operator=(const TUploadedFile&) = delete;

  const std::string& FieldName() const { return FFieldName; }
  const std::string& FileName() const { return FFileName; }
  const std::string& ContentType() const { return FContentType; }
  const std::string& TempPath() const { return FTempPath; }
  void SetFieldName(std::string V) { FFieldName = std::move(V); }
  void SetFileName(std::string V) { FFileName = std::move(V); }
  void SetContentType(std::string V) { FContentType = std::move(V); }
  uint64_t Size = 0;
  std::string Disposition = "form-data"; // the part's disposition type
  std::string Description;               // the part's Content-Description
  std::string LocalFileName;             // shown to scripts; starts as TempPath

private:
  std::string FFieldName, FFileName, FContentType, FTempPath;
};

class TRequest {
public:
  std::string Method;      // "GET", "POST", ...
  std::string Url;         // the target as received: path and query (of an absolute form, these)
  std::string PathPart;    // Url before the first "?"
  std::string QueryString; // Url after the first "?" (raw)
  std::string RemoteAddress;
  // The request variables scripts read and may change; the listener fills
  // them (SetUrl the two of the path).
  std::string HttpVersion = "1.1";     // of the request line
  std::string ProtocolVersion = "1.1"; // likewise
  std::string RemoteHost;              // the client's name: its address, none is looked up
  std::string ScriptName;              // the path's first segment ("/demo" of "/demo/")
  std::string PathTranslated;          // the path
  uint16_t ServerPort = 0;             // the port the request came in on
  bool UseTls = false;
  TFieldList Headers; // names as received
  TFieldList Cookies; // wire order
  TQueryParams QueryFields;
  TFieldList ContentFields; // urlencoded or multipart fields, wire order
  std::vector<std::unique_ptr<TUploadedFile>> Files;
  std::string Body; // the raw body unless it was multipart
  // Whether the client has gone while the request waited (the listener
  // sets it; unset: a client never counts as gone). A request of a client
  // that left is dropped before it waits for or runs anything.
  std::function<bool()> ClientGone;

  // Header value by name, ASCII case-insensitive; empty when absent.
  std::string GetHeader(std::string_view Name) const;
  std::string GetCookie(std::string_view Name) const;
  // Fills Url, PathPart, QueryString, QueryFields, ScriptName and
  // PathTranslated from a request target.
  void SetUrl(std::string_view Target);
};

struct TCookie {
  TCookie() = default;
  TCookie(std::string AName, std::string AValue, bool ASecure = false)
      : Name(std::move(AName)), Value(std::move(AValue)), Secure(ASecure) {}
  std::string Name;
  std::string Value;
  bool Secure = false;
  // The server's own cookies keep the defaults; a script's cookie carries
  // the attributes the script set (no SameSite of ours).
  std::string Domain, Path;
  double Expires = 0; // a date-time (UTC); 0: a session cookie
  bool HttpOnly = true;
  bool SameSiteLax = true;
};

// Whether a cookie of this name is one the server hands out for a
// connection's sessions: connection name + "_browserid" (who the browser
// is) or + "_starturl" (where its login leads). Any connection's, so that
// no reply of one application plants the cookie of another; compared the
// way a browser reads a name (blanks and tabs around it dropped, and
// without regard to case, as the suffixes are the server's, whatever case
// a script writes them in).
bool IsSessionCookieName(std::string_view Name);

class TResponse {
public:
  int Code = 200;
  // The status line's reason phrase; empty: the standard one for Code.
  std::string Reason;
  std::string Body;
  // A length a script set: the Content-Length sent, the body cut to it when
  // longer (one shorter is sent with its own length: a reply never promises
  // bytes it does not have). -1: the body's own length.
  int64_t ContentLength = -1;
  // Body, cut to ContentLength; nothing for a status whose replies carry
  // no body (1xx, 204, 304), whatever a script wrote into Body.
  std::string_view SentBody() const;
  // When not empty the body is this file, streamed from disk.
  std::string ContentFile;
  // The file already opened for reading (-1 when none): the reply sends
  // what was checked, without opening the path a second time. Size is its
  // size when the caller knows it (-1: the reply asks the file).
  int ContentFd() const { return FContentFd.Get(); }
  int64_t ContentFdSize() const { return FContentFdSize; }
  void SetContentFd(TUniqueFd Fd, int64_t Size = -1) {
    FContentFd = std::move(Fd);
    FContentFdSize = Size;
  }
  TUniqueFd ReleaseContentFd() { return std::move(FContentFd); }
  // Writes the reply at once, for a script that sends it before its
  // handler ends: the header alone (WithContent false; the body then goes
  // out unframed and the connection closes) or the whole reply. Set by the
  // listener; once ContentSent the listener writes nothing more.
  std::function<void(TResponse& Res, bool WithContent)> Sender;
  bool HeadersSent = false;
  bool ContentSent = false;
  // The client went before the reply was made: the listener writes nothing
  // and closes the connection.
  bool Dropped = false;
  TResponse() = default;
  TResponse(const TResponse&) = delete;
  TResponse& operator=(const TResponse&) = delete;

  // Sets (replaces) a header; refuses CR, LF and NUL in names and values,
  // which would split the reply (EInvalidOperation).
  void SetHeader(std::string_view Name, std::string_view Value);
  void RemoveHeader(std::string_view Name);
  std::string GetHeader(std::string_view Name) const;
  const TFieldList& Headers() const { return FHeaders; }

  // Adds a cookie; its name and value are checked like header values, and
  // a cookie needs a name of its own (a browser takes the value of a
  // nameless one for a name=value pair of its choosing).
  void AddCookie(TCookie C);
  // Adds a cookie, or replaces the value of one of the same name already
  // added (the login hands out a new browser id over one issued earlier in
  // the same request).
  void SetCookie(TCookie C);
  const std::vector<TCookie>& Cookies() const { return FCookies; }
  // The Set-Cookie header text of one cookie: Domain, Path and Expires
  // when given, then HttpOnly, SameSite=Lax and Secure as asked for.
  static std::string CookieHeader(const TCookie& C);

private:
  TFieldList FHeaders;
  std::vector<TCookie> FCookies;
  TUniqueFd FContentFd;
  int64_t FContentFdSize = -1;
};

// Whether replies of this status carry no body (RFC 9110 6.4.1): 1xx, 204
// and 304.
bool StatusHasNoBody(int Code);

// A date-time (UTC) as an HTTP date: "Thu, 01 Jan 1970 00:00:00 GMT".
std::string HttpDate(double D);

} // namespace kx
