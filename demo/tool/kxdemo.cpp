// kxdemo: creates a Firebird database file from an application's design
// folder, the way the designer would have saved it, with sample rows.
//
//   kxdemo <database file> [design folder]
//
// The design folder defaults to the demo application of this source tree.
// The Firebird client is KX_FBCLIENT when set, else libfbclient.so.2 (the
// embedded engine writes the file directly).
#include "data/AppDatabaseBuilder.h"
#include "db/FbClient.h"

#include <cstdlib>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") {
    std::cerr << "Usage: kxdemo <database file> [design folder, default: " KX_DEMO_APP_DIR "]\n";
    return 2;
  }
  try {
    const char* Lib = std::getenv("KX_FBCLIENT");
    kx::TAppDatabaseBuilder B(kx::TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2"),
                              argc == 3 ? argv[2] : KX_DEMO_APP_DIR);
    B.Build(argv[1]);
    for (const std::string& S : B.Steps)
      std::cout << S << "\n";
    return 0;
  } catch (const std::exception& E) {
    std::cerr << "kxdemo: " << E.what() << "\n";
    return 1;
  }
}
