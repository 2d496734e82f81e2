// The server's settings, read once at start-up from the INI file
// "kxwebsrv.cfg" beside the executable: one "Server" section and one section
// per published database (a connection, named by its section). Read-only
// after start-up, so readers need no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One connection: the section name and its keys.
struct TDBItem {
  std::string Name;        // the section name as written; matched against URLs
  std::string Database;    // path or Firebird connection string, used unchanged
  std::string Templates;   // print template folder, resolved by the session
  std::string DBPwd;       // administrator password; empty: DefaultDBPassword
  int32_t SessionTime = 0; // idle minutes before a session expires; <= 0 never
};

// The connections in file order; owns its items.
class TDBList {
public:
  TDBItem& AddItem();
  // Raises EListError for an index outside the list.
  TDBItem& GetItem(int Index) const;
  // The first item whose Name equals Name by Utf8CompareText, or null.
  TDBItem* FindItem(std::string_view Name) const;
  int Count() const { return int(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TDBItem>> FItems;
};

// What loading the configuration found to say: one line for the terminal
// and the log each.
struct TSettingsNote {
  bool Fatal = false; // the server must not start
  std::string Text;
};

class TAppSettings {
public:
  // Reads GetAppDir() + "kxwebsrv.cfg".
  void Load();
  // Reads the given file, replacing every field; writes nothing anywhere,
  // but says in Notes what the start-up is to report. A missing file gives
  // all defaults and no connections, with a note. A file that exists but
  // cannot be read gives the defaults and a fatal note. A file readable by
  // everyone is read, with a note, since it holds passwords in clear.
  void Load(const std::string& FileName);
  // The same from INI text (no file checks); Origin names it in the notes.
  void LoadFromText(std::string_view Text, std::string_view Origin = "the configuration");

  // Of the last load: the file's state, keys nobody knows, values that do
  // not read (with the default used), lines that are no INI; a port that
  // is none is fatal.
  std::vector<TSettingsNote> Notes;
  bool HasFatalNote() const;

  std::string Certificate; // absolute path (GetAbsolutePath)
  bool DebugMode = false;
  std::string Firebird = "2.5";
  std::string Language = "ru";
  int32_t Port = 80; // the listener takes the low 16 bits
  TDBList DBList;
  std::string PrivateKey; // absolute path (GetAbsolutePath)
  bool UseSSL = false;
  std::string DefaultDBPassword;        // used when a connection's DBPwd is empty
  std::string DefaultDBUser = "sysdba"; // the administrator user of every connection
  // Seconds a script run the server started may take; 0: no limit.
  int32_t ScriptTimeLimit = 0;
  // Seconds one database statement may run before it is cancelled; 0: no
  // limit.
  int32_t QueryTimeLimit = 30;
  // Seconds a session keeps its prepared statements and its read
  // transaction from one request to the next (they hold the tables they
  // read in use: another client's DROP TABLE waits for them); 0: none are
  // kept.
  int32_t KeptStatementTime = 5;
  // MiB a session's cache folder may hold (downloads, pictures, printed
  // documents); past it its oldest files go first.
  int32_t SessionCacheLimit = 256;
  // Millions of pixels the server's picture decodes may hold at once (4
  // bytes each, twice that while gd reads a PNG in full); a decode past it
  // waits for the others, briefly, and then is answered 503.
  int32_t PicturePixelBudget = 80;
  // Scripts may declare functions of shared libraries ("external").
  bool ScriptDllCalls = false;
  // The CA bundle the scripts' HTTP client checks servers against in place
  // of the system's store (a private CA); absolute path, empty: the system's.
  std::string HttpClientCAFile;
  // Live sessions at most (each holds a database connection); a login past
  // it is refused. <= 0: no cap.
  int32_t MaxSessions = 1000;
  // Live sessions of one user of a connection from all addresses together;
  // a login past it ends the user's oldest session, so that one account
  // cannot fill MaxSessions. <= 0: no cap.
  int32_t MaxSessionsPerUser = 100;
  // Connections open at once from one client address; past it: 503. <= 0:
  // no cap.
  int32_t MaxConnectionsPerAddress = 256;
  // Seconds a kept connection waits for its next request; 0: every
  // connection closes after its reply.
  int32_t KeepAliveTimeout = 5;
  // Requests one connection may carry before it is closed.
  int32_t MaxKeepAliveRequests = 1000;
  // Percent of the uploads' temporary bytes in flight (1 GiB) that the
  // uploads of one client address may hold at once.
  int32_t UploadShare = 25;
  // Request bodies arriving at once from one client address (each holds a
  // worker while it arrives); past it: 503. <= 0: no cap.
  int32_t MaxBodiesPerAddress = 32;
  // The addresses of the proxies or balancers in front whose
  // X-Forwarded-For and X-Forwarded-Proto are believed, as written in the
  // file (separated by commas or blanks); empty: none.
  std::vector<std::string> TrustedProxies;
  // The file "-r background" writes its process id into, so that the
  // server started so can be stopped by it; absolute path (GetAbsolutePath),
  // by default "kxwebsrv.pid" beside the executable.
  std::string PidFile;
  // The log file; absolute path (GetAbsolutePath), by default
  // "kxwebsrv.log" beside the executable. An installed server's folder is
  // root's and read-only for it, so its log lies elsewhere (/var/log).
  std::string LogFile;
  // The folder of generated files that /cache/ serves; absolute path
  // ending in "/", by default "cache/" beside the executable (for an
  // installed server, /var/cache).
  std::string CacheFolder;
};

// The settings of the process: loaded by the start-up code, read everywhere.
TAppSettings& AppSettings();

} // namespace kx
