/*
 * Redirects process-wide settings to a new database and folder, so fixtures must not overlap: the
 * later one takes over, and whichever dies first clears the settings for both.
 */
#include "data/DesignDatabase.h"

#include "data/TestDatabase.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/FileText.h"
#include "data/DBEngine.h"

#include <filesystem>

namespace kx::test {

namespace fs = std::filesystem;

TDesignDatabase::TDesignDatabase() {
  static int Counter = 0;
  FPath = BuildTestDatabase("shop");
  // The counter gives every instance its own folder, app-1, then app-2.
  FAppDir = ScratchDir() + "/app-" + std::to_string(++Counter) + "/";
  fs::create_directories(FAppDir);
  SetAppDir(FAppDir);
  AppSettings().LoadFromText("[Shop]\nDatabase=" + FPath + "\nSessionTime=5\n");
}

TDesignDatabase::~TDesignDatabase() {
  AppSettings().LoadFromText("");
  SetAppDir("");
}

std::unique_ptr<TDBEngine> TDesignDatabase::Connect() {
  auto E = std::make_unique<TDBEngine>(Client());
  E->SetDatabase(FPath);
  E->Connect();
  return E;
}

void TDesignDatabase::Exec(const std::string& Sql) {
  // The temporary engine is destroyed when this statement ends.
  Connect()->Execute(Sql);
}

std::string PngLiteral() {
  const std::string Png = ReadFileText(std::string(KX_TEST_DATA_DIR) + "/shop/images/dot.png");
  static const char Digits[] = "0123456789ABCDEF";
  std::string Hex = "x'";
  // Unsigned keeps bytes from 0x80 up non-negative as indexes: 0x89 gives "89".
  for (unsigned char C : Png) {
    Hex += Digits[C >> 4];
    Hex += Digits[C & 15];
  }
  return Hex + "'";
}

} // namespace kx::test
