// The filter page and its commands, and the user monitor, over real HTTP on
// demo databases: posted filters narrowing the form list, saved and cleared
// filters, the 404 pages, the value inputs per field class, the checks of
// posted values, and who the monitor lists.
#include "SessionFixture.h"

#include "TextChecks.h"
#include "base/DateUtils.h"
#include "base/FormatSettings.h"
#include "data/DBEngine.h"
#include "data/Session.h"
#include "model/FilterObject.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "render/FilterValues.h"
#include "render/HtmlShow.h"
#include "render/RequestLimits.h"
#include "render/UserMonitor.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kxtest {
namespace {

// Drives a web server inside the test process with real requests and compares its pages with what
// the session holds. A filter goes in as a JSON post or straight into the session's filter object,
// is read back through FilterOf, and shows its effect on the next list or filter page. The
// fixture's tests share one server, its log and two databases built at first use. The admin's
// login is made anew for every such test and ended after it, while further browsers must be logged
// out by the test that opened them. The tests outside the fixture call the value, period and
// elapsed-time functions directly.
struct TDatabases {
  std::string Demo;    // admin/admin, clerk/clerk
  std::string NoUsers; // the same design without users
};

// The demo's Customers with a saved filter of the active ones.
void AddSavedFilter(const std::string& Design) {
  // BuildDemoDatabase takes this function as a callback, so the form's text is changed in the
  // design before the tests use the database made from it.
  const std::string Path = Design + "/forms/2-customers.lfm";
  std::ifstream In(Path);
  std::stringstream Text;
  Text << In.rdbuf();
  std::string S = Text.str();
  const std::string After = "  ViewType = vtGridTop\n";
  // The new property goes directly behind this exact line, indentation and line end included, so
  // the form's text must contain it. The entry reads: field 204, not negated, no null test, value
  // 1. As the one saved filter of form 2 it has index 0, which the preset tests ask for as
  // fltpr=0.
  S.insert(S.find(After) + After.size(),
           "  Filters.Strings = (\n    'Active customers=FILTER:204|0|0|1'\n  )\n");
  // The whole text is already in S, so the file can be overwritten in place. The unnamed stream
  // closes at the end of the statement, which puts the text on disk before the function returns.
  std::ofstream(Path) << S;
}

// Both databases are built at the first call and kept for the rest of the process, so the server's
// configuration and the monitor test, which attaches to the demo database itself, work on the same
// file.
const TDatabases& Databases() {
  static const TDatabases D{BuildDemoDatabase("filters", true, AddSavedFilter),
                            BuildDemoDatabase("filters-open", false)};
  return D;
}

// Holds one server for the suite and a fresh admin browser for each test. Filters and the page
// number live in the session, so a test begins from its own login and not from what the test
// before it posted.
class FilterCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The section names become the first part of a URL: /demo/ reaches the database with users,
    // /open/ the one without.
    Server =
        new TInProcessServer("filters", "[demo]\nDatabase=" + Databases().Demo +
                                            "\n\n[open]\nDatabase=" + Databases().NoUsers + "\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    B = std::make_unique<TBrowser>(Server->Port());
    LogIn(*B);
  }
  // The logout has to come before the browser goes, since its cookie names the session. A session
  // left on the shared server would show up as an extra row in the monitor tests, which count rows
  // exactly.
  void TearDown() override {
    B->Get("/demo/?logout");
    B.reset();
  }

  // The user's name serves as the password too, as in admin/admin; on the connection without users
  // other names pass as well. A failed assertion leaves just this function: in SetUp it still
  // keeps the test's body from running, but a test that calls LogIn itself goes on after the
  // failure.
  static void LogIn(TBrowser& Br, const std::string& User = "admin",
                    const std::string& Conn = "demo") {
    Br.Get("/" + Conn + "/");
    THttpReply R = Br.Login(Conn, User, User);
    ASSERT_EQ(R.Status, 222) << R.Body;
  }
  // The session list is its own lock and is held just for the search. The shared pointer returned
  // keeps the session alive after that, but does not keep requests from changing it, so tests use
  // it between requests.
  std::shared_ptr<kx::TSession> SessionOf(const TBrowser& Br, const std::string& Conn = "demo") {
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().FindSession(Br.Cookie(Conn + "_browserid"), Conn);
  }
  // The session's user filter of form FormId as "id|not|null|v1;v2" lines.
  std::string FilterOf(int32_t FormId) {
    // Needs the fixture's browser logged in and a form that exists, as neither pointer is checked.
    // A form without conditions gives an empty string, which is how the tests recognise a cleared
    // filter.
    auto S = SessionOf(*B);
    const kx::TkxForm* F = S->GetFormMan().FindForm(FormId);
    kx::TFilterObject& Flt = S->GetFormData(*F).Filter();
    std::string T;
    for (int I = 0; I < Flt.Count(); ++I) {
      const kx::TFilterField& C = *Flt.Fields(I);
      T += std::to_string(C.FieldId) + "|" + (C.IsNot ? "1" : "0") + "|" + (C.IsNull ? "1" : "0") +
           "|";
      // Values are joined without escaping, so one value "a;b" reads the same as the two values
      // "a" and "b". Expected texts have to be written with that in mind.
      for (int V = 0; V < C.Values.Count(); ++V)
        T += (V ? ";" : "") + C.Values[V];
      T += "\n";
    }
    return T;
  }
  // In the target, fm names the form whose page is open and flt the form that takes the filter.
  // They are the same for the list itself; flt=3 under fm=2 filters a sub-form. The reply is
  // returned unchecked, so refusals can be tested through it as well.
  THttpReply PostFilter(const std::string& Body,
                        const std::string& Target = "/demo/?fm=2&flt=2&fltok") {
    return B->Post(Target, Body, "application/json");
  }

