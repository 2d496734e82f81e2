// Loading the configuration file into TAppSettings.
#include "base/AppSettings.h"

#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/IniFile.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kx {

namespace {

constexpr std::string_view ServerSection = "Server";

// The forms a value of the file takes, as they are checked.
enum class TValueForm {
  Text,   // taken as written
  Number, // a whole number; one that does not read gives the default
  Switch, // 0 or 1 (true exactly when it begins with "1")
  Port,   // a TCP port, 1 to 65535; anything else stops the start
};

struct TKnownKey {
  bool Connection; // a key of each connection's section, else of [Server]
  std::string_view Name;
  TValueForm Form;
  std::string_view Default = {}; // of a number, as the warning names it
};

// Every key the configuration file knows. A key of the file that is not
// here is named in a warning, and a value not of its form too; a new
// setting adds its row here (a number with the default its loader uses).
constexpr TKnownKey KnownKeys[] = {
    {false, "Language", TValueForm::Text},
    {false, "Port", TValueForm::Port},
    {false, "UseSSL", TValueForm::Switch},
    {false, "PrivateKey", TValueForm::Text},
    {false, "Certificate", TValueForm::Text},
    {false, "Firebird", TValueForm::Text},
    {false, "DebugMode", TValueForm::Switch},
    {false, "DefaultDBPassword", TValueForm::Text},
    {false, "DefaultDBUser", TValueForm::Text},
    {false, "ScriptTimeLimit", TValueForm::Number, "0"},
    {false, "QueryTimeLimit", TValueForm::Number, "30"},
    {false, "KeptStatementTime", TValueForm::Number, "5"},
    {false, "SessionCacheLimit", TValueForm::Number, "256"},
    {false, "PicturePixelBudget", TValueForm::Number, "80"},
    {false, "ScriptDllCalls", TValueForm::Switch},
    {false, "HttpClientCAFile", TValueForm::Text},
    {false, "MaxSessions", TValueForm::Number, "1000"},
    {false, "MaxSessionsPerUser", TValueForm::Number, "100"},
    {false, "MaxConnectionsPerAddress", TValueForm::Number, "256"},
    {false, "KeepAliveTimeout", TValueForm::Number, "5"},
    {false, "MaxKeepAliveRequests", TValueForm::Number, "1000"},
    {false, "UploadShare", TValueForm::Number, "25"},
    {false, "MaxBodiesPerAddress", TValueForm::Number, "32"},
    {false, "TrustedProxies", TValueForm::Text},
    {false, "PidFile", TValueForm::Text},
    {false, "LogFile", TValueForm::Text},
    {false, "CacheFolder", TValueForm::Text},
    {true, "Database", TValueForm::Text},
    {true, "Templates", TValueForm::Text},
    {true, "DBPwd", TValueForm::Text},
    {true, "SessionTime", TValueForm::Number, "0"},
};

const TKnownKey* FindKnownKey(bool Connection, std::string_view Name) {
  for (const TKnownKey& K : KnownKeys)
    if (K.Connection == Connection && SameText(K.Name, Name)) return &K;
  return nullptr;
}

// Names what the file holds that the settings cannot take as written: a
// key nobody knows, a value not of its key's form, a line that is no INI.
// A key the loader reads counts as known even without its row (its value
// is then not checked), so a setting added without one is not reported.
void CheckKeys(const TIniReader& Ini, std::string_view Origin, std::vector<TSettingsNote>& Notes) {
  const std::string In = "Warning: " + std::string(Origin);
  for (const TIniReader::TIgnoredLine& L : Ini.IgnoredLines())
    Notes.push_back({false, In + ", line " + std::to_string(L.Number) + ": \"" + L.Text +
                                (L.OutsideSection ? "\" stands before any section"
                                                  : "\" is no section, key=value or comment") +
                                "; it is ignored"});
  for (const std::string& Section : Ini.Sections()) {
    const bool Connection = !SameText(Section, ServerSection);
    const std::string Where = std::string(Origin) + ", section [" + Section + "]: ";
    for (const auto& [Key, Value] : Ini.Keys(Section)) {
      const TKnownKey* K = FindKnownKey(Connection, Key);
      if (!K) {
        if (Ini.WasRead(Section, Key)) continue;
        Notes.push_back(
            {false, "Warning: " + Where + "unknown key \"" + Key + "\"; it is ignored"});
        continue;
      }
      if (Value.empty()) continue; // the default, as for a missing key
      const std::string Setting = std::string(K->Name) + "=" + Value;
      int32_t N = 0;
      switch (K->Form) {
      case TValueForm::Text:
        break;
      case TValueForm::Number:
        if (!TryStrToInt(Value, N))
          Notes.push_back({false, "Warning: " + Where + Setting +
                                      " is no whole number; the default " +
                                      std::string(K->Default) + " is used"});
        break;
      case TValueForm::Switch:
        if (Value != "0" && Value != "1")
          Notes.push_back({false, "Warning: " + Where + Setting +
                                      " is neither 0 nor 1; it reads as " +
                                      (Value[0] == '1' ? "1 (on)" : "0 (off)")});
        break;
      case TValueForm::Port:
        if (!TryStrToInt(Value, N) || N < 1 || N > 65535) {
          std::string Text =
              Where + Setting + " is no TCP port (1 to 65535); the server does not start";
          Text[0] = char(std::toupper(static_cast<unsigned char>(Text[0])));
          Notes.push_back({true, std::move(Text)});
        }
        break;
      }
    }
  }
}

} // namespace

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
  std::string Unreadable;
  if (stat(FileName.c_str(), &St) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      LoadFromText("");
      Notes.push_back({false, "Warning: the configuration file " + FileName +
                                  " does not exist; the server runs with its defaults (port 80, "
                                  "no connections)"});
      return;
    }
    Unreadable = std::strerror(errno);
  } else if (!S_ISREG(St.st_mode)) {
    Unreadable = "not a regular file";
  }
  TFileText File;
  if (Unreadable.empty()) {
    File = TFileText::Read(FileName);
    if (!File) Unreadable = File.Reason();
  }
  if (!Unreadable.empty()) {
    // The defaults would publish nothing, on port 80: an administrator who
    // wrote a file must not get a server that ignores it.
    LoadFromText("");
    Notes.push_back({true, "Cannot read the configuration file " + FileName + ": " + Unreadable +
                               "; the server does not start"});
    return;
  }
  LoadFromText(File.Text(), "the configuration file " + FileName);
  if (St.st_mode & S_IROTH)
    Notes.push_back({false, "Warning: the configuration file " + FileName +
                                " is readable by everyone, and it holds database passwords in "
                                "clear"});
}

