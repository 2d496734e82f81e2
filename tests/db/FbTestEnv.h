// What the database tests share: the client library loaded once, the
// embedded engine's lock and temporary folders inside the test run's scratch
// folder (so parallel test programs never meet), and fresh database files.
#pragma once

#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/Transaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx::test {

// The scratch folder of the run (KX_TEST_TMP, else /tmp/kx-test-db).
const std::string& ScratchDir();
// The client library: KX_FBCLIENT when set, else the system's libfbclient.so.2.
std::shared_ptr<TFbClient> Client();
// A path for a new database file in the scratch folder; an old file is removed.
std::string NewDatabasePath(const std::string& Stem);

// A freshly created database with one connection and the two transactions the
// server uses: a read-only and a writing one, both read committed, no wait.
class TDbTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Runs DDL or DML in its own committed transaction.
  void Exec(const std::string& Sql);
  // A second attachment to the same database.
  std::unique_ptr<TFbConnection> Attach() const;

  std::string Path;
  std::unique_ptr<TFbConnection> Conn;
  std::unique_ptr<TFbTransaction> ReadTrans, WriteTrans;
};

} // namespace kx::test
