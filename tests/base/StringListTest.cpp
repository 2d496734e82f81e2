/*
 * Works through the two string list types: editing by index, searching, Name=Value lines,
 * conversion from and to text, sorting and duplicates. All of these are views of the same entries,
 * so a line loaded by SetText can be read as a name with its value, and a change by name shows up
 * in Text. Case sensitivity, delimiter, sorting and the treatment of duplicates are settings of
 * the list that change what later calls do, so the order of calls within a test matters.
 */
#include "base/StringList.h"
#include "base/Exceptions.h"
#include "base/SharedLists.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

std::vector<std::string> Items(const TStringList& L) {
  std::vector<std::string> R;
  for (const auto& I : L)
    R.push_back(I.Str);
  return R;
}

TEST(StringList, AddInsertDeleteAndIndexErrors) {
  TStringList L;
  int A = 1, B = 2;
  EXPECT_EQ(L.Add("b"), 0);
  EXPECT_EQ(L.AddObject("c", &B), 1);
  // Inserting at 0 moves the others up, and each object has to travel with its string: &B goes
  // from index 1 to 2.
  L.InsertObject(0, "a", &A);
  EXPECT_EQ(Items(L), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(L.Objects(0), &A);
  EXPECT_EQ(L.Objects(2), &B);
  EXPECT_EQ(L.IndexOfObject(&B), 2);
  L.Delete(1);
  EXPECT_EQ(Items(L), (std::vector<std::string>{"a", "c"}));
  L.Move(0, 1);
  EXPECT_EQ(Items(L), (std::vector<std::string>{"c", "a"}));
  EXPECT_THROW(L.Strings(2), EListError);
  EXPECT_THROW(L.Delete(-1), EListError);
  EXPECT_THROW(L.Insert(3, "x"), EListError);
  try {
    L.Strings(5);
  } catch (const EListError& E) {
    EXPECT_STREQ(E.what(), "List index (5) out of bounds");
  }
}

TEST(StringList, IndexOfIsCaseInsensitiveUnlessAsked) {
  TStringList L;
  L.SetText("Alpha\nÄbc\n");
  EXPECT_EQ(L.IndexOf("ALPHA"), 0);
  // Case is folded beyond ASCII too.
  EXPECT_EQ(L.IndexOf("äbc"), 1);
  L.SetCaseSensitive(true);
  EXPECT_EQ(L.IndexOf("ALPHA"), -1);
  EXPECT_EQ(L.IndexOf("Alpha"), 0);
}

TEST(StringList, NamesAndValues) {
  TStringList L;
  L.SetText("Port=8080\nName=a=b\nplain\n");
  EXPECT_EQ(L.Names(0), "Port");
  EXPECT_EQ(L.Values("port"), "8080");
  EXPECT_EQ(L.Values("NAME"), "a=b"); // split at the first "="
  // A line without "=" has no name and counts as all value, which is why IndexOfName does not find
  // "plain".
  EXPECT_EQ(L.Names(2), "");
  EXPECT_EQ(L.ValueFromIndex(2), "plain");
  EXPECT_EQ(L.Values("missing"), "");
  EXPECT_EQ(L.IndexOfName("plain"), -1);
  // A known name is changed in its place; an unknown one, as in the next call, is added at the
  // end.
  L.SetValues("Port", "80");
  L.SetValues("New", "1");
  EXPECT_EQ(L.Text(), "Port=80\nName=a=b\nplain\nNew=1\n");
  L.SetValues("Name", ""); // an empty value deletes
  EXPECT_EQ(L.IndexOfName("Name"), -1);
  L.SetValueFromIndex(0, "81");
  EXPECT_EQ(L.Strings(0), "Port=81");
}

TEST(StringList, TextSplitsEveryLineEnd) {
  // "\r\n" is a single line end, and so is a lone "\r" or "\n"; two in a row leave an empty item.
  // A line end closes a line and does not open another, so "a" and "a\n" both give one item.
  struct Case {
    const char* In;
    std::vector<std::string> Items;
  } Cases[] = {
      {"", {}},     {"a", {"a"}}, {"a\n", {"a"}}, {"a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"}},
      {"\n", {""}},
  };
  for (const Case& C : Cases) {
    TStringList L;
    L.SetText(C.In);
    EXPECT_EQ(Items(L), C.Items) << C.In;
  }
  TStringList L;
  L.SetText("x\r\ny");
  // Lines are written with "\n" whatever was read, and the last one gets its line end too.
  EXPECT_EQ(L.Text(), "x\ny\n");
}

