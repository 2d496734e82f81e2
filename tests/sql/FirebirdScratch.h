// Scratch Firebird databases for the SQL tests: the embedded engine with its
// lock and temporary folders in a folder of this process, databases created
// and dropped by the tests, and the small helpers to run statements on them.
#pragma once

#include "db/Connection.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {
class TFbClient;
class TFbTransaction;
} // namespace kx

namespace kx::test {

// The folder of this process's scratch files, made on first use; the engine
// reads FIREBIRD_LOCK and FIREBIRD_TMP from below it, so it is set before the
// client library loads.
const std::string& FirebirdScratchDir();
std::shared_ptr<TFbClient> FirebirdClient();

// A new database at Path (an older file there is removed), attached.
std::unique_ptr<TFbConnection> CreateScratchDatabase(const std::string& Path);

// Every row of a query in a read transaction, each as its values' texts
// joined by "|"; a null is "<null>".
std::vector<std::string> QueryRows(TFbConnection& Conn, const std::string& Sql);
// The same inside a transaction of the caller's, which sees its changes.
std::vector<std::string> QueryRows(TFbConnection& Conn, TFbTransaction& Trans,
                                   const std::string& Sql);

} // namespace kx::test
