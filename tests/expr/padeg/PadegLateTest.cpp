// No library in the program directory: every call that needs it raises and
// the next one tries again, so a library copied in later is found; the
// name parts and the identifier never need it.
#include "ExprFixture.h"

#include "ScratchDir.h"
#include "base/AppPaths.h"

#include <filesystem>

namespace kx::test {
namespace {

TEST_F(ExprTest, PadegLibraryCopiedInLater) {
  TScratchDir Dir("padeg-late");
  SetAppDir(Dir.Dir());
  const struct {
    const char* Text;
    const char* Result;
  } WithoutLibrary[] = {
      {"PADEG_FIO('Li', 1, 1)", "PADEG_FIO -> Padeg library has been not initialized. @1"},
      {"PADEG_SEX('Li')", "PADEG_SEX -> Padeg library has been not initialized. @1"},
      {"FRACTOWORDS(0.5)", "FRACTOWORDS -> Padeg library has been not initialized. @1"},
      {"PADEG_F(' \tIvanov  Ivan Ivanovich Jr')", "text 'Ivanov'"},
      {"PADEG_I(' \tIvanov  Ivan Ivanovich Jr')", "text 'Ivan'"},
      {"PADEG_I('Ivanov Ivan' + NEWLINE + 'Ivanovich')", "text 'Ivan'"},
      {"PADEG_O('Иванов Иван Иванович')", "text 'Иванович'"},
      {"PADEG_O('Иванов Иван')", "text ''"},
      {"PADEG_ID('Иванов Иван')", "int 0"},
  };
  for (const auto& C : WithoutLibrary)
    EXPECT_EQ(EvalShown(C.Text), C.Result) << C.Text;

  std::filesystem::copy_file(std::string(KX_PADEG_FULL_DIR) + "/libPadeg.so",
                             Dir.File("libPadeg.so"));
  EXPECT_EQ(EvalShown("PADEG_FIO('Li', 1, 1)"), "text 'Li'");
  EXPECT_EQ(EvalShown("PADEG_SEX('MALE')"), "int 1");
  SetAppDir("");
}

} // namespace
} // namespace kx::test
