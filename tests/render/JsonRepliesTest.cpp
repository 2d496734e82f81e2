// The JSON error replies of the commands: the fixed message of each code,
// and the failure guard around a command's work.
#include "DesignFixture.h"

#include "base/Exceptions.h"
#include "base/Logger.h"
#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kx {
namespace {

using test::TFixtureDesign;

// Checks the message table and the reply built from it side by side, so a code cannot have a
// message in one and lack it in the other.
TEST(JsonErrors, EachCodeCarriesItsMessage) {
  const struct {
    int Code;
    const char* Start; // the message's first words; "" for no fixed message
  } Cases[] = {
      {1, "The record cannot be edited."},
      {2, "Cannot delete the record because it is in use."},
      {3, "Unable to delete a record because access to subordinate data is restricted."},
      {4, "<p>The action could not be completed.</p>"},
      {8, "Can not change the record."},
      {9, "It looks like the web page contains stale data."},
      {5, ""},
      {6, ""},
      {7, ""},
      {10, ""},
      {99, ""},
  };
  for (auto& C : Cases) {
    const TResourceString* M = JsonErrorMessage(C.Code);
    THtmlShow Show;
    std::string Reply;
    Show.JsonErrorReply(Reply, C.Code);
    EXPECT_EQ(Show.Code, 223) << C.Code;
    auto J = nlohmann::json::parse(Reply);
    EXPECT_EQ(J["code"], C.Code);
    // An empty Start marks a code without a fixed message: the lookup gives null and the reply an
    // empty error text. The loop goes on to the next row here because M must not be dereferenced.
    if (!*C.Start) {
      EXPECT_EQ(M, nullptr) << C.Code;
      EXPECT_EQ(J["error"], "") << C.Code;
      continue;
    }
    // ASSERT rather than EXPECT, since the next lines read through M.
    ASSERT_NE(M, nullptr) << C.Code;
    // rfind with position 0 can match at the very start alone, which makes it a "starts with"
    // test.
    EXPECT_EQ(M->Text().rfind(C.Start, 0), 0u) << C.Code;
    EXPECT_EQ(J["error"], M->Text()) << C.Code;
  }
  THtmlShow Show;
  std::string Reply;
  // Code 99 has no fixed message, so the reply carries the text passed in. The comparison is byte
  // for byte, spaces included.
  Show.JsonErrorReply(Reply, 99, "Invalid fresh value.");
  EXPECT_EQ(Reply, "{ \"code\" : 99, \"error\" : \"Invalid fresh value.\" }");
}

// A script error of the test: its text comes through the script-error hook.
KX_DECLARE_EXCEPTION(ETestScriptError, Exception);

// One run of a command under RunGuarded: Work may set the status and the reply, return without
// doing either, or throw. Code and Reply are what must be there afterwards.
struct TGuardCase {
  const char* Name;
  std::function<void(THtmlShow&, std::string&)> Work;
  int Code;
  std::string Reply; // the JSON error text when Code is 223 and it failed
};
// Rows print as their names (ctest lists them so).
void PrintTo(const TGuardCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class Guard : public ::testing::TestWithParam<TGuardCase> {
protected:
  void SetUp() override {
    // The hook knows its own exception by dynamic_cast and returns nullopt for others, which
    // leaves them to the usual texts. Its answer holds quotes, a line break and angle brackets, so
    // the script row can show them become &quot;, <br> and &lt;end&gt;.
    SetScriptErrorTextHook([](const std::exception& E) -> std::optional<std::string> {
      if (dynamic_cast<const ETestScriptError*>(&E))
        return "Module WebMain, line 3: \"" + std::string(E.what()) + "\"\n<end>";
      return std::nullopt;
    });
  }
  // The hook is global, so it is taken out again; otherwise it would still answer in the tests
  // that follow.
  void TearDown() override { SetScriptErrorTextHook(nullptr); }
};

// "#N" in an expected reply stands for the number of an error written to
// the log.
bool SameReply(const std::string& Got, const std::string& Want) {
  // Without the mark the two texts must be equal. With it, a run of digits in Got stands in its
  // place: for "Server error #N. The" and "Server error 12. The", At is 13 and End becomes 15, and
  // what follows both, ". The", is compared.
  const size_t At = Want.find("#N");
  if (At == std::string::npos) return Got == Want;
  size_t End = At;
  while (End < Got.size() && Got[End] >= '0' && Got[End] <= '9')
    ++End;
  // End > At demands at least one digit. It has to come first: when Got is shorter than At, End
  // stays at At and substr(End) would throw.
  return End > At && Got.compare(0, At, Want, 0, At) == 0 && Got.substr(End) == Want.substr(At + 2);
}

TEST_P(Guard, AnswersFailuresAsJsonError99) {
  const TGuardCase& C = GetParam();
  THtmlShow Show;
  // Starts from a status that no row expects, so the 223 of the row whose work sets nothing must
  // come from RunGuarded.
  Show.Code = 200;
  std::string Reply;
  // The work writes to the same string the guard answers in, so after a failure the guard has to
  // replace whatever the work left there.
  Show.RunGuarded(Reply, [&] { C.Work(Show, Reply); });
  EXPECT_EQ(Show.Code, C.Code);
  EXPECT_TRUE(SameReply(Reply, C.Reply)) << Reply;
}

// Puts Text in as it is, so a row has to give it already HTML-escaped, as the browser gets it.
std::string Error99(const std::string& Text) {
  return "{ \"code\" : 99, \"error\" : \"" + Text + "\" }";
}

// The row names become part of the test names, where GoogleTest accepts letters, digits and
// underscores, so they are written without spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, Guard,
    ::testing::Values(
        TGuardCase{"SuccessKeepsTheWorksStatusAndReply",
                   [](THtmlShow& S, std::string& R) {
                     S.Code = 222;
                     R = "?fm=2&rec=5";
                   },
                   222, "?fm=2&rec=5"},
        TGuardCase{"WorkThatSetsNoStatusLeaves223", [](THtmlShow&, std::string&) {}, 223, ""},
        TGuardCase{"APlainExceptionGivesItsMessageEscaped",
                   [](THtmlShow&, std::string&) { throw EConvertError("'<b>' & not a number"); },
                   223, Error99("'&lt;b&gt;' &amp; not a number")},
        // A library's text describes the server's insides: the browser
        // gets a number, the log the text.
        TGuardCase{"AStandardExceptionGivesTheServerErrorWithItsNumber",
                   [](THtmlShow&, std::string&) { throw std::runtime_error("disk full"); }, 223,
                   Error99("Server error #N. The server log holds its details.")},
        TGuardCase{"ADatabaseErrorGivesTheDatabaseErrorWithItsNumber",
                   [](THtmlShow&, std::string&) {
                     // The database's text has a long number of its own. The expected reply allows
                     // digits only where "#N" stands, so nothing of this text may show.
                     throw EDatabaseError("Dynamic SQL Error; Token unknown - 99999999999");
                   },
                   223, Error99("Database error #N. The server log holds its details.")},
        TGuardCase{"AScriptExceptionGivesTheScriptTextEscaped",
                   [](THtmlShow&, std::string&) { throw ETestScriptError("x < y"); }, 223,
                   Error99("Module WebMain, line 3: &quot;x &lt; y&quot;<br>&lt;end&gt;")},
        TGuardCase{"AFailureAfterSuccessStillAnswersTheError",
                   [](THtmlShow& S, std::string& R) {
                     // Status and reply are both set before the throw, and neither "222" nor
                     // "half" may survive it.
                     S.Code = 222;
                     R = "half";
                     throw Exception("late");
                   },
                   223, Error99("late")}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The number the browser gets names the log line that holds the whole
// text; each failure gets a number of its own.
TEST(BrowserErrors, TheLogHoldsTheDetailUnderTheNumberShown) {
  const std::string LogFile = ::testing::TempDir() + "browser-errors.log";
  // A log left by an earlier run could satisfy the searches below with its old lines.
  std::remove(LogFile.c_str());
  Logger().SetFileName(LogFile);
  const std::string First =
      BrowserErrorText(EDatabaseError("String literal with 20000 characters exceeds"), nullptr);
  const std::string Second = BrowserErrorText(std::out_of_range("vector::at"), nullptr);
  const std::string Own = BrowserErrorText(EConvertError("'x' is not a valid integer"), nullptr);
  // The logger leaves the file before it is read back, and before the ASSERTs, which would end the
  // test with the logger still pointing there.
  Logger().SetFileName("");
  std::smatch A, B;
  // The match results point into First and Second, so these must be named strings that live as
  // long as A and B are used.
  ASSERT_TRUE(std::regex_match(First, A, std::regex("Database error ([0-9]+)\\..*"))) << First;
  ASSERT_TRUE(std::regex_match(Second, B, std::regex("Server error ([0-9]+)\\..*"))) << Second;
  EXPECT_NE(A[1].str(), B[1].str());
  EXPECT_EQ(Own, "'x' is not a valid integer");
  std::stringstream Log;
  Log << std::ifstream(LogFile).rdbuf();
  EXPECT_NE(Log.str().find("Error " + A[1].str() +
                           ": EDatabaseError: String literal with 20000 characters exceeds"),
            std::string::npos)
      << Log.str();
  // A standard library exception is logged under the name "Exception", while the database error
  // above keeps its class name.
  EXPECT_NE(Log.str().find("Error " + B[1].str() + ": Exception: vector::at"), std::string::npos)
      << Log.str();
  // A message the browser got in full has no number and leaves no line in the log.
  EXPECT_EQ(Log.str().find("not a valid integer"), std::string::npos) << Log.str();
}

TEST(GuardCleanUp, AFailureClosesTheRecordSetTheCommandMade) {
  TFixtureDesign D;
  auto S = D.NewSession(1);
  THtmlShow Show;
  Show.Session = S.get();
  const struct {
    const char* Name;
    bool Fails;
    int Left;
  } Cases[] = {{"the work fails", true, 0}, {"the work succeeds", false, 1}};
  for (auto& C : Cases) {
    // Both rows share one session, so the sets are cleared first; a set left over from the row
    // before would spoil the count.
    S->FormRecordSets().Clear();
    // The session's list takes ownership and Made is a plain pointer into it. After the failing
    // row the set is gone, so Made must not be dereferenced below.
    TSsRecordSet* Made = S->FormRecordSets().Add(std::make_unique<TSsRecordSet>(*S, nullptr));
    Show.RecordSet = Made;
    std::string Reply;
    Show.RunGuarded(
        Reply,
        [&] {
          if (C.Fails) throw Exception("no");
          Show.Code = 222;
        },
        Made);
    EXPECT_EQ(S->FormRecordSets().Count(), C.Left) << C.Name;
    // After a failure the page object must drop its pointer as well, or it would keep pointing at
    // the removed set.
    EXPECT_EQ(Show.RecordSet, C.Fails ? nullptr : Made) << C.Name;
  }
}

} // namespace
} // namespace kx
