// Lookup lists, the tests of typed words, the date pattern, tree branches
// and lookup texts read by id, on the "filters" database (see
// FilterSqlTest.cpp for the rows). The notes form has the lookups: Item (to
// the items, with list fields Price and Region searchable, No and Supplier
// not) and CheapItem (to the items, with the filter
// "[Price] < [Limit] & [Region|Name] == 'Europe'", Limit being a field of
// the note).
#include "FilterDatabase.h"

#include "base/FormatSettings.h"
#include "base/SqlLiterals.h"
#include "base/StringList.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/SqlLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kx::test {
namespace {

// Most tests check a statement twice: its exact text, then the ids it selects from the database.
// The text shows how the words and filters were combined, the ids that the engine reads it as
// meant.
class LookupLists : public TFilterSuite<> {
public:
protected:
  // Db is reached from static functions, so its session outlives a single test. A role left on it
  // would carry over into the next one.
  void TearDown() override { Db->Session.RoleId = -1; }
  static TSession& Session() { return Db->Session; }
  // FormId and Id must name a lookup box, as the result of the cast is dereferenced at once.
  static const TkxLookupComboBox& Box(int32_t FormId, int32_t Id) {
    return *dynamic_cast<const TkxLookupComboBox*>(Db->Form(FormId).FindById(Id));
  }
  // The ids of a branch as a set (the order is the tree's).
  static std::set<int64_t> Branch(const std::string& Id) {
    // The ids come between backslashes, with one at each end. Those two are cut before the split,
    // so "\5\6\" is split as "5\6".
    std::string B = GetTreeBranchIds(Session(), 1, Id);
    EXPECT_TRUE(B.starts_with("\\") && B.ends_with("\\")) << B;
    TStringList Parts;
    SplitString(B.substr(1, B.size() - 2), "\\", Parts);
    std::set<int64_t> R;
    for (int I = 0; I < Parts.Count(); ++I)
      if (!Parts[I].empty()) R.insert(std::stoll(Parts[I]));
    return R;
  }

  // SqlLookupList gets this record's RS, from which a box filter takes the value of [Limit].
  TValueRecord Note; // the record being edited
};

// --- tree branches ---

TEST_F(LookupLists, BranchOfALeafIsTheLeaf) {
  // A single id has no order to vary, so the string itself can be compared.
  EXPECT_EQ(GetTreeBranchIds(Session(), 1, "3"), "\\3\\");
}

TEST_F(LookupLists, BranchOfARootIsItsWholeTree) {
  EXPECT_EQ(Branch("1"), (std::set<int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Branch("5"), (std::set<int64_t>{5, 6}));
}

TEST_F(LookupLists, BranchesPastAHundredCharacters) {
  // D10's chain of ids up to D1 has 109 characters.
  auto D = Session().DBase().OpenDataSet(SqlTreeBranchChains(Db->Form(1)));
  // The longest chain is measured first, to prove that the rows really reach past a hundred
  // characters before the branches are checked.
  size_t Longest = 0;
  for (D->First(); !D->Eof(); D->Next())
    Longest = std::max(Longest, D->Fields(0).AsString().size());
  // Ten ids of ten digits make 100 characters, and the nine separators between them make 109.
  EXPECT_EQ(Longest, 109u);
  std::set<int64_t> Deep;
  for (int64_t I = 2000000001; I <= 2000000010; ++I)
    Deep.insert(I);
  // D1 is 2000000001 and each next D hangs below the one before, so the root's branch holds all
  // ten ids and the branch of D10 just its own.
  EXPECT_EQ(Branch("2000000001"), Deep);
  EXPECT_EQ(GetTreeBranchIds(Session(), 1, "2000000010"), "\\2000000010\\");
  // Without D1 and D2, the eight ids from 2000000003 to 2000000010 are left: the branch of D3.
  Deep.erase(2000000001);
  Deep.erase(2000000002);
  EXPECT_EQ(Branch("2000000003"), Deep);
}

TEST_F(LookupLists, BranchOfNothing) {
  // Two kinds of nothing are told apart: in a tree, an unknown, empty or zero id gives a lone
  // backslash, while a form that is no tree, or does not exist, gives an empty string.
  EXPECT_EQ(GetTreeBranchIds(Session(), 1, "77"), "\\");
  EXPECT_EQ(GetTreeBranchIds(Session(), 1, ""), "\\");
  EXPECT_EQ(GetTreeBranchIds(Session(), 1, "0"), "\\");
  EXPECT_EQ(GetTreeBranchIds(Session(), 2, "1"), "");  // no tree
  EXPECT_EQ(GetTreeBranchIds(Session(), 99, "1"), ""); // no form
  // A part of an id is no id.
  EXPECT_EQ(GetTreeBranchIds(Session(), 1, "200000000"), "\\");
}

// --- list statements ---

TEST_F(LookupLists, WordsAnyOfThemMatches) {
  // The spaces around and between the words make no empty words, which would match every name.
  // Item 1, Apple, has 'pp', and item 10 matches by 'Qu'.
  std::string Sql = SqlLookupList(Session(), Note.RS, Box(4, 402), "  pp  Qu ", 100, 0);
  EXPECT_EQ(Sql, "select first 100 t3.id,t3.f301 from t3 where (t3.f301 containing 'pp' or "
                 "t3.f301 containing 'Qu') order by 2");
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{1, 10}));
}