  static TInProcessServer* Server;
  std::unique_ptr<TBrowser> B;
};
TInProcessServer* FilterCommands::Server = nullptr;

TEST(FilterValues, CheckFilterValuesByType) {
  // The expected texts depend on these settings: dates as day.month.year with dots, and a comma
  // before decimals. Setting them here keeps the test independent of whether a server was started
  // earlier in the process.
  kx::SetDefaultFormatSettings(kx::ServerFormatSettings());
  struct TCase {
    const char* Name;
    int32_t Type;
    std::string Value, End;
    bool Ok;
    std::string WantValue, WantEnd;
  };
  // An accepted value is rewritten into its plain form. "-2,5E1" is -2,5 times 10, so "-25"; "$1F"
  // is hexadecimal, 16 + 15, so "31"; a blank can stand for the date's dots or the decimal comma.
  // A range is refused as a whole when one end fails, as the row with the bad first date shows.
  const std::vector<TCase> Cases = {
      {"date with blanks", 3, "1 3 2024", "", true, "01.03.2024", ""},
      {"date range both ends", 3, "1.3.2024", "31 12 2024", true, "01.03.2024", "31.12.2024"},
      {"date not a date", 3, "abc", "", false, "", ""},
      {"bad first date rejects without the second", 3, "x", "1 3 2024", false, "x", "1 3 2024"},
      {"number decimal comma", 2, "1,5", "", true, "1,5", ""},
      {"number blank as decimal comma", 2, "1 5", "20 25", true, "1,5", "20,25"},
      {"number text", 2, "abc", "", false, "", ""},
      {"number end only", 2, "", "10", true, "", "10"},
      // What converts but is no plain decimal would be dropped by the SQL,
      // leaving the list unfiltered.
      {"number exponent as plain decimal", 2, "1e3", "-2,5E1", true, "1000", "-25"},
      {"number sign and trailing comma", 2, "+5", "5,", true, "5", "5"},
      {"number leading comma", 2, ",5", "", true, "0,5", ""},
      {"number without plain decimal", 2, "1e300", "", false, "", ""},
      {"counter hex and sign as digits", 7, "$1F", "+5", true, "31", "5"},
      {"counter integer", 7, "12", "", true, "12", ""},
      {"counter fraction", 7, "1,5", "", false, "", ""},
      {"record id", 9, "x", "", false, "", ""},
      {"lookup not an id", 5, "x", "", false, "", ""},
      {"lookup id", 5, "3", "", true, "3", ""},
      {"text anything", 1, "<b>\"", "", true, "<b>\"", ""},
      {"time", 6, "7:05", "", true, "07:05:00", ""},
  };
  for (const TCase& C : Cases) {
    // CheckFilterValues writes its results into both arguments, so it gets copies and the table
    // stays as written.
    std::string V = C.Value, E = C.End;
    EXPECT_EQ(kx::CheckFilterValues(C.Type, V, E), C.Ok) << C.Name;
    // The resulting texts are compared for accepted rows alone; for a refused row it is the return
    // value that counts.
    if (C.Ok) {
      EXPECT_EQ(V, C.WantValue) << C.Name;
      EXPECT_EQ(E, C.WantEnd) << C.Name;
    }
  }
}

TEST(FilterValues, PeriodToTextOnFourteenthOfMarch) {
  kx::SetDefaultFormatSettings(kx::ServerFormatSettings());
  const kx::TDateTime Day = kx::EncodeDate(2024, 3, 14); // a Thursday
  // Codes 1 to 4 begin on the day itself, on the Monday of its week, on the first of its month and
  // on the first of January. They all end on the given day, not at the period's end: Thursday the
  // 14th gives a week of 11 to 14 March. Code 5 stands for no period and gives an empty text.
  EXPECT_EQ(kx::PeriodToText(1, Day), "14.03.2024 .. 14.03.2024");
  EXPECT_EQ(kx::PeriodToText(2, Day), "11.03.2024 .. 14.03.2024");
  EXPECT_EQ(kx::PeriodToText(3, Day), "01.03.2024 .. 14.03.2024");
  EXPECT_EQ(kx::PeriodToText(4, Day), "01.01.2024 .. 14.03.2024");
  EXPECT_EQ(kx::PeriodToText(5, Day), "");
  // A Sunday's week began six days before.
  EXPECT_EQ(kx::PeriodToText(2, kx::EncodeDate(2024, 3, 17)), "11.03.2024 .. 17.03.2024");
}

