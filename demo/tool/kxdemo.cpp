// kxdemo: creates a Firebird database file from an application's design
// folder, the way the designer would have saved it, with sample rows.
//
//   kxdemo <database file> [design folder]
//   kxdemo --templates <folder> [design folder]
//
// The design folder defaults to "demo" beside the executable, found when it
// runs: in a build folder a link to the demo application of the sources, in
// the package kexora-demo a link to the design it installs; a design folder
// that is not there stops the tool with its name, before anything is
// written. Its print templates (templates/) are laid out in the folder
// "templates" beside the database file: files as they are, and every
// sub-folder packed into a Word document of its name (its XML parts are
// kept as text here). With --templates only the templates are laid out,
// into the folder given (a design without templates/ is an error there):
// the web server reads them from its own templates folder, which is beside
// the database file only when the database lies beside the server (a
// database on a Firebird server lies elsewhere, perhaps on another machine).
// The Firebird client is KX_FBCLIENT when set, else libfbclient.so.2 (the
// embedded engine writes the file directly).
#include "base/AppPaths.h"
#include "data/AppDatabaseBuilder.h"
#include "db/FbClient.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// The folder's files as a ZIP package, "[Content_Types].xml" first as Word
// writes it, the rest in name order.
void Pack(const fs::path& Folder, const fs::path& Target) {
  std::vector<std::string> Names;
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    if (E.is_regular_file()) Names.push_back(fs::relative(E.path(), Folder).generic_string());
  std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) {
    const bool TA = A == "[Content_Types].xml", TB = B == "[Content_Types].xml";
    return TA != TB ? TA : A < B;
  });
  int Err = 0;
  zip_t* Z = zip_open(Target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
  if (!Z) throw std::runtime_error("cannot create " + Target.string());
  std::vector<std::string> Data;
  Data.reserve(Names.size());
  for (const std::string& N : Names) {
    Data.push_back(ReadAll(Folder / N));
    zip_source_t* S = zip_source_buffer(Z, Data.back().data(), Data.back().size(), 0);
    if (!S || zip_file_add(Z, N.c_str(), S, ZIP_FL_ENC_UTF_8) < 0) {
      zip_discard(Z);
      throw std::runtime_error("cannot add " + N + " to " + Target.string());
    }
  }
  if (zip_close(Z) != 0) throw std::runtime_error("cannot write " + Target.string());
}

void LayOutTemplates(const fs::path& Design, const fs::path& Target) {
  const fs::path Source = Design / "templates";
  if (!fs::is_directory(Source)) return;
  fs::create_directories(Target);
  for (const auto& E : fs::directory_iterator(Source)) {
    const fs::path Name = E.path().filename();
    if (E.is_directory())
      Pack(E.path(), Target / (Name.string() + ".docx"));
    else if (E.is_regular_file())
      fs::copy_file(E.path(), Target / Name, fs::copy_options::overwrite_existing);
    std::cout << "Template " << (Target / Name).string() << (E.is_directory() ? ".docx" : "")
              << "\n";
  }
}

} // namespace

int main(int argc, char** argv) {
  const bool TemplatesOnly = argc > 1 && std::string(argv[1]) == "--templates";
  const int First = TemplatesOnly ? 2 : 1; // the database file or the templates folder
  const std::string DefaultDesign = kx::GetAppDir() + "demo";
  if (argc < First + 1 || argc > First + 2 || std::string(argv[1]) == "-h" ||
      std::string(argv[1]) == "--help") {
    std::cerr << "Usage: kxdemo <database file> [design folder, default: " << DefaultDesign
              << "]\n"
                 "       kxdemo --templates <folder> [design folder]\n";
    return 2;
  }
  try {
    const std::string Design = argc == First + 2 ? argv[First + 1] : DefaultDesign;
    if (!fs::is_directory(Design))
      throw std::runtime_error("the design folder " + Design + " does not exist");
    if (TemplatesOnly) {
      if (!fs::is_directory(fs::path(Design) / "templates"))
        throw std::runtime_error("the design folder " + Design + " has no templates folder");
      LayOutTemplates(Design, argv[First]);
      return 0;
    }
    const char* Lib = std::getenv("KX_FBCLIENT");
    kx::TAppDatabaseBuilder B(kx::TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2"), Design);
    B.Build(argv[1]);
    for (const std::string& S : B.Steps)
      std::cout << S << "\n";
    LayOutTemplates(Design, fs::absolute(argv[1]).parent_path() / "templates");
    return 0;
  } catch (const std::exception& E) {
    std::cerr << "kxdemo: " << E.what() << "\n";
    return 1;
  }
}