TEST_F(LookupLists, PagesOfTheWholeList) {
  // The last two arguments are the number of rows and the rows to skip. Skipping $1F and the lone
  // quote leaves ' or 1=1 --, 1e999 and Apple, which are items 5, 8 and 1.
  std::string Sql = SqlLookupList(Session(), Note.RS, Box(4, 402), "", 3, 2);
  EXPECT_EQ(Sql, "select first 3 skip 2 t3.id,t3.f301 from t3 order by 2");
  // By name: $1F, ', ' or 1=1 --, 1e999, Apple, O'Brien, ...
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{5, 8, 1}));
}

TEST_F(LookupLists, TreeSourceListsPaths) {
  // For a tree source the paths stand in for the table under its own name, t1. The word is looked
  // for in the whole path, so Japan is found by the name of its parent.
  std::string Sql = SqlLookupList(Session(), Note.RS, Box(2, 202), "asia", 100, 0);
  EXPECT_EQ(Sql, "select first 100 t1.id,t1.f101 from (" + RegionsPath() +
                     ") t1 where (t1.f101 containing 'asia') order by 2");
  auto D = Session().DBase().OpenDataSet(Sql);
  std::vector<std::string> Paths;
  for (D->First(); !D->Eof(); D->Next())
    Paths.push_back(D->Fields(1).AsString());
  EXPECT_EQ(Paths, (std::vector<std::string>{"World\\Asia", "World\\Asia\\Japan"}));
}

TEST_F(LookupLists, BoxFilterComparesWithTheRecordBeingEdited) {
  // The limit is written into the statement as a number, so the list has to be built again when
  // the note's Limit changes.
  Note.SetLimit(5);
  const std::string Joins = " inner join (" + RegionsPath() + ") a0 on t3.f312=a0.id";
  std::string Sql = SqlLookupList(Session(), Note.RS, Box(4, 405), "", 100, 0);
  // The == on a region's name becomes containing on its path, so items of any region below Europe
  // pass too.
  EXPECT_EQ(Sql, "select first 100 t3.id,t3.f301 from t3" + Joins +
                     " where t3.f304<5 and a0.f101 containing 'Europe' order by 2");
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{9, 1, 2}));
  // Filter and words each get their own parentheses, so the or between several words could not let
  // an item past the filter. Of the three items above, only Apple has 'pp'.
  Sql = SqlLookupList(Session(), Note.RS, Box(4, 405), "pp", 100, 0);
  EXPECT_EQ(Sql, "select first 100 t3.id,t3.f301 from t3" + Joins +
                     " where (t3.f304<5 and a0.f101 containing 'Europe') and (t3.f301 containing "
                     "'pp') order by 2");
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{1}));
  // With the limit lowered from 5 to 1, only item 9 has a price below it.
  Note.SetLimit(1);
  EXPECT_EQ(Db->Ids(SqlLookupList(Session(), Note.RS, Box(4, 405), "", 100, 0)),
            (std::vector<int64_t>{9}));
}