TEST_F(FilterCommands, PostedBodiesAreStoredAsRangesTextsOrDropped) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::string Want;
  };
  // Numbers (205) and dates (202) are stored as "start .. end", where a missing or empty end
  // leaves that side open: "10" becomes "10 .. ". With both ends empty no separator is stored. A
  // value that fails its check is dropped by itself, so "abc" goes while "1,5 .. 20" and the
  // negation of the same condition stay.
  const std::vector<TCase> Cases = {
      {"number start alone", R"([{"field":205,"not":false,"nul":false,"vals":[{"value":"10"}]}])",
       "205|0|0|10 .. \n"},
      {"number both ends empty",
       R"([{"field":205,"not":false,"nul":false,"vals":[{"value":"","valueEnd":""}]}])",
       "205|0|0|\n"},
      {"number abc dropped, others kept",
       R"([{"field":205,"not":true,"nul":false,"vals":[{"value":"abc"},{"value":"1,5","valueEnd":"20"}]}])",
       "205|1|0|1,5 .. 20\n"},
      {"date normalised",
       R"([{"field":202,"not":false,"nul":true,"vals":[{"value":"1 3 2024","valueEnd":""}]}])",
       "202|0|1|01.03.2024 .. \n"},
      {"unknown field dropped",
       R"([{"field":999,"not":false,"nul":false,"vals":[]},{"field":201,"not":false,"nul":false,"vals":[{"value":"a;b"}]}])",
       "201|0|0|a;b\n"},
  };
  // The cases run in one session without clearing in between. The exact comparison therefore also
  // shows that a post replaces the whole filter: the condition on 205 is gone once the one on 202
  // is posted.
  for (const TCase& C : Cases) {
    THttpReply R = PostFilter(C.Body);
    EXPECT_EQ(R.Status, 222) << C.Name << ": " << R.Body;
    EXPECT_EQ(R.Body, "") << C.Name;
    EXPECT_EQ(FilterOf(2), C.Want) << C.Name;
  }
}

TEST_F(FilterCommands, AMalformedBodyAnswers99AndKeepsTheFilter) {
  // A stored condition is needed first; with an empty filter, "kept" could not be told from
  // "cleared".
  ASSERT_EQ(
      PostFilter(R"([{"field":201,"not":false,"nul":false,"vals":[{"value":"Café"}]}])").Status,
      222);
  const std::string Before = FilterOf(2);
  // Each body breaks the expected shape in one way: no JSON, an object instead of a list, a field
  // id written as text, a value without its "value" key, an incomplete second condition, and a
  // number where a boolean belongs. The fifth body's first condition is valid, so it shows that
  // nothing is stored unless the whole body can be read.
  for (const char* Body :
       {"not json", "{}", R"([{"field":"201","not":false,"nul":false,"vals":[]}])",
        R"([{"field":201,"not":false,"nul":false,"vals":[{"valueEnd":"x"}]}])",
        R"([{"field":201,"not":false,"nul":false,"vals":[]},{"field":202}])",
        R"([{"field":201,"not":0,"nul":false,"vals":[]}])"}) {
    THttpReply R = PostFilter(Body);
    EXPECT_EQ(R.Status, 223) << Body;
    // With exceptions off, a reply that is no JSON parses to a discarded value, on which value()
    // throws and so fails the test. The HTTP status is 223, while the code 99 stands inside the
    // JSON.
    auto J = nlohmann::json::parse(R.Body, nullptr, false);
    EXPECT_EQ(J.value("code", 0), 99) << Body << ": " << R.Body;
    EXPECT_EQ(FilterOf(2), Before) << Body;
  }
  // The empty list is a valid body, so this refusal comes from the form number alone.
  THttpReply NoForm = PostFilter("[]", "/demo/?fm=2&flt=77&fltok");
  EXPECT_EQ(NoForm.Status, 223);
  EXPECT_TRUE(Has(NoForm.Body, "Fm=nil")) << NoForm.Body;
}

