// What the database-backed tests of the data layer share: the Firebird
// client loaded once (the embedded engine's lock and temporary folders in
// the run's scratch folder), and database files built from fixture design
// folders under data/ by the same builder the demo tool uses.
#pragma once

#include <memory>
#include <string>

namespace kx {
class TFbClient;
}

namespace kx::test {

// The scratch folder of this test program (KX_TEST_TMP, else /tmp).
const std::string& ScratchDir();
// The client library (KX_FBCLIENT, else libfbclient.so.2), also made the
// process's engine client.
std::shared_ptr<TFbClient> Client();
// A new database file as built from the fixture design folder
// data/<Fixture>: a copy of the one built for the run (see BuiltDatabases.h).
std::string BuildTestDatabase(const std::string& Fixture);
// The same from any design folder, which does not change during the run.
std::string BuildDatabaseFrom(const std::string& Folder, const std::string& Stem);
// A database built anew from data/<Fixture>, for a test of the build itself.
std::string BuildTestDatabaseAfresh(const std::string& Fixture);

// A fresh application folder (ScratchDir() + "/" + Prefix + a counter) that
// is the process's application folder while the object lives.
struct TScratchAppDir {
  explicit TScratchAppDir(const std::string& Prefix);
  ~TScratchAppDir();
  TScratchAppDir(const TScratchAppDir&) = delete;
  TScratchAppDir& operator=(const TScratchAppDir&) = delete;
  std::string Dir; // ends in "/"
};

} // namespace kx::test