TEST_F(LookupLists, ListFieldsAreColumnsAndEveryWordMustMatch) {
  // Each word is tried on the name, Price and Region, joined by or, and the words are joined by
  // and. For the price, '1,5' turns into '1.5', while 'fr' can be no number and gives 1=0, which
  // leaves the other two tests to decide. No and Supplier are selected but not searched. The left
  // joins keep items that have no region or supplier.
  std::string Sql = SqlLookupListWithFields(Session(), Note.RS, Box(4, 402), "1,5 fr", 100, 0);
  EXPECT_EQ(Sql,
            "select first 100 t3.id,t3.f301,t3.f304,a0.f101 as f312,t3.f310,a1.f201 as f313 from "
            "t3 left join (" +
                RegionsPath() +
                ") a0 on t3.f312=a0.id left join t2 a1 on t3.f313=a1.id where ((t3.f301 "
                "containing '1,5' or substring(t3.f304 from 1 for position('.',t3.f304)+2) "
                "containing '1.5' or a0.f101 containing '1,5') and (t3.f301 containing 'fr' or "
                "1=0 or a0.f101 containing 'fr')) order by 2");
  // Price 1.5 (or -1.5, or 1.5001 shown as 1.50) in France.
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{9, 1}));
  // A lookup's text comes back under the field's own column name, here with the full path.
  auto D = Session().DBase().OpenDataSet(Sql);
  EXPECT_EQ(D->FieldByName("f312").AsString(), "World\\Europe\\France");
}

TEST_F(LookupLists, FilterPageListNeedsEveryWord) {
  // Unlike the edit box's list above, which joins words by or, this one needs both. The typed
  // "and" is quoted as text, and item 6 has both words in its name.
  std::string Sql = SqlFilterLookupList(Session(), Box(4, 402), "x and", 100, 0);
  EXPECT_EQ(Sql, "select first 100 t3.id,t3.f301 from t3 where (t3.f301 containing 'x' and "
                 "t3.f301 containing 'and') order by 2");
  EXPECT_EQ(Db->Ids(Sql), (std::vector<int64_t>{6}));
  // The box's own filter is not the picker's.
  EXPECT_EQ(SqlFilterLookupList(Session(), Box(4, 405), "", 100, 0),
            "select first 100 t3.id,t3.f301 from t3 order by 2");
}

TEST_F(LookupLists, BoxWithoutSourceListsNothing) {
  // A source form that does not exist and a box with no source both give an empty statement, not
  // an error, so a caller can tell that there is nothing to open.
  TkxLookupComboBox Lost;
  Lost.SourceTId = 99;
  Lost.SourceFId = 1;
  EXPECT_EQ(SqlLookupList(Session(), Note.RS, Lost, "", 100, 0), "");
  EXPECT_EQ(SqlFilterLookupList(Session(), Lost, "", 100, 0), "");
  TkxLookupComboBox Fixed; // fixed items only
  EXPECT_EQ(SqlLookupList(Session(), Note.RS, Fixed, "", 100, 0), "");
}

// --- lookup texts ---