// The filter and report commands' refusals are the server's own texts: a
// filter without its form is "Fm=nil", a body that is no JSON a sentence of
// ours, whose JSON reader's words go to the log. A body longer than the most
// conditions need, or nested deeper than a list of conditions, is refused
// with the same sentence before it is parsed (8 MB of "[" took the JSON
// reader half a gigabyte).
TEST_F(FilterCommands, RefusalsAnswerInTheServersOwnWords) {
  const std::string NotRead =
      "The page sent conditions that could not be read. Reload the page and try again.";
  // Shows that the admin can open report 10, so the refusals of the report cases below are due to
  // their bodies.
  ASSERT_EQ(B->Get("/demo/?rp=10").Status, 200);
  const std::string Brackets(8000000, '[');
  // Blanks inside a list are valid JSON, so nothing but the length can refuse this body. The two
  // brackets put it just over the bound: 1611328 + 2 = 1611330 bytes, the number its log line must
  // name.
  const std::string Long = "[" + std::string(kx::kMaxConditionsBodyBytes, ' ') + "]";
  // The five levels are the list of conditions, the condition, its vals, the value and the list
  // under "x". A regular filter uses the first four, which is the limit the log line names.
  const std::string FiveDeep =
      R"([{"field":201,"not":false,"nul":false,"vals":[{"value":"a","x":[]}]}])";
  // The log text tells which check refused a body, since the reply is the same sentence for
  // length, depth and syntax. The case with brackets in a text must reach the JSON reader, which
  // then stops at the trailing comma: the depth count has to skip quoted text, and an escaped
  // quote must not end that text.
  const struct {
    const char* Name;
    const char* Target;
    std::string Body;
    std::string Error;
    const char* Logged; // the start of the log line, "" for none
  } Cases[] = {
      {"FilterOfEightMillionBrackets", "/demo/?fm=2&flt=2&fltok", Brackets, NotRead,
       "Filter of form 2 posted by admin: the body is 8000000 bytes, more than the 1611328 the "
       "most conditions take"},
      {"FilterLongerThanTheMostConditions", "/demo/?fm=2&flt=2&fltok", Long, NotRead,
       "Filter of form 2 posted by admin: the body is 1611330 bytes, more than the 1611328"},
      {"FilterNestedFiveDeep", "/demo/?fm=2&flt=2&fltok", FiveDeep, NotRead,
       "Filter of form 2 posted by admin: the body nests deeper than 4 levels"},
      {"BracketsInATextAreNoNesting", "/demo/?fm=2&flt=2&fltok",
       R"([{"field":201,"not":false,"nul":false,"vals":[{"value":"[[[{{{\"[["}]}],)", NotRead,
       "Filter of form 2 posted by admin: the body is no JSON: [json.exception.parse_error."},
      {"ReportParametersOfEightMillionBrackets", "/demo/?rp=10&exec", Brackets, NotRead,
       "Parameters of report 10 posted by admin: the body is 8000000 bytes, more than the "},
      {"ReportParametersNestedFiveDeep", "/demo/?rp=10&exec", R"([{"period":[[[[1]]]]}])", NotRead,
       "Parameters of report 10 posted by admin: the body nests deeper than 4 levels"},
      {"NoFilterForm", "/demo/?fm=2&fltok", "[]", "Fm=nil", ""},
      {"UnknownFilterForm", "/demo/?fm=2&flt=77&fltok", "[]", "Fm=nil", ""},
      {"FilterNotJson", "/demo/?fm=2&flt=2&fltok", "not json", NotRead,
       "Filter of form 2 posted by admin: the body is no JSON: [json.exception.parse_error."},
      {"FilterCutShort", "/demo/?fm=2&flt=2&fltok", R"([{"field":201,)", NotRead,
       "Filter of form 2 posted by admin: the body is no JSON: [json.exception.parse_error."},
      {"ReportParametersNotJson", "/demo/?rp=10&exec", "{period", NotRead,
       "Parameters of report 10 posted by admin: the body is no JSON: "
       "[json.exception.parse_error."},
  };
  for (const auto& C : Cases) {
    // The log is shared by the whole suite, so a case looks just at what was added after this
    // point. Otherwise the line of FilterNotJson would also satisfy FilterCutShort, which expects
    // the same words.
    const size_t LogBefore = Server->Folder().Log().size();
    THttpReply R = B->Post(C.Target, C.Body, "application/json");
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body.substr(0, 200);
    EXPECT_EQ(ErrorCode(R), 99) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorText(R), C.Error) << C.Name;
    // The JSON reader's own message belongs in the log and must not reach the browser.
    EXPECT_FALSE(Has(R.Body, "json.exception")) << C.Name << ": " << R.Body;
    const std::string Logged = Server->Folder().Log().substr(LogBefore);
    if (*C.Logged)
      EXPECT_TRUE(Has(Logged, C.Logged)) << C.Name << ": " << Logged;
    else
      EXPECT_FALSE(Has(Logged, "no JSON")) << C.Name << ": " << Logged;
  }
}

// The bound on a body leaves room for the longest filter the server takes:
// the most values, their texts near the SQL's bound, every character
// written as an escape.
TEST_F(FilterCommands, TheLongestFilterTakenFitsTheBodysBound) {
  // An escape takes six bytes and stands for one character, so a value fills 200 * 6 = 1200 bytes
  // of the body but is 200 letters long once read.
  std::string Value;
  for (int I = 0; I < 200; ++I)
    Value += "\\u0041";
  std::string Vals;
  for (size_t I = 0; I < kx::kMaxFilterValues; ++I)
    Vals += std::string(I ? "," : "") + R"({"value":")" + Value + R"("})";
  const std::string Body = R"([{"field":201,"not":false,"nul":false,"vals":[)" + Vals + "]}]";
  // Keeps the test meaningful if the limits change: a body that had become short would pass under
  // the bound without proving anything about it.
  ASSERT_GT(Body.size(), kx::kMaxFilterSqlBytes * 4) << "the case is a long one";
  ASSERT_LE(Body.size(), kx::kMaxConditionsBodyBytes);
  THttpReply R = PostFilter(Body);
  EXPECT_EQ(R.Status, 222) << R.Body;
  // Finding 200 plain letters shows that the escapes were decoded before the value was stored.
  EXPECT_TRUE(Has(FilterOf(2), std::string(200, 'A'))) << "read, stored";
  EXPECT_EQ(PostFilter("[]").Status, 222);
}

