/*
 * Checks how INI text becomes server settings: first the reader's rules for keys and values, then
 * what TAppSettings makes of them. Loading from a file or from a string fills the same fields,
 * starts again from the defaults and collects notes instead of writing to the log. A note is
 * either a warning, after which the settings can be used, or fatal, which means the server must
 * not start. The fixture fixes the application folder, because relative paths in the settings are
 * resolved against it, and sends the log to a scratch file so that tests can see it stay empty.
 */
#include "ScratchDir.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/IniFile.h"
#include "base/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace kx {
namespace {

// Section names and keys ignore ASCII case, and blanks around names and values are trimmed. When a
// key is repeated the first one counts, so Port reads 8080 and not 9090. Lines starting with ";"
// or "#" are comments and give no value.
TEST(IniReader, ValueForms) {
  TIniReader Ini("[Server]\n"
                 "  Port = 8080 \n"
                 "; Port=1\n"
                 "# Port=2\n"
                 "Hex=$1F\n"
                 "Bad=12abc\n"
                 "Big=99999999999\n"
                 "Empty=\n"
                 "B1=1yes\n"
                 "B2=true\n"
                 "B3=0\n"
                 "Port=9090\n"
                 "[ other ]\r\n"
                 "Key=value with = sign\r\n");
  // "$" marks a hexadecimal number, so $1F is 1 * 16 + 15 = 31. A value that is not wholly a
  // number gives the default rather than its leading digits: 12abc reads as 7, not 12. So does one
  // too large for 32 bits, an empty value or a missing key.
  struct IntCase {
    const char* Key;
    int32_t Out;
  } Ints[] = {{"port", 8080}, {"HEX", 31}, {"Bad", 7}, {"Big", 7}, {"Empty", 7}, {"Nope", 7}};
  for (const IntCase& C : Ints)
    EXPECT_EQ(Ini.ReadInteger("SERVER", C.Key, 7), C.Out) << C.Key;
  // A switch goes by its leading 1: "1yes" is on, while "true", "0" and "8080" are off whatever
  // the default. The default is used only when the value is empty or the key is missing.
  struct BoolCase {
    const char* Key;
    bool Def, Out;
  } Bools[] = {{"B1", false, true},   {"B2", false, false}, {"B3", true, false},
               {"Empty", true, true}, {"Nope", true, true}, {"Port", false, false}};
  for (const BoolCase& C : Bools)
    EXPECT_EQ(Ini.ReadBool("Server", C.Key, C.Def), C.Out) << C.Key;
  // Only the first "=" separates key from value; later ones belong to the value. The CR before the
  // line end is not part of it.
  EXPECT_EQ(Ini.ReadString("OTHER", "key", ""), "value with = sign");
  // An empty value counts as not set for strings too, so a caller cannot tell "Empty=" from a
  // missing key.
  EXPECT_EQ(Ini.ReadString("Server", "Empty", "def"), "def");
  // Sections come back in file order, in the spelling of the file but without the blanks inside
  // the brackets.
  EXPECT_EQ(Ini.Sections(), (std::vector<std::string>{"Server", "other"}));
}

// Gives the tests a known application folder and a log file of their own. Both are process-wide,
// so TearDown clears them for the suites that follow.
class Settings : public ::testing::Test {
protected:
  void SetUp() override {
    SetAppDir("/opt/srv/");
    Logger().SetFileName(Tmp.File("kxwebsrv.log"));
  }
  void TearDown() override {
    SetAppDir("");
    Logger().SetFileName("");
  }
  // Compared with an empty string to show that loading settings logs nothing; problems are handed
  // to the caller as notes.
  std::string Log() const { return test::TScratchDir::Read(Tmp.File("kxwebsrv.log")); }
  // As a member it exists before SetUp takes the log path from it and outlives TearDown, so the
  // logger has left the file before the scratch folder object is destroyed.
  test::TScratchDir Tmp{"settings"};
};

TEST_F(Settings, MissingFileGivesDefaults) {
  TAppSettings S;
  // Values set before the load show that it resets the object: neither the stale connection nor
  // port 1 may survive, even though there is no file to overwrite them.
  S.DBList.AddItem().Name = "stale";
  S.Port = 1;
  S.Load(Tmp.File("nofile.cfg"));
  EXPECT_EQ(S.Port, 80);
  EXPECT_EQ(S.Language, "ru");
  EXPECT_EQ(S.Firebird, "2.5");
  EXPECT_FALSE(S.UseSSL);
  EXPECT_FALSE(S.DebugMode);
  // An unset certificate or key path is resolved like any relative path, and the empty path
  // resolves to the application folder. An unset value is therefore not an empty string here.
  EXPECT_EQ(S.Certificate, "/opt/srv/");
  EXPECT_EQ(S.PrivateKey, "/opt/srv/");
  EXPECT_EQ(S.DBList.Count(), 0);
  EXPECT_EQ(S.DefaultDBPassword, "");
  EXPECT_EQ(S.DefaultDBUser, "sysdba");
  EXPECT_EQ(S.ScriptTimeLimit, 0);
  EXPECT_FALSE(S.ScriptDllCalls);
  EXPECT_EQ(S.QueryTimeLimit, 30);
  EXPECT_EQ(S.SessionCacheLimit, 256);
  EXPECT_EQ(S.MaxSessions, 1000);
  EXPECT_EQ(S.MaxConnectionsPerAddress, 256);
  EXPECT_EQ(Log(), ""); // nothing logged: the start-up reports the notes
  // A fatal assertion, because the next lines index Notes[0], which must not be done on an empty
  // list.
  ASSERT_EQ(S.Notes.size(), 1u);
  EXPECT_FALSE(S.Notes[0].Fatal) << "the server runs with its defaults";
  EXPECT_EQ(S.Notes[0].Text, "Warning: the configuration file " + Tmp.File("nofile.cfg") +
                                 " does not exist; the server runs with its defaults (port 80, "
                                 "no connections)");
}

TEST_F(Settings, ServerSectionAndConnections) {
  // Mixes valid and faulty values on purpose: UseSSL=true and SessionTime=abc are read without
  // stopping the start, and sections are repeated in another case to show which ones merge.
  std::string Cfg = Tmp.Write("kxwebsrv.cfg", "[server]\n"
                                              "Port=8443\n"
                                              "UseSSL=true\n"
                                              "DebugMode=1\n"
                                              "Language=en\n"
                                              "Firebird=5\n"
                                              "Certificate=certs/site.pem\n"
                                              "PrivateKey=/etc/ssl/key.pem\n"
                                              "DefaultDBPassword=masterkey\n"
                                              "DefaultDBUser=admin\n"
                                              "MaxSessions=20\n"
                                              "MaxConnectionsPerAddress=1000\n"
                                              "[Sales]\n"
                                              "Database=localhost:/db/sales.fdb\n"
                                              "DBPwd= secret \n"
                                              "SessionTime=abc\n"
                                              "[SALES]\n"
                                              "SessionTime=30\n"
                                              "[Склад]\n"
                                              "SessionTime=-5\n"
                                              "Templates=tpl\n"
                                              "[СКЛАД]\n"
                                              "SessionTime=15\n");
  ::chmod(Cfg.c_str(), 0600);
  // The file mode is set to 0600 first, so the warning about a file that everyone can read does
  // not come into play.
  TAppSettings S;
  S.Load(Cfg);
  EXPECT_EQ(S.Port, 8443);
  // Only a leading 1 turns a switch on, so UseSSL=true leaves SSL off, while DebugMode=1 works.
  EXPECT_FALSE(S.UseSSL);
  EXPECT_TRUE(S.DebugMode);
  EXPECT_EQ(S.Language, "en");
  EXPECT_EQ(S.Firebird, "5");
  EXPECT_EQ(S.Certificate, "/opt/srv/certs/site.pem");
  EXPECT_EQ(S.PrivateKey, "/etc/ssl/key.pem");
  EXPECT_EQ(S.DefaultDBPassword, "masterkey");
  EXPECT_EQ(S.DefaultDBUser, "admin");
  EXPECT_EQ(S.MaxSessions, 20);
  EXPECT_EQ(S.MaxConnectionsPerAddress, 1000);
  // "SALES" is the same INI section as "Sales"; the Cyrillic names differ in
  // more than ASCII case, so they are two sections: the first one wins look-ups.
  ASSERT_EQ(S.DBList.Count(), 3);
  // GetItem hands out the stored item and not a copy, which is what makes the address comparison
  // with FindItem below meaningful.
  const TDBItem& Sales = S.DBList.GetItem(0);
  EXPECT_EQ(Sales.Name, "Sales");
  EXPECT_EQ(Sales.Database, "localhost:/db/sales.fdb");
  EXPECT_EQ(Sales.DBPwd, "secret");
  // The two spellings are one section and the first key wins, so SessionTime is "abc" and not 30.
  // As "abc" is no number, the default 0 results.
  EXPECT_EQ(Sales.SessionTime, 0);
  EXPECT_EQ(S.DBList.FindItem("sales"), &Sales);
  // FindItem ignores case for Cyrillic as well, so the name matches both Cyrillic sections and the
  // earlier one is returned, with -5 and not 15.
  EXPECT_EQ(S.DBList.FindItem("склад"), &S.DBList.GetItem(1));
  // A negative SessionTime is kept as written, unlike the server limits that are raised to their
  // lowest value.
  EXPECT_EQ(S.DBList.GetItem(1).SessionTime, -5);
  EXPECT_EQ(S.DBList.GetItem(1).Templates, "tpl");
  // The [Server] section holds settings and never becomes a connection, so looking it up finds
  // nothing.
  EXPECT_EQ(S.DBList.FindItem("server"), nullptr);
  // Three items have the indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(S.DBList.GetItem(3), EListError);
  EXPECT_EQ(Log(), "");
  // The unreadable values above may leave warnings, but none of them may stop the start.
  EXPECT_FALSE(S.HasFatalNote());
}

// The caps of one client and of one user: 0 or less is no cap.
TEST_F(Settings, PerAddressAndPerUserCaps) {
  // Negative values are stored unchanged and give no note, so code that applies these caps has to
  // treat any value of 0 or less as no cap, not just 0.
  const struct {
    const char* Name;
    const char* Lines;
    int32_t Bodies, PerUser;
  } Rows[] = {
      {"defaults", "", 32, 100},
      {"set", "MaxBodiesPerAddress=4\nMaxSessionsPerUser=10\n", 4, 10},
      {"no caps", "MaxBodiesPerAddress=0\nMaxSessionsPerUser=0\n", 0, 0},
      {"negative is no cap too", "MaxBodiesPerAddress=-1\nMaxSessionsPerUser=-1\n", -1, -1},
  };
  for (const auto& R : Rows) {
    TAppSettings S;
    S.LoadFromText(std::string("[Server]\n") + R.Lines);
    EXPECT_EQ(S.MaxBodiesPerAddress, R.Bodies) << R.Name;
    EXPECT_EQ(S.MaxSessionsPerUser, R.PerUser) << R.Name;
    EXPECT_TRUE(S.Notes.empty()) << R.Name;
  }
}

TEST_F(Settings, ScriptLimits) {
  TAppSettings S;
  S.LoadFromText("[Server]\nScriptTimeLimit=30\nScriptDllCalls=1\n");
  EXPECT_EQ(S.ScriptTimeLimit, 30);
  EXPECT_TRUE(S.ScriptDllCalls);
  // The second text has no ScriptDllCalls line, so the switch must fall back to off: nothing is
  // carried over from the load before.
  S.LoadFromText("[Server]\nScriptTimeLimit=-4\n");
  EXPECT_EQ(S.ScriptTimeLimit, 0); // no negative limit
  EXPECT_FALSE(S.ScriptDllCalls);
}

TEST_F(Settings, QueryAndCacheLimits) {
  // Two kinds of bad value are told apart. A number below the range is raised to its lowest value,
  // so QueryTimeLimit=-3 becomes 0 and SessionCacheLimit=0 becomes 1. Text that is no number gives
  // the default instead, so QueryTimeLimit=soon becomes 30.
  const struct {
    const char* Name;
    const char* Lines;
    int32_t QueryTimeLimit, SessionCacheLimit, KeptStatementTime;
  } Rows[] = {
      {"defaults", "", 30, 256, 5},
      {"set", "QueryTimeLimit=5\nSessionCacheLimit=64\nKeptStatementTime=2\n", 5, 64, 2},
      {"no query limit", "QueryTimeLimit=0\n", 0, 256, 5},
      {"no negative query limit", "QueryTimeLimit=-3\n", 0, 256, 5},
      {"a cache holds at least one MiB", "SessionCacheLimit=0\n", 30, 1, 5},
      {"no number", "QueryTimeLimit=soon\nSessionCacheLimit=big\nKeptStatementTime=x\n", 30, 256,
       5},
      {"no statement kept", "KeptStatementTime=0\n", 30, 256, 0},
      {"no negative keeping", "KeptStatementTime=-1\n", 30, 256, 0},
  };
  for (const auto& R : Rows) {
    TAppSettings S;
    S.LoadFromText(std::string("[Server]\n") + R.Lines);
    EXPECT_EQ(S.QueryTimeLimit, R.QueryTimeLimit) << R.Name;
    EXPECT_EQ(S.SessionCacheLimit, R.SessionCacheLimit) << R.Name;
    EXPECT_EQ(S.KeptStatementTime, R.KeptStatementTime) << R.Name;
  }
}

TEST_F(Settings, HttpClientCAFileIsAnAbsolutePathOrNone) {
  // Unlike the certificate paths, an empty value stays empty and is not turned into the
  // application folder, so a caller can tell that no CA file was given.
  const std::pair<const char*, const char*> Rows[] = {
      {"", ""},
      {"HttpClientCAFile=\n", ""},
      {"HttpClientCAFile=certs/ca.pem\n", "/opt/srv/certs/ca.pem"},
      {"HttpClientCAFile=/etc/private-ca.pem\n", "/etc/private-ca.pem"},
  };
  for (const auto& [Line, Want] : Rows) {
    TAppSettings S;
    S.LoadFromText(std::string("[Server]\n") + Line);
    EXPECT_EQ(S.HttpClientCAFile, Want) << Line;
  }
}

TEST_F(Settings, PidFileLiesBesideTheExecutableUnlessPlacedElsewhere) {
  // An empty value gives the default file name, just as a missing line does. Only a value that is
  // not empty is resolved against the application folder.
  const std::pair<const char*, const char*> Rows[] = {
      {"", "/opt/srv/kxwebsrv.pid"},
      {"PidFile=\n", "/opt/srv/kxwebsrv.pid"},
      {"PidFile=run/web.pid\n", "/opt/srv/run/web.pid"},
      {"PidFile=/run/kexora/kxwebsrv.pid\n", "/run/kexora/kxwebsrv.pid"},
  };
  for (const auto& [Line, Want] : Rows) {
    TAppSettings S;
    S.LoadFromText(std::string("[Server]\n") + Line);
    EXPECT_EQ(S.PidFile, Want) << Line;
  }
}

// An installed server's folder is root's: its log and cache lie under /var.
// Relative paths stay under the executable's folder; the defaults are the
// files beside it.
TEST_F(Settings, LogFileAndCacheFolderLieBesideTheExecutableUnlessPlacedElsewhere) {
  // The log file and the cache folder are set independently: the last row moves only the cache.
  // The cache folder ends in exactly one slash whether or not the file wrote it, because further
  // names are appended to it.
  struct Row {
    const char* Name;
    const char* Lines;
    const char* LogFile;
    const char* CacheFolder;
  } Rows[] = {
      {"Defaults", "", "/opt/srv/kxwebsrv.log", "/opt/srv/cache/"},
      {"EmptyValues", "LogFile=\nCacheFolder=\n", "/opt/srv/kxwebsrv.log", "/opt/srv/cache/"},
      {"Relative", "LogFile=log/web.log\nCacheFolder=tmp/cache\n", "/opt/srv/log/web.log",
       "/opt/srv/tmp/cache/"},
      {"Absolute", "LogFile=/var/log/kexora/kxwebsrv.log\nCacheFolder=/var/cache/kexora\n",
       "/var/log/kexora/kxwebsrv.log", "/var/cache/kexora/"},
      {"FolderWithSlash", "CacheFolder=/var/cache/kexora/\n", "/opt/srv/kxwebsrv.log",
       "/var/cache/kexora/"},
  };
  for (const Row& R : Rows) {
    TAppSettings S;
    S.LoadFromText(std::string("[Server]\n") + R.Lines);
    EXPECT_EQ(S.LogFile, R.LogFile) << R.Name;
    EXPECT_EQ(S.CacheFolder, R.CacheFolder) << R.Name;
  }
}

// The counterpart of UseSSL=true above: the digit 1 does turn SSL on. With no section but [Server]
// the list of connections stays empty.
TEST_F(Settings, UseSslOnlyWithOne) {
  TAppSettings S;
  S.LoadFromText("[Server]\nUseSSL=1\nPort=8080\n");
  EXPECT_TRUE(S.UseSSL);
  EXPECT_EQ(S.Port, 8080);
  EXPECT_EQ(S.DBList.Count(), 0);
}

// Mode 0644 lets every user read a file that may hold database passwords. That is only worth a
// warning, so the settings are still taken from it, as port 81 shows.
TEST_F(Settings, WorldReadableFileIsReadWithOneWarning) {
  std::string Cfg = Tmp.Write("kxwebsrv.cfg", "[Server]\nPort=81\n");
  ::chmod(Cfg.c_str(), 0644);
  TAppSettings S;
  S.Load(Cfg);
  EXPECT_EQ(S.Port, 81);
  ASSERT_EQ(S.Notes.size(), 1u);
  EXPECT_NE(S.Notes[0].Text.find("is readable by everyone"), std::string::npos) << S.Notes[0].Text;
  EXPECT_FALSE(S.Notes[0].Fatal);
}

// A file that is there but cannot be read stops the start: its defaults
// would serve port 80 with nothing published.
TEST_F(Settings, AFileThatCannotBeReadIsFatal) {
  // Mode 0 takes away every permission, the owner's too, so opening the file fails for an ordinary
  // user although it exists.
  const std::string Unreadable = Tmp.Write("unreadable.cfg", "[Server]\nPort=81\n");
  ::chmod(Unreadable.c_str(), 0);
  const struct {
    const char* Name;
    std::string File, Reason;
    // Marks the row that depends on file permissions, which do not hold root back; it is skipped
    // when the tests run as root.
    bool NeedsNonRoot;
  } Rows[] = {
      {"Directory", Tmp.Dir(), "not a regular file", false},
      {"NoPermission", Unreadable, "Permission denied", true},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    if (R.NeedsNonRoot && ::geteuid() == 0) continue; // root reads every file
    TAppSettings S;
    S.Load(R.File);
    // The unreadable file says 81, so 80 shows that nothing was taken from it. The fields hold
    // usable-looking defaults after a failed load, which is why a caller must look at HasFatalNote
    // before starting.
    EXPECT_EQ(S.Port, 80);
    ASSERT_EQ(S.Notes.size(), 1u);
    EXPECT_TRUE(S.HasFatalNote());
    EXPECT_EQ(S.Notes[0].Text, "Cannot read the configuration file " + R.File + ": " + R.Reason +
                                   "; the server does not start");
  }
  EXPECT_EQ(Log(), "");
}

// What the file holds that the settings cannot take as written is named,
// with its section: keys nobody knows, numbers and switches that do not
// read, lines that are no INI. A port that is none stops the start.
TEST_F(Settings, NotesNameWhatTheFileGetsWrong) {
  // Each row gives a text, the exact first note expected and whether the start is stopped. Unknown
  // keys are ignored, values that do not read give the default, and numbers out of range move to
  // the nearest bound: UploadShare=150 becomes 100 and 0 becomes 1. Port is the exception, where a
  // wrong value is fatal instead of being replaced quietly. Which keys are known depends on the
  // section, so Port is unknown in a connection and KeptStatementTime belongs to [Server] only.
  const struct {
    const char* Name;
    const char* Text;
    const char* Note; // "" for none
    bool Fatal;
  } Rows[] = {
      {"AllKnown", "[Server]\nPort=8080\nUseSSL=0\nDebugMode=1\n[sales]\nSessionTime=5\n", "",
       false},
      {"KeysIgnoreCase", "[server]\nport=8080\nusessl=1\n[sales]\nsessiontime=5\n", "", false},
      {"EmptyValueIsTheDefault", "[Server]\nPort=\nMaxSessions=\n", "", false},
      {"MisspeltServerKey", "[Server]\nUseSLL=1\n",
       "Warning: the configuration, section [Server]: unknown key \"UseSLL\"; it is ignored",
       false},
      {"MisspeltMaxSessions", "[Server]\nMaxSesions=1\n",
       "Warning: the configuration, section [Server]: unknown key \"MaxSesions\"; it is ignored",
       false},
      {"MisspeltConnectionKey", "[sales]\nSesionTime=1\n",
       "Warning: the configuration, section [sales]: unknown key \"SesionTime\"; it is ignored",
       false},
      {"ServerKeyInAConnection", "[sales]\nPort=8080\n",
       "Warning: the configuration, section [sales]: unknown key \"Port\"; it is ignored", false},
      {"PortTooLarge", "[Server]\nPort=70000\n",
       "The configuration, section [Server]: Port=70000 is no TCP port (1 to 65535); the server "
       "does not start",
       true},
      {"PortNegative", "[Server]\nPort=-1\n",
       "The configuration, section [Server]: Port=-1 is no TCP port (1 to 65535); the server does "
       "not start",
       true},
      {"PortZero", "[Server]\nPort=0\n",
       "The configuration, section [Server]: Port=0 is no TCP port (1 to 65535); the server does "
       "not start",
       true},
      {"PortNoNumber", "[Server]\nPort=abc\n",
       "The configuration, section [Server]: Port=abc is no TCP port (1 to 65535); the server does "
       "not start",
       true},
      {"HighestPort", "[Server]\nPort=65535\n", "", false},
      {"NumberThatDoesNotRead", "[Server]\nMaxSessions=many\n",
       "Warning: the configuration, section [Server]: MaxSessions=many is no whole number; the "
       "default 1000 is used",
       false},
      {"KeptStatementTimeThatDoesNotRead", "[Server]\nKeptStatementTime=soon\n",
       "Warning: the configuration, section [Server]: KeptStatementTime=soon is no whole number; "
       "the default 5 is used",
       false},
      {"KeptStatementTimeInAConnection", "[sales]\nKeptStatementTime=2\n",
       "Warning: the configuration, section [sales]: unknown key \"KeptStatementTime\"; it is "
       "ignored",
       false},
      {"SessionTimeThatDoesNotRead", "[sales]\nSessionTime=abc\n",
       "Warning: the configuration, section [sales]: SessionTime=abc is no whole number; the "
       "default "
       "0 is used",
       false},
      // A number its setting cannot take is brought into range, and said.
      {"NegativeQueryTimeLimit", "[Server]\nQueryTimeLimit=-3\n",
       "Warning: the configuration, section [Server]: QueryTimeLimit=-3 is below 0; 0 is used",
       false},
      {"UploadShareOfNone", "[Server]\nUploadShare=0\n",
       "Warning: the configuration, section [Server]: UploadShare=0 is below 1; 1 is used", false},
      {"UploadShareOverTheWhole", "[Server]\nUploadShare=150\n",
       "Warning: the configuration, section [Server]: UploadShare=150 is above 100; 100 is used",
       false},
      {"KeepAliveTimeoutOverADay", "[Server]\nKeepAliveTimeout=100000\n",
       "Warning: the configuration, section [Server]: KeepAliveTimeout=100000 is above 86400; "
       "86400 is used",
       false},
      {"SessionCacheLimitOfNone", "[Server]\nSessionCacheLimit=0\n",
       "Warning: the configuration, section [Server]: SessionCacheLimit=0 is below 1; 1 is used",
       false},
      {"PicturePixelBudgetOfNone", "[Server]\nPicturePixelBudget=0\n",
       "Warning: the configuration, section [Server]: PicturePixelBudget=0 is below 1; 1 is used",
       false},
      {"NoBodyCapIsNoClamp", "[Server]\nMaxBodiesPerAddress=0\nMaxSessionsPerUser=0\n", "", false},
      {"SwitchWordTrue", "[Server]\nUseSSL=true\n",
       "Warning: the configuration, section [Server]: UseSSL=true is neither 0 nor 1; it reads as "
       "0 "
       "(off)",
       false},
      {"SwitchOneYes", "[Server]\nDebugMode=1yes\n",
       "Warning: the configuration, section [Server]: DebugMode=1yes is neither 0 nor 1; it reads "
       "as "
       "1 (on)",
       false},
      {"KeyBeforeAnySection", "Port=8080\n[Server]\n",
       "Warning: the configuration, line 1: \"Port=8080\" stands before any section; it is ignored",
       false},
      {"LineWithoutKey", "[Server]\nPort 8080\n",
       "Warning: the configuration, line 2: \"Port 8080\" is no section, key=value or comment; it "
       "is "
       "ignored",
       false},
      {"SectionNotClosed", "[Server\nPort=8080\n",
       "Warning: the configuration, line 1: \"[Server\" is no section, key=value or comment; it is "
       "ignored",
       false},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    TAppSettings S;
    S.LoadFromText(R.Text);
    // Joins the texts of the notes, so that a row expecting none fails with the unexpected ones
    // shown, and a wrong first note is reported together with those after it.
    std::string Notes;
    for (const TSettingsNote& N : S.Notes)
      Notes += N.Text + "\n";
    // A key before any section leaves the next lines' keys without one too.
    if (std::string(R.Note).empty())
      EXPECT_EQ(Notes, "");
    else
      EXPECT_EQ(S.Notes.at(0).Text, R.Note) << Notes;
    // Looks at the whole list and not just the first note, so a fatal note further down would fail
    // a row that expects a warning.
    EXPECT_EQ(S.HasFatalNote(), R.Fatal) << Notes;
  }
  TAppSettings S;
  S.LoadFromText("[Server]\nPort=70000\n");
  // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a valid port that nobody asked for.
  // The default stays in place beside the fatal note.
  EXPECT_EQ(S.Port, 80) << "a port that is none is not taken, nor its low 16 bits";
}

// A note about a file carries its full path, where settings loaded from a string say just "the
// configuration". Mode 0600 keeps the warning about file permissions out, so the misspelt key is
// the only note.
TEST_F(Settings, NotesOfAFileNameIt) {
  const std::string Cfg = Tmp.Write("kxwebsrv.cfg", "[Server]\nUseSLL=1\n");
  ::chmod(Cfg.c_str(), 0600);
  TAppSettings S;
  S.Load(Cfg);
  ASSERT_EQ(S.Notes.size(), 1u);
  EXPECT_EQ(S.Notes[0].Text, "Warning: the configuration file " + Cfg +
                                 ", section [Server]: unknown key \"UseSLL\"; it is ignored");
  // A second load starts afresh.
  S.LoadFromText("[Server]\nPort=81\n");
  // Notes are cleared by each load; otherwise the warning of the first file would be reported
  // against the second text.
  EXPECT_TRUE(S.Notes.empty());
}

} // namespace
} // namespace kx