TEST_F(LookupLists, LookupTextIsReadById) {
  // KeepPath matters for tree sources: true gives the whole path, false the last name, indented by
  // two spaces for each level above it. For a plain source both give the same text.
  struct TTextCase {
    const char* Name;
    int32_t FormId, BoxId; // the box
    int64_t RecordId;
    bool KeepPath;
    std::string Text;
  };
  // D10 stands on the tenth level, so its indented text starts with 9 * 2 = 18 spaces; France, on
  // the third, gets four.
  const std::string DeepPath = "D1\\D2\\D3\\D4\\D5\\D6\\D7\\D8\\D9\\D10";
  const TTextCase Cases[] = {
      {"PlainSource", 4, 402, 4, false, "O'Brien"},
      {"PlainSourceKeepingThePath", 4, 402, 4, true, "O'Brien"},
      {"MissingRecord", 4, 402, 99, false, ""},
      {"NoRecord", 4, 402, 0, true, ""},
      {"TreeRoot", 3, 312, 1, false, "World"},
      {"TreeThirdLevelPath", 3, 312, 3, true, "World\\Europe\\France"},
      {"TreeThirdLevelIndented", 3, 312, 3, false, "    France"},
      {"TreeSecondLevelIndented", 2, 202, 5, false, "  Asia"},
      {"DeepBranchWithLargeIdsPath", 3, 312, 2000000010, true, DeepPath},
      {"DeepBranchWithLargeIdsIndented", 3, 312, 2000000010, false, std::string(18, ' ') + "D10"},
  };
  for (const TTextCase& C : Cases) {
    // The cases share one test, so the name tells which of them failed.
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(GetLookupText(Session(), Box(C.FormId, C.BoxId), C.RecordId, C.KeepPath), C.Text);
  }
}

TEST_F(LookupLists, LookupValueSelectOfATreeReadsThePath) {
  // The tree's paths are read through the derived table, the plain source straight from t3. With
  // one source in the statement, the bare id in the where is not ambiguous.
  EXPECT_EQ(SqlLookupValue(Session(), Box(3, 312), 3),
            "select t1.id,t1.f101 from (" + RegionsPath() + ") t1 where id=3");
  EXPECT_EQ(SqlLookupValue(Session(), Box(4, 402), 4), "select t3.id,t3.f301 from t3 where id=4");
}

TEST_F(LookupLists, LookupTextOfOddBoxes) {
  // A record id field has no column of its own, so the shown text is t2.id as well and the select
  // names it twice. The text of record 4 is then "4".
  TkxLookupComboBox ById; // shows the suppliers' record id
  ById.SourceTId = 2;
  ById.SourceFId = 203;
  EXPECT_EQ(SqlLookupValue(Session(), ById, 4), "select t2.id,t2.id from t2 where id=4");
  EXPECT_EQ(GetLookupText(Session(), ById, 4, false), "4");
  TkxLookupComboBox Lost;
  Lost.SourceTId = 99;
  Lost.SourceFId = 1;
  EXPECT_EQ(GetLookupText(Session(), Lost, 4, false), "");
  TkxLookupComboBox Fixed; // fixed items only
  EXPECT_EQ(SqlLookupValue(Session(), Fixed, 4), "");
  EXPECT_EQ(GetLookupText(Session(), Fixed, 4, false), "");
}

// --- word tests ---

struct TWordCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* Name;
  int32_t ComponentId; // of the items
  const char* Word;
  // The exact condition expected. A word that cannot occur in the column's kind of value, such as
  // 12x in a number, gives 1=0: still valid inside a larger where, but true for no row.
  const char* Test;
  std::vector<int64_t> Ids; // the items the test selects
};

// clang-format off
const TWordCase kWordCases[] = {
    {"Text", 301, "ap", "t3.f301 containing 'ap'", {1}},
    {"TextQuote", 301, "'", "t3.f301 containing ''''", {4, 5, 9}},
    {"NumberCutAfterItsDecimals", 304, "12,5", "substring(t3.f304 from 1 for position('.',t3.f304)"
                                               "+2) containing '12.5'", {}},
    {"NumberMatches", 304, "1,50", "substring(t3.f304 from 1 for position('.',t3.f304)+2) "
                                   "containing '1.50'", {1, 2, 9, 10}},
    {"NumberWithLetters", 304, "12x", "1=0", {}},
    {"Date", 305, "02.2024", "lpad(extract(day from t3.f305), 2, '0') || '.' || lpad(extract(month "
                             "from t3.f305), 2, '0') || '.' || lpad(extract(year from t3.f305), 4, "
                             "'0') containing '02.2024'", {1, 2, 5}},
    {"DateWithLetters", 305, "May", "1=0", {}},
    {"Time", 307, "10:15", "t3.f307 containing '10:15'", {1, 2}},
    {"TimeWithLetters", 307, "10h", "1=0", {}},
    {"CheckBox", 309, "1", "t3.f309 containing '1'", {1, 3, 5}},
    {"Counter", 310, "3", "t3.f310 containing '3'", {1}},
    {"CounterWithLetters", 310, "3a", "1=0", {}},
    {"RecordId", 311, "10", "t3.id containing '10'", {10}},
    {"RecordIdWithLetters", 311, "1x", "1=0", {}},
    {"LookupWithoutSearchMap", 312, "fr", "1=0", {}},
    {"ComponentThatIsGone", 399, "x", "t3.f399 containing 'x'", {}},
};
// clang-format on

