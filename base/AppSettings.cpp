// Loading the configuration file into TAppSettings.
#include "base/AppSettings.h"

#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/IniFile.h"
#include "base/Logger.h"
#include "base/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kx {

namespace {
constexpr std::string_view ServerSection = "Server";
}

TDBItem& TDBList::AddItem() {
  FItems.push_back(std::make_unique<TDBItem>());
  return *FItems.back();
}

TDBItem& TDBList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
  return *FItems[size_t(Index)];
}

TDBItem* TDBList::FindItem(std::string_view Name) const {
  for (const auto& I : FItems)
    if (Utf8CompareText(I->Name, Name) == 0) return I.get();
  return nullptr;
}

void TAppSettings::Load() {
  Load(GetAppDir() + "kxwebsrv.cfg");
}

void TAppSettings::Load(const std::string& FileName) {
  struct stat St {};
  if (stat(FileName.c_str(), &St) != 0) {
    // A missing file gives the defaults and no connections; so does any
    // other reason the file cannot be looked at, which is worth a line.
    if (errno != ENOENT && errno != ENOTDIR)
      WriteLog("Cannot read the configuration file " + FileName + ": " + std::strerror(errno));
    LoadFromText("");
    return;
  }
  if (!S_ISREG(St.st_mode)) {
    WriteLog("Cannot read the configuration file " + FileName + ": not a regular file");
    LoadFromText("");
    return;
  }
  TFileText File = TFileText::Read(FileName);
  if (!File) {
    WriteLog("Cannot read the configuration file " + FileName + ": " + File.Reason());
    LoadFromText("");
    return;
  }
  if (St.st_mode & S_IROTH)
    WriteLog("Warning: the configuration file " + FileName +
             " is readable by everyone, and it holds database passwords in clear");
  LoadFromText(File.Text());
}

void TAppSettings::LoadFromText(std::string_view Text) {
  DBList.Clear();
  TIniReader Ini(Text);
  Language = Ini.ReadString(ServerSection, "Language", "ru");
  Port = Ini.ReadInteger(ServerSection, "Port", 80);
  UseSSL = Ini.ReadBool(ServerSection, "UseSSL", false);
  PrivateKey = GetAbsolutePath(Ini.ReadString(ServerSection, "PrivateKey", ""));
  Certificate = GetAbsolutePath(Ini.ReadString(ServerSection, "Certificate", ""));
  Firebird = Ini.ReadString(ServerSection, "Firebird", "2.5");
  DebugMode = Ini.ReadBool(ServerSection, "DebugMode", false);
  DefaultDBPassword = Ini.ReadString(ServerSection, "DefaultDBPassword", "");
  DefaultDBUser = Ini.ReadString(ServerSection, "DefaultDBUser", "sysdba");
  ScriptTimeLimit = std::max(0, int(Ini.ReadInteger(ServerSection, "ScriptTimeLimit", 0)));
  QueryTimeLimit = std::max(0, int(Ini.ReadInteger(ServerSection, "QueryTimeLimit", 30)));
  SessionCacheLimit = std::max(1, int(Ini.ReadInteger(ServerSection, "SessionCacheLimit", 256)));
  ScriptDllCalls = Ini.ReadBool(ServerSection, "ScriptDllCalls", false);
  const std::string CAFile = Ini.ReadString(ServerSection, "HttpClientCAFile", "");
  HttpClientCAFile = CAFile.empty() ? std::string() : GetAbsolutePath(CAFile);
  MaxSessions = Ini.ReadInteger(ServerSection, "MaxSessions", 1000);
  MaxConnectionsPerAddress = Ini.ReadInteger(ServerSection, "MaxConnectionsPerAddress", 256);
  KeepAliveTimeout = std::max(0, int(Ini.ReadInteger(ServerSection, "KeepAliveTimeout", 5)));
  MaxKeepAliveRequests =
      std::max(1, int(Ini.ReadInteger(ServerSection, "MaxKeepAliveRequests", 1000)));
  UploadShare = std::clamp(int(Ini.ReadInteger(ServerSection, "UploadShare", 25)), 1, 100);
  MaxBodiesPerAddress = std::max(1, int(Ini.ReadInteger(ServerSection, "MaxBodiesPerAddress", 32)));
  TrustedProxies.clear();
  const std::string Proxies = Ini.ReadString(ServerSection, "TrustedProxies", "");
  for (size_t At = 0; At < Proxies.size();) {
    const size_t End = Proxies.find_first_of(", \t", At);
    const std::string Item = Proxies.substr(At, End == std::string::npos ? End : End - At);
    if (!Item.empty()) TrustedProxies.push_back(Item);
    if (End == std::string::npos) break;
    At = End + 1;
  }
  PidFile = GetAbsolutePath(Ini.ReadString(ServerSection, "PidFile", "kxwebsrv.pid"));
  LogFile = GetAbsolutePath(Ini.ReadString(ServerSection, "LogFile", "kxwebsrv.log"));
  CacheFolder = GetAbsolutePath(Ini.ReadString(ServerSection, "CacheFolder", "cache"));
  if (CacheFolder.back() != '/') CacheFolder += '/';
  for (const std::string& Section : Ini.Sections()) {
    if (SameText(Section, ServerSection)) continue;
    TDBItem& Item = DBList.AddItem();
    Item.Name = Section;
    Item.Database = Ini.ReadString(Section, "Database", "");
    Item.Templates = Ini.ReadString(Section, "Templates", "");
    Item.SessionTime = Ini.ReadInteger(Section, "SessionTime", 0);
    Item.DBPwd = Ini.ReadString(Section, "DBPwd", "");
  }
}

TAppSettings& AppSettings() {
  static TAppSettings S;
  return S;
}

} // namespace kx
