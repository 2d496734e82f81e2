// kxpascal: compiles and runs one Pascal Script file with the engine's own
// routines only. Write and WriteLn go to standard output; compile and run-time
// errors go to standard error with their positions, and the exit status is 1.
// {$I name} includes are read relative to the script's folder.
#include "pascal/Compiler.h"
#include "pascal/Runner.h"

#include "base/Exceptions.h"
#include "base/FileText.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

bool ReadFile(const std::filesystem::path& Path, std::string& Text) {
  kx::TFileText F = kx::TFileText::Read(Path);
  if (!F) return false;
  Text = std::move(F).Text();
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kxpascal file.pas [-Dsymbol...]\n");
    return 2;
  }
  std::filesystem::path File = argv[1];
  kx::TFileText Source = kx::TFileText::Read(File);
  if (!Source) {
    std::fprintf(stderr, "kxpascal: %s\n", Source.Message().c_str());
    return 2;
  }
  const std::string Text = std::move(Source).Text();
  kx::pascal::Compiler C;
  for (int I = 2; I < argc; ++I)
    if (std::string(argv[I]).rfind("-D", 0) == 0) C.Define(argv[I] + 2);
  std::filesystem::path Dir = File.parent_path();
  C.SetIncludeHandler([&](const std::string&, const std::string& Name, std::string& Out) {
    return ReadFile(Dir / Name, Out) || ReadFile(Dir / (Name + ".pas"), Out);
  });
  std::string Module = File.stem().string();
  if (!C.Compile(Text, Module)) {
    for (const auto& M : C.Messages())
      std::fprintf(stderr, "%s\n", M.ToString().c_str());
    return 1;
  }
  kx::pascal::Runner R(C.Output());
  try {
    R.RunMain();
  } catch (const std::exception& E) {
    std::fflush(stdout);
    const auto& At = R.ErrorAt();
    std::string Where = At.Valid
                            ? " at " + At.Pos.ModuleName() + "(" + std::to_string(At.Pos.Line) +
                                  ":" + std::to_string(At.Pos.Col) + ")" +
                                  (At.Routine.empty() ? "" : " in " + At.Routine)
                            : "";
    std::fprintf(stderr, "Runtime error: %s: %s%s\n", kx::ExceptionClassName(E), E.what(),
                 Where.c_str());
    return 1;
  }
  std::fflush(stdout);
  return 0;
}