bool TAppSettings::HasFatalNote() const {
  return std::any_of(Notes.begin(), Notes.end(), [](const TSettingsNote& N) { return N.Fatal; });
}

void TAppSettings::LoadFromText(std::string_view Text, std::string_view Origin) {
  DBList.Clear();
  Notes.clear();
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
  // A number outside what its setting can mean is brought to the nearest
  // it can, and said: the operator learns that the file is not followed.
  auto InRange = [&](std::string_view Key, int32_t Default, int32_t Min, int32_t Max) {
    const int32_t Read = Ini.ReadInteger(ServerSection, Key, Default);
    const int32_t Used = std::clamp(Read, Min, Max);
    if (Used != Read)
      Notes.push_back({false, "Warning: " + std::string(Origin) + ", section [" +
                                  std::string(ServerSection) + "]: " + std::string(Key) + "=" +
                                  std::to_string(Read) + " is " +
                                  (Read < Min ? "below " : "above ") + std::to_string(Used) + "; " +
                                  std::to_string(Used) + " is used"});
    return Used;
  };
  constexpr int32_t NoMax = INT32_MAX;
  ScriptTimeLimit = InRange("ScriptTimeLimit", 0, 0, NoMax);
  QueryTimeLimit = InRange("QueryTimeLimit", 30, 0, NoMax);
  KeptStatementTime = InRange("KeptStatementTime", 5, 0, NoMax);
  SessionCacheLimit = InRange("SessionCacheLimit", 256, 1, NoMax);
  PicturePixelBudget = InRange("PicturePixelBudget", 80, 1, NoMax);
  ScriptDllCalls = Ini.ReadBool(ServerSection, "ScriptDllCalls", false);
  const std::string CAFile = Ini.ReadString(ServerSection, "HttpClientCAFile", "");
  HttpClientCAFile = CAFile.empty() ? std::string() : GetAbsolutePath(CAFile);
  MaxSessions = Ini.ReadInteger(ServerSection, "MaxSessions", 1000);
  MaxSessionsPerUser = Ini.ReadInteger(ServerSection, "MaxSessionsPerUser", 100);
  MaxConnectionsPerAddress = Ini.ReadInteger(ServerSection, "MaxConnectionsPerAddress", 256);
  // A day at most, so that the listener's milliseconds fit.
  KeepAliveTimeout = InRange("KeepAliveTimeout", 5, 0, 86400);
  MaxKeepAliveRequests = InRange("MaxKeepAliveRequests", 1000, 1, NoMax);
  UploadShare = InRange("UploadShare", 25, 1, 100);
  MaxBodiesPerAddress = Ini.ReadInteger(ServerSection, "MaxBodiesPerAddress", 32);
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
  CheckKeys(Ini, Origin, Notes);
  // A port the file names wrongly is not replaced by a default: the start
  // stops (see the note).
  if (Port < 1 || Port > 65535) Port = 80;
}

TAppSettings& AppSettings() {
  static TAppSettings S;
  return S;
}

} // namespace kx