class WordTests : public LookupLists, public ::testing::WithParamInterface<TWordCase> {};

TEST_P(WordTests, TestAndRows) {
  const TWordCase& C = GetParam();
  // No search map is passed, so lookup 312 has no display column to search and gives 1=0 even for
  // a plausible word.
  std::string Test = SqlContainingTest(Db->Form(3), C.ComponentId, C.Word, nullptr);
  EXPECT_EQ(Test, C.Test);
  // Component 399 still yields a condition, built from its id alone, but running it would fail, so
  // just its text is checked.
  if (C.ComponentId == 399) return; // no such column
  EXPECT_EQ(Db->Ids(IdsSelect(3, "t3", Test)), C.Ids);
}

INSTANTIATE_TEST_SUITE_P(Items, WordTests, ::testing::ValuesIn(kWordCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(LookupLists, SearchMapNamesALookupsDisplayColumn) {
  // The map leads from a component's id to the joined column that holds its text. Lookup 313 is
  // not in it and so matches nothing.
  TSearchMap Map{{312, "a0.f101"}};
  EXPECT_EQ(SqlContainingTest(Db->Form(3), 312, "fr", &Map), "a0.f101 containing 'fr'");
  EXPECT_EQ(SqlContainingTest(Db->Form(3), 313, "fr", &Map), "1=0");
}

TEST_F(LookupLists, DatePatternFollowsTheShortDateFormat) {
  // Day and month are padded to two digits, so that a typed 02.2024 finds February, which extract
  // gives as 2.
  EXPECT_EQ(SqlDatePattern("c"), "lpad(extract(day from c), 2, '0') || '.' || lpad(extract(month "
                                 "from c), 2, '0') || '.' || lpad(extract(year from c), 4, '0')");
  // The default settings reach beyond this test, so a copy is changed and the saved ones are put
  // back as soon as the pattern is built, before any check.
  TFormatSettingsPtr Saved = DefaultFormatSettings();
  TFormatSettings FS = *Saved;
  FS.ShortDateFormat = "yyyy/mm/dd";
  FS.DateSeparator = '\'';
  SetDefaultFormatSettings(FS);
  // The separator is quoted like any text.
  std::string P = SqlDatePattern("t3.f305");
  SetDefaultFormatSettings(*Saved);
  // A quote inside a literal is doubled, so '''' is the text of one quote.
  EXPECT_EQ(P, "lpad(extract(year from t3.f305), 4, '0') || '''' || lpad(extract(month from "
               "t3.f305), 2, '0') || '''' || lpad(extract(day from t3.f305), 2, '0')");
  // Year now comes before month, so February 2024 reads 2024'02 and selects the same items as
  // 02.2024 does in the word tests.
  EXPECT_EQ(Db->Ids(IdsSelect(3, "t3", P + " containing '2024''02'")),
            (std::vector<int64_t>{1, 2, 5}));
}

TEST_F(LookupLists, ConsistsOfDigitsAnd) {
  // Empty text passes, as it holds no other character. Only the given separator is allowed besides
  // digits, so a comma, a letter or a minus sign fails.
  EXPECT_TRUE(ConsistsOfDigitsAnd("", '.'));
  EXPECT_TRUE(ConsistsOfDigitsAnd("12.05", '.'));
  EXPECT_FALSE(ConsistsOfDigitsAnd("12,05", '.'));
  EXPECT_FALSE(ConsistsOfDigitsAnd("1a", '.'));
  EXPECT_FALSE(ConsistsOfDigitsAnd("-1", '.'));
}

} // namespace
} // namespace kx::test