TEST(StringList, CommaAndDelimitedText) {
  // Items with a blank, comma or quote are put in quotes, with inner quotes doubled. A single
  // empty item is written as a pair of quotes, since no text at all would mean no items; between
  // other items it needs none, as in "a,,b". Each row is also read back.
  struct Case {
    std::vector<std::string> Items;
    const char* Comma;
  } Cases[] = {
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"x,y"}, "\"x,y\""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a,,b"},
  };
  for (const Case& C : Cases) {
    TStringList L;
    for (const auto& S : C.Items)
      L.Add(S);
    EXPECT_EQ(L.CommaText(), C.Comma);
    TStringList Back;
    Back.SetCommaText(C.Comma);
    EXPECT_EQ(Items(Back), C.Items) << C.Comma;
  }
  TStringList L;
  // Without the strict setting blanks separate items as well, so "a b" becomes two, and the comma
  // at the end adds an empty one.
  L.SetCommaText(" a b , c,");
  EXPECT_EQ(Items(L), (std::vector<std::string>{"a", "b", "c", ""}));
  // From here on only the delimiter splits, and an item with a blank is written without quotes.
  L.SetStrictDelimiter(true);
  L.SetDelimiter(';');
  L.SetDelimitedText("a b;c");
  EXPECT_EQ(Items(L), (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(L.DelimitedText(), "a b;c");
}

TEST(StringList, SortedListFindsAndTreatsDuplicates) {
  TStringList L;
  L.SetText("pear\napple\nPlum\n");
  L.SetSorted(true);
  // The order ignores case; by byte value "Plum" would come first.
  EXPECT_EQ(Items(L), (std::vector<std::string>{"apple", "pear", "Plum"}));
  int Index = -1;
  EXPECT_TRUE(L.Find("PEAR", Index));
  EXPECT_EQ(Index, 1);
  EXPECT_FALSE(L.Find("banana", Index));
  // "banana" belongs between "apple" and "pear", and the Add that follows puts it there.
  EXPECT_EQ(Index, 1);
  EXPECT_EQ(L.Add("banana"), 1);
  EXPECT_EQ(L.Add("APPLE"), 0); // dupIgnore: the index of the one it holds
  EXPECT_EQ(L.Count(), 4);
  // Decides what Add does with a text the sorted list already holds: so far it gave back the old
  // index, dupError throws, and dupAccept stores it a second time.
  L.SetDuplicates(dupError);
  EXPECT_THROW(L.Add("apple"), EListError);
  L.SetDuplicates(dupAccept);
  L.Add("apple");
  EXPECT_EQ(L.Count(), 5);
  // Placing a string by index could break the order, so a sorted list refuses both inserting and
  // overwriting.
  EXPECT_THROW(L.Insert(0, "x"), EListError);
  EXPECT_THROW(L.SetStrings(0, "x"), EListError);
}

TEST(StringListUtf8, OnCompareDecidesTheOrder) {
  TStringListUtf8 L;
  L.SetText("bb\na\nccc\n");
  int Calls = 0;
  L.OnCompare = [&](const TStringListUtf8& Sender, std::string_view A, std::string_view B) {
    EXPECT_EQ(&Sender, &L);
    ++Calls;
    // Only the sign matters to the sort. The sizes are unsigned, so they are made int before
    // subtracting; otherwise 1 - 2 would wrap to a huge number.
    return int(A.size()) - int(B.size());
  };
  L.Sort();
  EXPECT_GT(Calls, 0);
  EXPECT_EQ(L.Text(), "a\nbb\nccc\n");
  // The search goes through OnCompare as well: "zz" is as long as "bb", which stands at index 1.
  EXPECT_EQ(L.IndexOf("zz"), 1); // same length counts as equal
}

TEST(StringListUtf8, CaseRules) {
  TStringListUtf8 L;
  L.Add("ÄBC");
  L.Add("Name=Значение");
  EXPECT_EQ(L.IndexOf("äbc"), 0);
  EXPECT_EQ(L.Values("NAME"), "Значение");
  L.SetCaseSensitive(true);
  EXPECT_EQ(L.IndexOf("äbc"), -1);
  // Less is pinned only by its sign, greater as exactly 1.
  EXPECT_LT(L.DoCompareText("a", "b"), 0);
  EXPECT_EQ(L.DoCompareText("b", "a"), 1);
}

} // namespace
} // namespace kx
