// The URL grammar, the connection-name check, the start URL and the query
// splitting, as tables of the documented examples and the failing forms.
#include "server/UrlGrammar.h"
#include "base/UrlCoding.h"
#include "server/CommandTable.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// One row of the table: a query string, the command name ParseQuery must report (empty when the
// query is refused), and the fields it must leave behind.
struct TGrammarCase {
  const char* Query;
  const char* Command;
  TAddressFields Expected; // only the fields the case names differ from the reset
};

// Builds the expected fields from pairs of member pointer and value, on top of a default
// TAddressFields. A row therefore names just what differs: {{&A::FormId, 5}} sets FormId to 5 and
// leaves the others at their defaults, which must match what ParseQuery resets to.
TAddressFields Fields(std::initializer_list<std::pair<int32_t TAddressFields::*, int32_t>> Set) {
  TAddressFields F;
  for (auto& [Member, Value] : Set)
    F.*Member = Value;
  return F;
}

using A = TAddressFields;

// In the accepted rows the command is the name of the last parameter, and the ones before it fill
// the fields: fm=5&rec=12&post gives "post" with FormId 5 and RecId 12. A refused query can still
// leave fields set, as fm=5&pg=3&post leaves Page 3, so a caller has to go by the empty command
// and not by the fields. Numbers must fit and be whole: rec=99999999999 and rec=1x leave RecId at
// its default, while pg=0 is stored and then refused.
TEST(UrlGrammar, ParseQueryTable) {
  const TGrammarCase Cases[] = {
      {"fm=5", "fm", Fields({{&A::FormId, 5}})},
      {"fm=5&pg=3", "pg", Fields({{&A::FormId, 5}, {&A::Page, 3}})},
      {"fm=5&pg=3&sort", "sort", Fields({{&A::FormId, 5}, {&A::Page, 3}})},
      {"fm=5&sort", "sort", Fields({{&A::FormId, 5}})},
      {"fm=5&fltclr", "fltclr", Fields({{&A::FormId, 5}})},
      {"fm=5&rec=12", "rec", Fields({{&A::FormId, 5}, {&A::RecId, 12}})},
      {"fm=5&rec=12&post", "post", Fields({{&A::FormId, 5}, {&A::RecId, 12}})},
      {"fm=5&rec=12&formdel", "formdel", Fields({{&A::FormId, 5}, {&A::RecId, 12}})},
      {"fm=5&rec=12&print=2", "print",
       Fields({{&A::FormId, 5}, {&A::RecId, 12}, {&A::TemplateIndex, 2}})},
      {"fm=5&rec=12&imgvw=40", "imgvw",
       Fields({{&A::FormId, 5}, {&A::RecId, 12}, {&A::ComponentId, 40}})},
      {"fm=5&rec=12&imgupfm=40", "imgupfm",
       Fields({{&A::FormId, 5}, {&A::RecId, 12}, {&A::ComponentId, 40}})},
      {"fm=5&rec=12&tablefetch", "tablefetch", Fields({{&A::FormId, 5}, {&A::RecId, 12}})},
      {"fm=5&rec=12&tbl=7", "tbl", Fields({{&A::FormId, 5}, {&A::RecId, 12}, {&A::TableId, 7}})},
      {"fm=5&rec=12&tbl=7&row=30", "row",
       Fields({{&A::FormId, 5}, {&A::RecId, 12}, {&A::TableId, 7}, {&A::Row, 30}})},
      {"fm=5&rec=12&tbl=7&row=30&fieldchange", "fieldchange",
       Fields({{&A::FormId, 5}, {&A::RecId, 12}, {&A::TableId, 7}, {&A::Row, 30}})},
      {"fm=5&rec=12&tbl=7&row=30&print=1", "print",
       Fields({{&A::FormId, 5},
               {&A::RecId, 12},
               {&A::TableId, 7},
               {&A::Row, 30},
               {&A::TemplateIndex, 1}})},
      {"fm=5&rec=12&tbl=7&row=30&imgup=40", "imgup",
       Fields({{&A::FormId, 5},
               {&A::RecId, 12},
               {&A::TableId, 7},
               {&A::Row, 30},
               {&A::ComponentId, 40}})},
      {"fm=5&flt=5", "flt", Fields({{&A::FormId, 5}, {&A::FilterFormId, 5}})},
      {"fm=5&flt=6&getlist", "getlist", Fields({{&A::FormId, 5}, {&A::FilterFormId, 6}})},
      {"fm=5&flt=6&fltok", "fltok", Fields({{&A::FormId, 5}, {&A::FilterFormId, 6}})},
      // No filter form: the command answers that no form is meant.
      {"fm=5&fltok", "fltok", Fields({{&A::FormId, 5}})},
      {"fm=5&fltpr=2", "fltpr", Fields({{&A::FormId, 5}, {&A::FilterPreset, 2}})},
      {"rp=3", "rp", Fields({{&A::ReportId, 3}})},
      {"rp=3&print=0", "print", Fields({{&A::ReportId, 3}})},
      {"rp=3&rpfetch", "rpfetch", Fields({{&A::ReportId, 3}})},
      {"logout", "logout", {}},
      {"login", "login", {}},
      {"mycommand", "mycommand", {}},
      {"FM=5", "FM", {}},
      {"fm=5&rec=-1", "rec", Fields({{&A::FormId, 5}, {&A::RecId, -1}})},
      // The failing forms: the fields read so far stay set, the command is empty.
      {"fm=5&rec=12&post=1", "", Fields({{&A::FormId, 5}, {&A::RecId, 12}})},
      {"fm=x", "", {}},
      {"fm=5&rec=12&post&x=1", "", Fields({{&A::FormId, 5}, {&A::RecId, 12}})},
      {"fm=5&pg=0", "", Fields({{&A::FormId, 5}, {&A::Page, 0}})},
      {"fm=5&pg=-1", "", Fields({{&A::FormId, 5}, {&A::Page, -1}})},
      {"fm=5&pg=3&post", "", Fields({{&A::FormId, 5}, {&A::Page, 3}})},
      {"fm=5&rec=12&tbl=7&imgup=40", "",
       Fields({{&A::FormId, 5}, {&A::RecId, 12}, {&A::TableId, 7}})},
      {"fm=5&rec=12&imgup", "", Fields({{&A::FormId, 5}, {&A::RecId, 12}})},
      {"fm=5&rec=99999999999", "", Fields({{&A::FormId, 5}})},
      {"fm=5&rec=1x", "", Fields({{&A::FormId, 5}})},
      {"fm=5&usermon", "", Fields({{&A::FormId, 5}})},
      {"rp=3&exec&x", "", Fields({{&A::ReportId, 3}})},
      {"logout&x=1", "", {}},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Query);
    TAddressFields F;
    F.FormId = 77; // stale values of an earlier request are reset
    F.RecId = 77;
    // A non-empty start value makes the refused rows prove that ParseQuery clears the command
    // itself.
    std::string Command = "stale";
    ParseQuery(F, SplitQuery(C.Query), Command);
    EXPECT_EQ(Command, C.Command);
    EXPECT_EQ(F.FormId, C.Expected.FormId);
    EXPECT_EQ(F.Page, C.Expected.Page);
    EXPECT_EQ(F.RecId, C.Expected.RecId);
    EXPECT_EQ(F.TableId, C.Expected.TableId);
    EXPECT_EQ(F.Row, C.Expected.Row);
    EXPECT_EQ(F.ComponentId, C.Expected.ComponentId);
    EXPECT_EQ(F.ReportId, C.Expected.ReportId);
    EXPECT_EQ(F.FilterFormId, C.Expected.FilterFormId);
  }
}

