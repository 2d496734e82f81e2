// The JSON error replies of the commands: the fixed message of each code,
// and the failure guard around a command's work.
#include "DesignFixture.h"

#include "base/Exceptions.h"
#include "base/Messages.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace kx {
namespace {

using test::TFixtureDesign;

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
    if (!*C.Start) {
      EXPECT_EQ(M, nullptr) << C.Code;
      EXPECT_EQ(J["error"], "") << C.Code;
      continue;
    }
    ASSERT_NE(M, nullptr) << C.Code;
    EXPECT_EQ(M->Text().rfind(C.Start, 0), 0u) << C.Code;
    EXPECT_EQ(J["error"], M->Text()) << C.Code;
  }
  THtmlShow Show;
  std::string Reply;
  Show.JsonErrorReply(Reply, 99, "Invalid fresh value.");
  EXPECT_EQ(Reply, "{ \"code\" : 99, \"error\" : \"Invalid fresh value.\" }");
}

// A script error of the test: its text comes through the script-error hook.
KX_DECLARE_EXCEPTION(ETestScriptError, Exception);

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
    SetScriptErrorTextHook([](const std::exception& E) -> std::optional<std::string> {
      if (dynamic_cast<const ETestScriptError*>(&E))
        return "Module WebMain, line 3: \"" + std::string(E.what()) + "\"\n<end>";
      return std::nullopt;
    });
  }
  void TearDown() override { SetScriptErrorTextHook(nullptr); }
};

TEST_P(Guard, AnswersFailuresAsJsonError99) {
  const TGuardCase& C = GetParam();
  THtmlShow Show;
  Show.Code = 200;
  std::string Reply;
  Show.RunGuarded(Reply, [&] { C.Work(Show, Reply); });
  EXPECT_EQ(Show.Code, C.Code);
  EXPECT_EQ(Reply, C.Reply);
}

std::string Error99(const std::string& Text) {
  return "{ \"code\" : 99, \"error\" : \"" + Text + "\" }";
}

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
        TGuardCase{"AStandardExceptionGivesItsMessage",
                   [](THtmlShow&, std::string&) { throw std::runtime_error("disk full"); }, 223,
                   Error99("disk full")},
        TGuardCase{"AScriptExceptionGivesTheScriptTextEscaped",
                   [](THtmlShow&, std::string&) { throw ETestScriptError("x < y"); }, 223,
                   Error99("Module WebMain, line 3: &quot;x &lt; y&quot;<br>&lt;end&gt;")},
        TGuardCase{"AFailureAfterSuccessStillAnswersTheError",
                   [](THtmlShow& S, std::string& R) {
                     S.Code = 222;
                     R = "half";
                     throw Exception("late");
                   },
                   223, Error99("late")}),
    [](const auto& Info) { return std::string(Info.param.Name); });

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
    S->FormRecordSets().Clear();
    TSsRecordSet* Made = S->FormRecordSets().Add(std::make_unique<TSsRecordSet>());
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
    EXPECT_EQ(Show.RecordSet, C.Fails ? nullptr : Made) << C.Name;
  }
}

} // namespace
} // namespace kx
