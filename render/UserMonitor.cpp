// The user monitor page: the web sessions of the same connection and the
// desktop clients registered in kx_conn, sorted by user name.
#include "render/UserMonitor.h"
#include "base/AppSettings.h"
#include "base/DateUtils.h"
#include "base/FormatSettings.h"
#include "base/Logger.h"
#include "base/SharedLists.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "model/KxUsers.h"
#include "render/FilterMessages.h"
#include "render/HtmlShow.h"
#include "render/PageTemplates.h"
#include "render/RenderMessages.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace {

struct TUserMonData {
  std::string UserName;
  std::string IP;
  TDateTime ConnectTime = 0;
  bool IsWeb = false;
};

// Copies the rows of the listed sessions of DBItem. Only the fields the
// login published under the list's lock are read: the rest of another
// session belongs to its own request.
void GatherWebSessions(TSessionList& Sessions, const TDBItem* DBItem,
                       std::vector<TUserMonData>& Rows) {
  DebugLog("User monitor. Sessions.Lock");
  std::lock_guard L(Sessions);
  for (int I = 0; I < Sessions.Count(); ++I) {
    const std::shared_ptr<TSession> S = Sessions.GetSession(I);
    if (!S->Listed.Done || S->Listed.DBItem != DBItem) continue;
    TUserMonData R;
    R.UserName = S->Listed.HasUser ? S->Listed.UserName
                                   : Format(rsnonameuser.Text(), {int(Rows.size()) + 1});
    R.IP = S->Listed.IP;
    R.ConnectTime = S->Listed.ConnectTime;
    R.IsWeb = true;
    Rows.push_back(std::move(R));
  }
  DebugLog("User monitor. Sessions.UnLock");
}

// The desktop clients, read on a connection of their own so that the
// session's transactions stay untouched.
void GatherDesktopClients(const TSession& Session, std::vector<TUserMonData>& Rows) {
  TDBEngine Engine;
  Engine.SetDatabase(Session.DBase().DatabasePath);
  Engine.Password = Session.DBase().Password;
  Engine.Connect();
  struct TDisconnect {
    TDBEngine& E;
    ~TDisconnect() { E.Disconnect(); }
  } Guard{Engine};
  std::unique_ptr<TkxDataSet> D =
      Engine.OpenDataSet("select c.id, c.uid, m.mon$remote_address, c.mode, c.dtime, "
                         "CURRENT_TIMESTAMP as ctime from kx_conn c left join mon$attachments m "
                         "on c.id=m.mon$attachment_id order by c.id");
  const TkxUserList& Users = Session.MetaData()->UserMan().Users;
  while (!D->Eof()) {
    if (const TkxUser* U = Users.FindUser(int32_t(D->Fields(1).AsInteger()))) {
      TUserMonData R;
      R.UserName = U->Name;
      R.IP = D->Fields(2).AsString();
      R.ConnectTime = D->Fields(4).AsDateTime();
      Rows.push_back(std::move(R));
    }
    D->Next();
  }
}

} // namespace

std::string ElapsedTimeText(TDateTime From, TDateTime To) {
  // Whole minutes; a rounding guard keeps 125 minutes from reading 124.
  const int64_t Minutes = int64_t(std::floor((To - From) * 24 * 60 + 1e-7));
  return Format(rselapsedtimestr.Text(), {Minutes / 60, Minutes % 60});
}

void THtmlShow::ShowUserMonitor(std::string& Html) {
  std::vector<TUserMonData> Rows;
  if (Sessions) GatherWebSessions(*Sessions, Session->DBItem(), Rows);
  GatherDesktopClients(*Session, Rows);

  // Sorted as the server's string lists sort (UTF-8, case-insensitive),
  // keeping the order of equal names.
  TStringListUtf8 Order;
  for (size_t I = 0; I < Rows.size(); ++I)
    Order.AddObject(Rows[I].UserName, (void*)(I + 1));
  Order.Sort();

  const TFormatSettingsPtr FSP = DefaultFormatSettings();
  const TFormatSettings& FS = *FSP;
  const TDateTime NowTime = Now();
  std::string T = "<thead><tr><th>#</th><th>" + rsusername.Text() + "</th><th>" + rsip.Text() +
                  "</th><th>" + rsconnecttime.Text() + "</th><th>" + rselapsedtime.Text() +
                  "</th><th>" + rstype.Text() + "</th></tr></thead><tbody>";
  for (int I = 0; I < Order.Count(); ++I) {
    const TUserMonData& R = Rows[size_t(reinterpret_cast<uintptr_t>(Order.Objects(I))) - 1];
    T += "<tr><td>" + std::to_string(I + 1) + "</td><td>" + StrToPageText(R.UserName) +
         "</td><td>" + StrToPageText(R.IP) + "</td><td>" +
         FormatDateTime(FS.ShortDateFormat + " " + FS.LongTimeFormat, R.ConnectTime) + "</td><td>" +
         ElapsedTimeText(R.ConnectTime, NowTime) + "</td><td>" +
         (R.IsWeb ? rsweb.Text() : rsdesktop.Text()) + "</td></tr>";
  }
  T += "</tbody>";

  std::string User;
  GetUserBlock(User);
  const std::string Sidebar = ShowSidebar(), Tabs = ShowTabs(true);
  // The caption names the scrolling box of the rows too (usermon.html).
  const std::string Buttons = MenuButton() + TitleStart() + rsusermonitor.Text() + "</span>";
  Html = FillTemplate("usermon.html", {{"[lng]", AppSettings().Language},
                                       {"[title]", rsusermonitor.Text()},
                                       {"[user]", User},
                                       {"[sidebar]", Sidebar},
                                       {"[tabs]", Tabs},
                                       {"[buttons]", Buttons},
                                       {"[content]", T}});
}

} // namespace kx
