// The demo's cities page over real HTTP, with labels that read its query
// grid ("Customers here", whose column "Customer" shows the report field
// "Name"), the order lines and times, a calculated column and a colouring
// rule of that query, and a time field: query columns are named by their
// captions everywhere an expression names them, a sub-form's rows are
// counted as rows, a time shows without a date. The cities are a tree
// (North\Riverton\Old Town, North\Oakham, South\Lakeside): no record can be
// placed under itself or under a record below it, neither by the page nor
// by a save that skips the page.
#include "SessionFixture.h"

#include "TextChecks.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kxtest {
namespace {

std::string ReadText(const std::string& Path) {
  std::stringstream In;
  In << std::ifstream(Path).rdbuf();
  return In.str();
}

// The labels, in LFM text: Name, then the expression as the designer
// writes it (quotes doubled).
std::string Label(const std::string& Name, int Top, const std::string& Expression) {
  return "  object " + Name + ": TkxLabel\n    Left = 420\n    Top = " + std::to_string(Top) +
         "\n    Width = 300\n    Height = 17\n    Caption = '" + Name + "'\n    Expression = '" +
         Expression + "'\n  end\n";
}

void AddCityExpressions(const std::string& Design) {
  const std::string Cities = Design + "/forms/1-cities.lfm";
  std::string Labels =
      Label("Here", 10, "COUNTIF(''Customers here'', ''[Customer] <> NULL'')") +
      Label("Italian", 30, "COUNTIF(''Customers here'', \"[Customer] = ''Little Italy''\")") +
      Label("Merged", 50,
            "MERGEX(''Customers here'', \"IIF([Customer] = ''Little Italy'', [Customer], "
            "NULL)\", ''; '')") +
      Label("Taken", 70, "TAKE(''Customers here'', ''Since'', \"[Customer] = ''Little Italy''\")") +
      Label("ByName", 90, "COUNTIF(''Customers here'', ''[Name] <> NULL'')") +
      Label("Lines", 110, "DBCOUNT(''Orders'', '''')") +
      Label("AllCustomers", 130, "DBCOUNT(''Customers'', '''')") +
      Label("Closing", 150, "CTIME(''23:30:00'')") +
      Label("Later", 170, "ADDHOUR(DATE, CTIME(''22:30:00''), 2, '''')") +
      Label("Now", 190, "TIME()") + Label("OpensAt", 210, "[Opens]") +
      Label("Founded", 230, "CDATE(''01.02.2024'')") +
      "  object TimeEdit1: TkxTimeEdit\n    Left = 120\n    Top = 320\n    Width = 100\n"
      "    Height = 25\n    Id = 105\n    FieldName = 'Opens'\n    TimeFormat = ttHHMM\n"
      "    TabOrder = 3\n  end\n";
  std::string Form = ReadText(Cities);
  Form.insert(Form.find("  object Grid: TkxGrid"), Labels);
  std::ofstream(Cities) << Form;
  // Oakham opens at a quarter to eight.
  std::ofstream(Design + "/data/t1.csv") << "id,f101,f102,f105\n"
                                            "1,North,,\n2,South,,\n3,Riverton,1,\n"
                                            "4,Oakham,1,07:45:00\n5,Lakeside,2,\n6,Old Town,3,\n";
  // The query of the page: a calculated column and a colouring rule that
  // read the customer by the column's caption.
  const std::string Query = Design + "/reports/6-customers-here.xml";
  ReplaceInFile(Query, "<calcfields/>",
                "<calcfields><calcfield id=\"1\" name=\"Shout\" expression=\"[Customer] + '!'\" "
                "tp=\"1\" size=\"100\"/></calcfields>");
  ReplaceInFile(Query, "<coloring/>",
                "<coloring><coloringdata color=\"$00C0E0FF\" fieldname=\"\" "
                "expression=\"[Customer] = 'Little Italy'\"/></coloring>");
  ReplaceInFile(Query, "</columns>",
                "<column caption=\"Shouted\" width=\"100\" fieldname=\"cf1\" index=\"2\" "
                "visible=\"1\"/></columns>");
}

// The caption of the label with the element id Id in a record page.
std::string LabelText(const std::string& Page, const std::string& Id) {
  const size_t At = Page.find("<span id=" + Id + " ");
  if (At == std::string::npos) return "(no label " + Id + ")";
  const size_t From = Page.find('>', At) + 1;
  return Page.substr(From, Page.find("</span>", From) - From);
}

// The keys of a lookup list's rows ("<tr key=3>").
std::vector<std::string> Keys(const std::string& List) {
  std::vector<std::string> R;
  static const std::regex Key("<tr key=(\\d+)>");
  for (std::sregex_iterator It(List.begin(), List.end(), Key), End; It != End; ++It)
    R.push_back((*It)[1]);
  return R;
}

// The row of the query grid q6 that shows Text, from "<tr" to "</tr>".
std::string QueryRow(const std::string& Page, const std::string& Text) {
  const size_t Grid = Page.find("id=q6");
  const size_t At = Page.find(Text, Grid);
  if (Grid == std::string::npos || At == std::string::npos) return "";
  const size_t Start = Page.rfind("<tr", At);
  return Page.substr(Start, Page.find("</tr>", At) - Start);
}

class CitiesPage : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    LoadEngine();
    Db = BuildDemoDatabase("cities", true, AddCityExpressions);
    Server = new TInProcessServer("cities", "[demo]\nDatabase=" + Db + "\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    B = std::make_unique<TBrowser>(Server->Port());
    LogInToDemo(*B);
  }
  void TearDown() override {
    B->Get("/demo/?logout");
    B.reset();
  }
  static std::string Url(int Rec) { return "/demo/?fm=1&rec=" + std::to_string(Rec); }
  std::shared_ptr<kx::TSession> Session() {
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().FindSession(B->Cookie("demo_browserid"), "demo");
  }
  // Opens the record, sets its region and saves; the save's reply. Fresh
  // is the page's token.
  THttpReply SaveRegion(int Rec, const std::string& Region, std::string& Fresh) {
    Fresh = FreshOf(B->Get(Url(Rec)).Body);
    THttpReply Changed = B->Post(Url(Rec) + "&fieldchange", "f102=" + Region + "&fresh=" + Fresh);
    EXPECT_EQ(Changed.Status, 222) << Changed.Body;
    return B->Post(Url(Rec) + "&post", "fresh=" + Fresh);
  }
  static std::string RegionOf(int Rec) {
    return FirstValueOf(Db, "select f102 from t1 where id=" + std::to_string(Rec));
  }

