// A library that lacks one entry point: the calls that need it fail with an
// error naming it, never through a missing pointer; the others work.
#include "ExprFixture.h"

#include "base/AppPaths.h"

namespace kx::test {
namespace {

class PadegPartial : public ExprTest {
protected:
  void SetUp() override { SetAppDir(KX_PADEG_PARTIAL_DIR); }
  void TearDown() override { SetAppDir(""); }
};

TEST_F(PadegPartial, MissingEntryPointFailsItsCallsOnly) {
  EXPECT_EQ(EvalShown("NUMPADEG('x', 1, 1, 0, 0)"),
            "NUMPADEG -> Padeg library has no entry point DeclNumeral. @1");
  EXPECT_EQ(EvalShown("PADEG_FIO('Li', 1, 1)"), "text 'Li'");
  EXPECT_EQ(EvalShown("'a' + NUMPADEG('x', 1, 1, 0, 0)"),
            "NUMPADEG -> Padeg library has no entry point DeclNumeral. @7");
}

} // namespace
} // namespace kx::test
