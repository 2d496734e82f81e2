// THtmlShow, the renderer of one request: the dispatcher makes one per
// request, gives it the session (none for the pages outside a session),
// calls one page or command operation, sends its text with Code as the
// HTTP status and frees it. This file holds the frame: the status, the
// style list, and the small pages that need no record set.
#pragma once

#include "base/StringList.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TSession;
class TSsRecordSet;

class THtmlShow {
public:
  THtmlShow() = default;
  THtmlShow(const THtmlShow&) = delete;
  THtmlShow& operator=(const THtmlShow&) = delete;

  // Distinct inline style texts of the rendered controls (class "c" + index).
  TStringList Styles;
  // The reply status: 200 page, 222 JSON success, 223 JSON error, 224
  // refused by validation, 99 failed page, 404 not found.
  int32_t Code = 200;
  TSsRecordSet* RecordSet = nullptr; // not owned
  TSession* Session = nullptr;       // not owned; null outside a session

  // The login page (loginuser.html): posts user and pwd to "?login".
  void ShowLoginPage(std::string& Html);
  // The login page while the first login of the browser is still running.
  void ShowConnectingPage(std::string& Html, std::string_view UserName);
  // The information page of the server root (index.html).
  void ShowIndexPage(std::string& Html);
  // The error page without a session (error2.html). Title and Text are
  // inserted as they are: callers escape what came from the request.
  void ShowPlainErrorPage(std::string& Html, std::string_view Title, std::string_view Text);
  // The error page of a session (error.html). The user block, the menu and
  // the tabs are the session's; without a session they stay empty.
  void ShowErrorPage(std::string& Html, std::string_view Title, std::string_view Text);
  void ShowFormNotFound(std::string& Html);
  void ShowAccessDenied(std::string& Html);
  // A page that loads Url after one second.
  void ShowRedirect(std::string& Html, std::string_view Url);
  // The refresh page to GetDefaultUrl: a session request without a query.
  void RedirectToDefault(std::string& Html);
  // "?fm=" + the start form of the session's role: the first tab of the
  // role's interface that the role may view (else the last tab, 0 without
  // tabs); without an interface the first top-level form by Index with
  // AutoOpen that the role may view, 0 when none (and without a design).
  std::string GetDefaultUrl() const;

  // The menu button that pages without a record use as "[buttons]".
  static std::string MenuButton();
};

// The refresh page to Url, byte for byte: the redirect page, the logout page
// and the answer to a path without its trailing slash.
std::string RefreshPageText(std::string_view Url);

} // namespace kx