  static inline std::string Db;
  static inline TInProcessServer* Server = nullptr;
  std::unique_ptr<TBrowser> B;
};

// Oakham's eleven customers, Little Italy among them, customer since
// 12.02.2024.
TEST_F(CitiesPage, LabelsNameTheQueryColumnsByTheirCaptions) {
  THttpReply Page = B->Get(Url(4));
  ASSERT_EQ(Page.Status, 200) << Page.Body;
  const struct {
    const char* Name;
    const char* Label;
    const char* Caption;
  } Cases[] = {
      {"CountIfByCaption", "Here", "11"},
      {"ConditionByCaption", "Italian", "1"},
      {"MergeXByCaption", "Merged", "Little Italy"},
      {"TakeConditionByCaption", "Taken", "12.02.2024"},
      // The report field's name is no column's caption: the label shows its
      // own name, and the error names the function and the field.
      {"ReportFieldNameIsNotFound", "ByName", "ByName"},
      {"DBCountOfASubFormCountsItsRows", "Lines", "158"},
      {"DBCountOfAMainForm", "AllCustomers", "45"},
      {"TimeFromCTIME", "Closing", "23:30:00"},
      {"TimeFromADDHOUR", "Later", "00:30:00"},
      {"TimeFieldInItsOwnFormat", "OpensAt", "07:45"},
      {"ADateKeepsItsDate", "Founded", "01.02.2024"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(LabelText(Page.Body, C.Label), C.Caption) << C.Name;
  EXPECT_TRUE(Has(Page.Body, "COUNTIF -&gt; Field not found: Name") ||
              Has(Page.Body, "COUNTIF -> Field not found: Name"))
      << Page.Body;
  EXPECT_FALSE(Has(Page.Body, "Field not found: Customer")) << Page.Body;
  // The clock's time, whatever it is, without the date of day 0.
  EXPECT_TRUE(std::regex_match(LabelText(Page.Body, "Now"), std::regex("\\d\\d:\\d\\d:\\d\\d")))
      << LabelText(Page.Body, "Now");
}

TEST_F(CitiesPage, TheQuerysCalculatedColumnAndColouringReadTheCaption) {
  THttpReply Page = B->Get(Url(4));
  ASSERT_EQ(Page.Status, 200) << Page.Body;
  const std::string Italy = QueryRow(Page.Body, "Little Italy");
  const std::string Roast = QueryRow(Page.Body, "Morning Roast");
  ASSERT_FALSE(Italy.empty()) << Page.Body;
  ASSERT_FALSE(Roast.empty()) << Page.Body;
  EXPECT_TRUE(Has(Italy, "Little Italy!")) << Italy;
  EXPECT_TRUE(Has(Roast, "Morning Roast!")) << Roast;
  EXPECT_TRUE(Has(Italy, "q6tr0")) << Italy; // the coloured row
  EXPECT_FALSE(Has(Roast, "q6tr0")) << Roast;
}

// A record's parent list: every city but the record and those below it.
TEST_F(CitiesPage, TheParentListLeavesOutTheRecordAndItsBranch) {
  const struct {
    const char* Name;
    int Rec;
    std::vector<std::string> Offered;
  } Cases[] = {
      {"ATownWithATownBelow", 3, {"1", "2", "4", "5"}},
      {"ARegion", 1, {"2", "5"}},
      {"ATownAtTheBottom", 6, {"1", "2", "3", "4", "5"}},
  };
  for (const auto& C : Cases) {
    ASSERT_EQ(B->Get(Url(C.Rec)).Status, 200) << C.Name;
    THttpReply List = B->Post(Url(C.Rec) + "&getlist", "skip=0&id=102&frags=");
    ASSERT_EQ(List.Status, 222) << C.Name << ": " << List.Body;
    std::vector<std::string> Got = Keys(List.Body);
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, C.Offered) << C.Name << ": " << List.Body;
  }
}

// The page's save of a region that would put a record under itself is
// refused with the field's name and changes nothing; one into another
// branch is saved.
TEST_F(CitiesPage, ASaveThatWouldMakeALoopIsRefused) {
  const struct {
    const char* Name;
    int Rec;
    int Region;
    bool Saved;
  } Cases[] = {
      {"ItsOwnParent", 3, 3, false},
      {"UnderATownBelowIt", 3, 6, false},
      {"ARegionUnderItsGrandchild", 1, 6, false},
      {"IntoAnotherBranch", 6, 5, true},
  };
  for (const auto& C : Cases) {
    const std::string Before = RegionOf(C.Rec);
    std::string Fresh;
    THttpReply Saved = SaveRegion(C.Rec, std::to_string(C.Region), Fresh);
    if (C.Saved) {
      EXPECT_EQ(Saved.Status, 222) << C.Name << ": " << Saved.Body;
      EXPECT_EQ(RegionOf(C.Rec), std::to_string(C.Region)) << C.Name;
      // Back where it was, for the other cases of the suite.
      EXPECT_EQ(SaveRegion(C.Rec, Before, Fresh).Status, 222) << C.Name;
      continue;
    }
    EXPECT_EQ(Saved.Status, 224) << C.Name << ": " << Saved.Body;
    EXPECT_TRUE(Has(Saved.Body, "Region: a record cannot be placed under itself or under a "
                                "record that lies below it."))
        << C.Name << ": " << Saved.Body;
    EXPECT_EQ(RegionOf(C.Rec), Before) << C.Name;
    B->Post(Url(C.Rec) + "&cancel", "fresh=" + Fresh);
  }
}

// A save that does not pass the page's check first (a script's Post, an
// action's save) is refused the same way, and the record keeps its edit.
TEST_F(CitiesPage, ASaveBesideThePageCannotMakeALoopEither) {
  ASSERT_EQ(B->Get(Url(3)).Status, 200);
  std::shared_ptr<kx::TSession> S = Session();
  ASSERT_NE(S, nullptr);
  kx::TSsRecordSet* RS = S->FindRecordSet(1, 3, 0);
  ASSERT_NE(RS, nullptr);
  kx::TkxField& Region = *RS->OwnForm()->FindByFieldName("Region");
  RS->Edit();
  RS->SetFieldValue(Region, kx::Variant(6));
  try {
    RS->Post();
    ADD_FAILURE() << "the save under Old Town was taken";
  } catch (const std::exception& E) {
    EXPECT_EQ(std::string(E.what()),
              "Region: a record cannot be placed under itself or under a record that lies "
              "below it.");
  }
  EXPECT_TRUE(RS->IsEditing());
  EXPECT_FALSE(RS->Validate());
  ASSERT_EQ(RS->OwnForm()->Msgs.Count(), 1);
  EXPECT_EQ(reinterpret_cast<intptr_t>(RS->OwnForm()->Msgs.Objects(0)), 102);
  RS->Cancel();
  EXPECT_EQ(RegionOf(3), "1");
}

} // namespace
} // namespace kxtest