// One TAddressFields goes through all the calls, as it would over successive requests. print=2
// sets TemplateIndex, the next query sets FilterPreset to 4 without touching it, and the third
// names neither, so both values must still stand.
TEST(UrlGrammar, TemplateIndexAndPresetOutliveTheRequest) {
  TAddressFields F;
  std::string Command;
  ParseQuery(F, SplitQuery("fm=5&rec=12&print=2"), Command);
  ParseQuery(F, SplitQuery("fm=5&fltpr=4"), Command);
  ParseQuery(F, SplitQuery("fm=5&rec=12"), Command);
  EXPECT_EQ(F.TemplateIndex, 2);
  EXPECT_EQ(F.FilterPreset, 4);
  // An empty parameter list still resets the address: FormId was 5 from the call before and must
  // be 0 now.
  ParseQuery(F, {}, Command);
  EXPECT_EQ(Command, "");
  EXPECT_EQ(F.FormId, 0);
}

// An accepted path begins and ends with a slash and holds at most one name, which comes back in
// lower case: /Sales_2/ gives sales_2. An empty name is accepted too. A hyphen, a percent escape
// or a letter outside ASCII refuses the path.
TEST(UrlGrammar, ConnectionNames) {
  const struct {
    const char* Path;
    bool Ok;
    const char* Name;
  } Cases[] = {
      {"/sales/", true, "sales"},
      {"/Sales_2/", true, "sales_2"},
      {"//", true, ""},
      {"/", true, ""},
      {"/a/b/", false, ""},
      {"/sales", false, ""},
      {"", false, ""},
      {"/sales-2024/", false, ""},
      {"/s%41/", false, ""},
      {"/Продажи/", false, ""},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    std::string Name = "unchanged";
    EXPECT_EQ(CheckConnectionName(C.Path, Name), C.Ok);
    // For a refused path the test sets no rule on what Name holds.
    if (C.Ok) {
      EXPECT_EQ(Name, C.Name);
    }
  }
}