TEST_F(FilterCommands, AFilterNarrowsTheListAndTheFilterPageShowsIt) {
  // Both conditions must hold for a customer to be listed. The name condition matches inside the
  // text, as "Ca" does in "Garden Centre Café", and the number must lie between the two ends.
  ASSERT_EQ(
      PostFilter(
          R"([{"field":201,"not":false,"nul":false,"vals":[{"value":"Ca"}]},{"field":205,"not":false,"nul":false,"vals":[{"value":"1000","valueEnd":"2000"}]}])")
          .Status,
      222);
  THttpReply List = B->Get("/demo/?fm=2");
  EXPECT_TRUE(Has(List.Body, "Garden Centre Café")) << List.Body;
  EXPECT_FALSE(Has(List.Body, "Corner Café"));    // a credit limit of 2500
  EXPECT_FALSE(Has(List.Body, "Harbour Bakery")); // 1200 but no "ca"
  EXPECT_FALSE(Has(List.Body, "Old Town Books"));

  // A blank typed for the decimal comma, as the check reads it, narrows the
  // list as the comma does.
  ASSERT_EQ(
      PostFilter(
          R"([{"field":205,"not":false,"nul":false,"vals":[{"value":"2400 5","valueEnd":""}]}])")
          .Status,
      222);
  // The blank has become a comma in the stored filter too, not just in the query. The open end
  // leaves the range without an upper bound, so the limit of 2500 passes.
  EXPECT_EQ(FilterOf(2), "205|0|0|2400,5 .. \n");
  THttpReply Above = B->Get("/demo/?fm=2");
  EXPECT_TRUE(Has(Above.Body, "Corner Café")) << Above.Body;
  EXPECT_FALSE(Has(Above.Body, "Harbour Bakery")); // 1200
  // The last post replaced the first filter, so it is posted again for the filter page below,
  // which has to show both conditions.
  ASSERT_EQ(
      PostFilter(
          R"([{"field":201,"not":false,"nul":false,"vals":[{"value":"Ca"}]},{"field":205,"not":false,"nul":false,"vals":[{"value":"1000","valueEnd":"2000"}]}])")
          .Status,
      222);

  THttpReply Page = B->Get("/demo/?fm=2&flt=2");
  ASSERT_EQ(Page.Status, 200);
  EXPECT_TRUE(Has(Page.Body, "<div class=filter-item data-id=201>")) << Page.Body;
  EXPECT_TRUE(Has(Page.Body, "<input class=single aria-label=\"Name\" type=text value=\"Ca\">"));
  // The stored "1000 .. 2000" is split again at its separator, with one part in each input.
  EXPECT_TRUE(
      Has(Page.Body,
          "<input class=one aria-label=\"Credit limit: From\" type=text value=\"1000\"><input "
          "class=two aria-label=\"Credit limit: To\" type=text value=\"2000\">"));
  // Every field of the form in the list, sorted by name, each with its inputs.
  EXPECT_TRUE(Has(Page.Body, "<option value=204>Active</option><option value=206>City</option>"
                             "<option value=208>Contract</option><option value=205>Credit limit"))
      << Page.Body;
  // Active has no condition here, yet its inputs are on the page, ready for when the field is
  // chosen. No option is marked as selected.
  EXPECT_TRUE(
      Has(Page.Body,
          "<select class=single aria-label=\"Active\"><option value=\"\" label=\"(none)\"></opti"
          "on><option value=1 >Yes</option><option value=0 >No</option></select>"));
  EXPECT_TRUE(Has(Page.Body, "onclick=\"showCalendar(this)\""));
  EXPECT_TRUE(Has(Page.Body, "<img src=\"/img/filterfm.svg\" alt=\"\">Customers</span>"));
}

