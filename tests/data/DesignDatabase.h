// What the design-cache and session tests share: an application folder of
// their own in the scratch folder (so the cache folders they make are
// theirs), a fresh "shop" database whose design rows a test may change with
// SQL first, and one configured connection "Shop" pointing at it.
#pragma once

#include <memory>
#include <string>

namespace kx {
class TDBEngine;
}

namespace kx::test {

class TDesignDatabase {
public:
  // Builds the database and points the application folder and the
  // connection settings at this fixture; the destructor puts both back.
  TDesignDatabase();
  ~TDesignDatabase();
  TDesignDatabase(const TDesignDatabase&) = delete;
  TDesignDatabase& operator=(const TDesignDatabase&) = delete;

  const std::string& Path() const { return FPath; }
  const std::string& AppDir() const { return FAppDir; }
  // Runs an SQL script on the database and commits.
  void Exec(const std::string& Sql);
  // A connected engine of the database.
  std::unique_ptr<TDBEngine> Connect();

private:
  std::string FPath;
  std::string FAppDir;
};

// The bytes of the fixture's PNG picture as an SQL binary literal x'...'.
std::string PngLiteral();

} // namespace kx::test