// The start URL keeps the address and drops what acts on it or pages through it: fm=5&rec=12&post
// becomes ?fm=5&rec=12, and pg=3 falls away. An empty result means there is nothing to return to,
// as after logout or when an unknown parameter comes first.
TEST(UrlGrammar, StartUrl) {
  const std::pair<const char*, const char*> Cases[] = {
      {"fm=5&rec=12", "?fm=5&rec=12"},
      {"fm=5&pg=3", "?fm=5"},
      {"rp=3&flt=2", "?rp=3&flt=2"},
      {"usermon", "?usermon"},
      {"logout", ""},
      {"", ""},
      {"fm=5&rec=12&post", "?fm=5&rec=12"},
      {"x=1&fm=5", ""},
  };
  for (auto& [Query, Url] : Cases)
    EXPECT_EQ(StartUrlFromQuery(SplitQuery(Query)), Url) << Query;
}

TEST(UrlGrammar, SafeStartUrlsAndBrowserIds) {
  // The text must begin with a question mark, and quotes, angle brackets, blanks and line breaks
  // are refused in raw form. The same characters pass when percent-encoded, as %3C does in the
  // next line.
  EXPECT_TRUE(IsSafeStartUrl("?fm=5&rec=12"));
  EXPECT_TRUE(IsSafeStartUrl("?fm=%3Cx%3E"));
  for (const char* Bad : {"", "fm=5", "//evil.example/", "?fm=5\"><script>", "?a b", "?\r\n"})
    EXPECT_FALSE(IsSafeStartUrl(Bad)) << Bad;
  EXPECT_TRUE(IsGuidText("D2CD9697-37A1-496F-89C6-E66C06A2ACA6"));
  // The near misses differ from the valid text by one character: a last digit Z that is not
  // hexadecimal, and a hyphen too many at the end.
  for (const char* Bad :
       {"", "abc", "D2CD9697-37A1-496F-89C6-E66C06A2ACAZ", "D2CD9697-37A1-496F-89C6-E66C06A2ACA6-",
        "../../../../etc/passwd/xxxxxxxxxx"})
    EXPECT_FALSE(IsGuidText(Bad)) << Bad;
}