TEST_F(FilterCommands, ValuesAreEscapedAndStoredOddValuesNeverFailThePage) {
  // The filter is loaded straight into the session's object, past the checks a posted value goes
  // through. That is how values the checks would refuse, such as "x" for a lookup, get as far as
  // the page.
  auto S = SessionOf(*B);
  {
    const kx::TkxForm* F = S->GetFormMan().FindForm(2);
    kx::TFilterObject& Flt = S->GetFormData(*F).Filter();
    // Conditions are separated by " ~~ " and written as id|not|null|values, the same order
    // FilterOf prints them in.
    Flt.Load("FILTER:201|0|0|a\"<b> ~~ 206|0|0|x ~~ 202|0|0|$9 ~~ 205|0|0|15 ~~ 999|0|0|z ~~ "
             "204|0|0|");
  }
  S.reset();
  THttpReply Page = B->Get("/demo/?fm=2&flt=2");
  ASSERT_EQ(Page.Status, 200) << Page.Body;
  EXPECT_TRUE(Has(Page.Body, "value=\"a&quot;&lt;b&gt;\"")) << Page.Body;
  // The lookup: its value kept, no text for a value that is no record id.
  EXPECT_TRUE(
      Has(Page.Body,
          "<input type=hidden value=\"x\"><input class=cbx aria-label=\"City\" role=combobox "
          "aria-haspopup=listbox aria-expanded=false type=text readonly value=\"\""));
  // "$9" is not turned into a range the way "$3" is in the next test. A stored text without the "
  // .. " separator lands in the To input and leaves From empty; the 15 of the credit limit below
  // takes the same path.
  EXPECT_TRUE(Has(
      Page.Body,
      "<input class=onebn aria-label=\"Since: From\" type=text value=\"\"><button type=button "
      "class=inpbn aria-lab"
      "el=\"Choose a date\" onclick=\"showCalendar(this)\"><img src=\"/img/calendar.svg"
      "\" alt=\"\"></button><input class=twobn aria-label=\"Since: To\" type=text value=\"$9\""));
  EXPECT_TRUE(Has(Page.Body,
                  "<input class=one aria-label=\"Credit limit: From\" type=text value=\"\"><input "
                  "class=two aria-label=\"Credit limit: To\" type=text value=\"15\">"));
  // Form 2 has no field 999, so its condition is left off the page instead of failing it.
  EXPECT_FALSE(Has(Page.Body, "data-id=999"));
  // A condition without values gets one empty value, kept in the filter.
  EXPECT_TRUE(Has(FilterOf(2), "204|0|0|\n")) << FilterOf(2);
}

TEST_F(FilterCommands, APeriodCodeShowsAsItsRange) {
  kx::SetDefaultFormatSettings(kx::ServerFormatSettings());
  auto S = SessionOf(*B);
  S->GetFormData(*S->GetFormMan().FindForm(2)).Filter().Load("FILTER:202|0|0|$3");
  S.reset();
  // The wanted range is computed and not written down, because the month it covers depends on the
  // day the test runs. Just its start is compared: that is the first of the month, which stays the
  // same if the date changes within the month between this call and the page.
  const std::string Range = kx::PeriodToText(3);
  const std::string One = Range.substr(0, Range.find(" .. "));
  const std::string Page = B->Get("/demo/?fm=2&flt=2").Body;
  EXPECT_TRUE(Has(Page, "value=\"" + One + "\"")) << Page;
}

TEST_F(FilterCommands, PagesAnsweredWithNotFound) {
  struct TCase {
    const char* Name;
    std::string Target;
    std::string Text;
  };
  // Form 4 exists but does not belong to form 2, so the filter page needs more than a valid form
  // number. Form 2 has one saved filter, at index 0, which makes 1 the first index past the end
  // and -1 the one before the start.
  const std::vector<TCase> Cases = {
      {"flt of a form that is no sub-form of fm", "/demo/?fm=2&flt=4", "Can not show filter"},
      {"flt of a missing form", "/demo/?fm=77&flt=77", "Can not show filter"},
      {"preset = count", "/demo/?fm=2&fltpr=1", "Can not apply filter, saved filter not found"},
      {"preset -1", "/demo/?fm=2&fltpr=-1", "Can not apply filter, saved filter not found"},
      {"preset of a missing form", "/demo/?fm=77&fltpr=0", "Can not apply filter, form not found"},
      {"fltclr of a missing form", "/demo/?fm=77&fltclr", "It looks like you made a typo"},
  };
  for (const TCase& C : Cases) {
    THttpReply R = B->Get(C.Target);
    EXPECT_EQ(R.Status, 404) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(R.Body, C.Text)) << C.Name;
  }
  // The sub-form's own page.
  THttpReply Sub = B->Get("/demo/?fm=2&flt=3");
  // The counterpart of the first case: form 3 is a sub-form of form 2, so the same kind of address
  // is answered with a page.
  EXPECT_EQ(Sub.Status, 200) << Sub.Body;
}