TEST(UrlCoding, SplitAndDecode) {
  // Seven pieces lie between the ampersands, and the empty one after a=1 is skipped, which leaves
  // six.
  auto P = SplitQuery("a=1&&sort&b=x%20y+z&c=%zz&=v&d=");
  ASSERT_EQ(P.size(), 6u);
  EXPECT_EQ(P[0].Name, "a");
  EXPECT_EQ(P[0].Text, "a=1");
  // A piece without an equals sign has no Name; its word is found in Text alone.
  EXPECT_EQ(P[1].Name, "");
  EXPECT_EQ(P[1].Text, "sort");
  EXPECT_EQ(P[2].Value, "x y z");
  // An escape that is not two hexadecimal digits stays as written.
  EXPECT_EQ(P[3].Value, "%zz");
  EXPECT_EQ(P[4].Name, "");
  EXPECT_EQ(P[4].Text, "=v");
  // The second argument lists the characters to leave unencoded, so the separators survive while
  // the brackets and the blank are escaped.
  EXPECT_EQ(PercentEncode("?fm=5&x=<a b>", "?=&"), "?fm=5&x=%3Ca%20b%3E");
  auto C = ParseCookieHeader(" a=1; b=\"two\" ;c=; =x; d");
  // Five pieces give four cookies, because the one without a name is dropped. Blanks and the
  // quotes around a value are removed.
  ASSERT_EQ(C.size(), 4u);
  EXPECT_EQ(C[1], (std::pair<std::string, std::string>{"b", "two"}));
  EXPECT_EQ(C[3].first, "d");
  // Decoding comes after splitting, so %26 becomes an ampersand inside the value and does not
  // start a new field. Unlike in SplitQuery, a bare word here becomes the field's name.
  auto F = SplitFormFields("user=a%26b&pwd=&flag");
  ASSERT_EQ(F.size(), 3u);
  EXPECT_EQ(F[0].second, "a&b");
  EXPECT_EQ(F[2].first, "flag");
}

TEST(CommandTable, OnlyBrowsingCommandsAreSafeForGet) {
  const char* Safe[] = {"fm",   "pg",      "rec",    "row",          "rp",
                        "flt",  "fltpr",   "fltclr", "usermon",      "imgvw",
                        "fldl", "showdbg", "logout", "compileerror", "runtimeerror"};
  const char* Changing[] = {"formadd",  "post",     "del",     "formdel",    "fieldchange",
                            "imgup",    "flup",     "bnclick", "msgbnclick", "tabledel",
                            "dupall",   "sort",     "print",   "exec",       "cancel",
                            "closedbg", "cleardbg", "fltok",   "setpage",    "getlist"};
  for (auto W : Safe) {
    // Checked first, so that a name missing from the table cannot pass merely by reporting no
    // change.
    EXPECT_NE(FindCommand(W).Command, TCommand::Unknown) << W;
    EXPECT_FALSE(FindCommand(W).ChangesData) << W;
  }
  for (auto W : Changing)
    EXPECT_TRUE(FindCommand(W).ChangesData) << W;
  // The lookup is case-sensitive. ParseQuery reports imgupfm and login as commands too, yet this
  // table does not know them.
  for (auto W : {"", "FM", "mycommand", "imgupfm", "login"})
    EXPECT_EQ(FindCommand(W).Command, TCommand::Unknown) << W;
  EXPECT_EQ(FindCommand("dupall").Command, TCommand::DuplicateRecordAll);
  EXPECT_FALSE(CommandMethodAllowed("post", "GET"));
  EXPECT_TRUE(CommandMethodAllowed("post", "POST"));
  EXPECT_TRUE(CommandMethodAllowed("rec", "GET"));
  // A command the table does not know is let through with GET.
  EXPECT_TRUE(CommandMethodAllowed("mycommand", "GET"));
}

} // namespace
} // namespace kx