TEST_F(FilterCommands, APresetLoadsAndClearingEmptiesTheSubFormsToo) {
  auto S = SessionOf(*B);
  // The session is moved off the first page so that the check below can see the preset set it back
  // to 1: a narrowed list may not have a page 3.
  S->Page = 3;
  S.reset();
  THttpReply R = B->Get("/demo/?fm=2&fltpr=0");
  EXPECT_EQ(R.Status, 200);
  // The filtered list itself, not a refresh page to it.
  EXPECT_EQ(R.Body.rfind("<!DOCTYPE html>", 0), 0u) << R.Body;
  EXPECT_TRUE(Has(R.Body, "<title>Customers</title>"));
  EXPECT_FALSE(Has(R.Body, "http-equiv=refresh"));
  EXPECT_TRUE(Has(R.Body, "Corner Café"));
  EXPECT_FALSE(Has(R.Body, "Old Town Books")); // not active
  EXPECT_EQ(FilterOf(2), "204|0|0|1\n");
  EXPECT_EQ(SessionOf(*B)->Page, 1);
  // The list is asked for again without the preset, which shows that the filter stays in the
  // session and was not applied to that one reply alone.
  const std::string List = B->Get("/demo/?fm=2").Body;
  EXPECT_FALSE(Has(List, "Old Town Books")); // not active
  EXPECT_TRUE(Has(List, "Corner Café"));

  // Puts a filter on the sub-form as well, since clearing could not be seen to reach it otherwise.
  // A null condition needs no values.
  ASSERT_EQ(
      PostFilter(R"([{"field":301,"not":false,"nul":true,"vals":[]}])", "/demo/?fm=2&flt=3&fltok")
          .Status,
      222);
  ASSERT_NE(FilterOf(3), "");
  SessionOf(*B)->Page = 2;
  const THttpReply Cleared = B->Get("/demo/?fm=2&fltclr");
  EXPECT_EQ(Cleared.Status, 200);
  EXPECT_TRUE(Has(Cleared.Body, "Old Town Books")) << "the whole list, unfiltered";
  EXPECT_EQ(FilterOf(2), "");
  EXPECT_EQ(FilterOf(3), "");
  EXPECT_EQ(SessionOf(*B)->Page, 1);
}

// The form's restriction covers all three ways in: opening the filter page, posting a filter and
// clearing one. The page requests answer with a page that says so, the post with the error status
// 223.
TEST_F(FilterCommands, TheClerkMayNotFilterAFormItMayNotView) {
  TBrowser Clerk(Server->Port());
  LogIn(Clerk, "clerk");
  EXPECT_TRUE(Has(Clerk.Get("/demo/?fm=1&flt=1").Body, "restricted"));
  THttpReply R = Clerk.Post("/demo/?fm=1&flt=1&fltok", "[]", "application/json");
  EXPECT_EQ(R.Status, 223);
  EXPECT_TRUE(Has(Clerk.Get("/demo/?fm=1&fltclr").Body, "restricted"));
  Clerk.Get("/demo/?logout");
}

// The clerk does not see the credit limit: the filter page does not offer it,
// and a posted condition on it is dropped, so the list cannot tell its values.
TEST_F(FilterCommands, AFieldHiddenFromTheRoleTakesNoCondition) {
  TBrowser Clerk(Server->Port());
  LogIn(Clerk, "clerk");
  THttpReply Page = Clerk.Get("/demo/?fm=2&flt=2");
  ASSERT_EQ(Page.Status, 200);
  EXPECT_TRUE(Has(Page.Body, "<option value=204>Active</option>")) << Page.Body;
  EXPECT_FALSE(Has(Page.Body, "<option value=205>")) << Page.Body;
  THttpReply R = Clerk.Post(
      "/demo/?fm=2&flt=2&fltok",
      R"([{"field":205,"not":false,"nul":false,"vals":[{"value":"2400","valueEnd":""}]}])",
      "application/json");
  // The post succeeds although its only condition was dropped, so the reply does not tell of it.
  // The effect is checked on the list and on the filter page instead.
  EXPECT_EQ(R.Status, 222);
  THttpReply List = Clerk.Get("/demo/?fm=2");
  EXPECT_TRUE(Has(List.Body, "Harbour Bakery")) << List.Body; // 1200: not filtered out
  EXPECT_FALSE(Has(Clerk.Get("/demo/?fm=2&flt=2").Body, "data-id=205"));
  Clerk.Get("/demo/?logout");
}

// --- the user monitor ---

std::vector<std::vector<std::string>> MonitorRows(const std::string& Html) {
  // Reads the first table body of the page into texts by row and cell:
  // "<tr><td>1</td><td>admin</td></tr>" gives the row {"1", "admin"}. It expects tags without
  // attributes and a row on one line, as the dot in the patterns does not match a line break. A
  // page without a table body gives no rows, which the callers' row counts then report.
  std::vector<std::vector<std::string>> Rows;
  const size_t Body = Html.find("<tbody>");
  const size_t End = Html.find("</tbody>");
  if (Body == std::string::npos || End == std::string::npos) return Rows;
  const std::string T = Html.substr(Body, End - Body);
  static const std::regex Row("<tr>(.*?)</tr>");
  static const std::regex Cell("<td>(.*?)</td>");
  for (auto R = std::sregex_iterator(T.begin(), T.end(), Row); R != std::sregex_iterator(); ++R) {
    // The regex iterators point into the string they search, so the row's text needs a variable
    // that outlives the inner loop; a temporary would be gone after the iterator was made.
    const std::string Inner = (*R)[1].str();
    std::vector<std::string> Cells;
    for (auto C = std::sregex_iterator(Inner.begin(), Inner.end(), Cell);
         C != std::sregex_iterator(); ++C)
      Cells.push_back((*C)[1].str());
    Rows.push_back(Cells);
  }
  return Rows;
}

TEST_F(FilterCommands, TheMonitorListsWebSessionsAndDesktopClients) {
  TBrowser Clerk(Server->Port());
  LogIn(Clerk, "clerk");
  TBrowser Other(Server->Port()); // another connection: not listed
  LogIn(Other, "x", "open");
  // A session whose login is still running publishes nothing yet.
  {
    // Put into the server's list by hand, with a user id that exists, so that its unfinished login
    // is what keeps it out of the monitor. The list is locked as the server's own threads use it
    // too.
    auto Pending = std::make_shared<kx::TSession>("pending", "demo");
    Pending->UserId = 1;
    std::lock_guard L(Server->Server().Sessions());
    Server->Server().Sessions().AddSession(Pending);
  }
  {
    kx::TDBEngine E;
    E.SetDatabase(Databases().Demo);
    E.Connect();
    // Starts from an empty table, so the desktop rows are exactly the ones inserted here.
    E.Execute("delete from kx_conn");
    // An unknown user, a gone attachment of the clerk 125 minutes ago, the
    // admin on this very attachment.
    E.Execute("insert into kx_conn (id, uid, mode, dtime) values (1, 77, 0, current_timestamp)");
    // 125 minutes are 2 * 60 + 5, the "2 h 5 m" expected below. The text counts whole minutes, so
    // the few seconds until the page is asked for do not change it.
    E.Execute("insert into kx_conn (id, uid, mode, dtime) values (2, 2, 0, "
              "dateadd(-125 minute to current_timestamp))");
    E.Execute("insert into kx_conn (id, uid, mode, dtime) values (current_connection, 1, 0, "
              "current_timestamp)");
    E.Disconnect();
  }
  THttpReply R = B->Get("/demo/?usermon");
  ASSERT_EQ(R.Status, 200) << Server->Folder().Log();
  EXPECT_TRUE(Has(R.Body, "<th>#</th><th>Username</th><th>IP</th><th>Connect time</th><th>Elapsed "
                          "time</th><th>Type</th>"));
  const auto Rows = MonitorRows(R.Body);
  // Two web sessions and two desktop clients remain. The pending session, the browser on the other
  // connection and the row of user 77 must not be among them.
  ASSERT_EQ(Rows.size(), 4u) << R.Body;
  // Sorted by name: admin (web), admin (desktop), clerk (web), clerk (desktop): equal names
  // keep the order they were met in, web sessions first.
  EXPECT_EQ(Rows[0][0], "1");
  EXPECT_EQ(Rows[0][1], "admin");
  EXPECT_EQ(Rows[0][2], "127.0.0.1");
  EXPECT_EQ(Rows[0][5], "Web");
  EXPECT_EQ(Rows[1][1], "admin");
  EXPECT_EQ(Rows[1][5], "Desktop");
  EXPECT_EQ(Rows[2][1], "clerk");
  EXPECT_EQ(Rows[2][5], "Web");
  EXPECT_EQ(Rows[3][1], "clerk");
  EXPECT_EQ(Rows[3][2], "");
  EXPECT_EQ(Rows[3][4], "2 h 5 m");
  EXPECT_EQ(Rows[3][5], "Desktop");
  EXPECT_TRUE(Has(R.Body, "<span id=pagetitle role=heading aria-level=1>User monitor</span>"));
  {
    // The pending session has no browser that could log it out, and the server lives on for the
    // next test, so it is taken out by hand under the same lock.
    std::lock_guard L(Server->Server().Sessions());
    auto P = Server->Server().Sessions().FindSession("pending", "demo");
    Server->Server().Sessions().DeleteSession(P);
  }
  Clerk.Get("/demo/?logout");
  Other.Get("/open/?logout");
}

// The names typed at the login, "a" and "c", do not appear: without users in the design, the rows
// are told apart by a running number. The count of two relies on earlier tests having logged out
// of this connection.
TEST_F(FilterCommands, WithoutUsersTheMonitorNumbersNonameUsers) {
  TBrowser A(Server->Port()), C(Server->Port());
  LogIn(A, "a", "open");
  LogIn(C, "c", "open");
  THttpReply R = A.Get("/open/?usermon");
  const auto Rows = MonitorRows(R.Body);
  ASSERT_EQ(Rows.size(), 2u) << R.Body;
  EXPECT_EQ(Rows[0][1], "Noname user 1");
  EXPECT_EQ(Rows[1][1], "Noname user 2");
  A.Get("/open/?logout");
  C.Get("/open/?logout");
}

// A TDateTime counts days, so minutes are divided by 24 * 60. Part minutes are cut off and not
// rounded: 59.9 minutes give 59, and the hour is still written as 0.
TEST(UserMonitor, ElapsedTime) {
  const kx::TDateTime T = kx::EncodeDate(2024, 3, 14);
  EXPECT_EQ(kx::ElapsedTimeText(T, T + 125.0 / (24 * 60)), "2 h 5 m");
  EXPECT_EQ(kx::ElapsedTimeText(T, T + 59.9 / (24 * 60)), "0 h 59 m");
}

} // namespace
} // namespace kxtest
