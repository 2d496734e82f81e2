/*
 * Pins down the rules of several small containers: property changes kept per control, lists of
 * pointers and of unsigned numbers, named variables, parameters with events, and a set of dialog
 * buttons. They differ in whether duplicates are kept and whether case matters, so a rule seen for
 * one must not be assumed for another. Where the tests try an index out of range it throws
 * EListError, while a name that is not found gives a null result.
 */
#include "base/SharedLists.h"
#include "base/Exceptions.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Distinct addresses stand in for controls; the list only compares them.
TkxControl* Control(int& Slot) {
  // Never dereference the result: there is only an int behind it.
  return reinterpret_cast<TkxControl*>(&Slot);
}

TEST(UniPropList, KeepsOneItemPerControlAndNameInFirstChangeOrder) {
  int A = 0, B = 0;
  TUniPropList L;
  // The reference has to stay good while the list grows: the address compare after the next add
  // would fail if items were moved.
  TUniPropData& First = L.AddProp(Control(A), "visible");
  L.AddProp(Control(B), "visible");
  EXPECT_EQ(&L.AddProp(Control(A), "visible"), &First);
  EXPECT_EQ(L.Count(), 2);
  L.AddProp(Control(A), "Visible"); // names compare exactly
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.GetProps(1).Control, Control(B));
  EXPECT_EQ(L.FindProp(Control(B), "enabled"), nullptr);
  EXPECT_THROW(L.GetProps(3), EListError);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(UniAndCardinalLists, Basics) {
  int A = 0, B = 0;
  TUniList U;
  EXPECT_EQ(U.AddUnique(&A), 0);
  EXPECT_EQ(U.AddUnique(&B), 1);
  EXPECT_EQ(U.AddUnique(&A), 0);
  EXPECT_EQ(U.Count(), 2);
  TCardinalList C;
  // Above 2147483647, so a signed 32-bit store would not give it back unchanged.
  C.AddValue(4000000000u);
  EXPECT_EQ(C.GetValues(0), 4000000000u);
  EXPECT_THROW(C.GetValues(1), EListError);
}

TEST(VarList, FindsCaseInsensitivelyAndAllowsDuplicates) {
  TVarList L;
  L.AddVar("Итог", 1);
  L.AddVar("итог", 2);
  ASSERT_NE(L.FindVar("ИТОГ"), nullptr);
  // Both entries match, as case is ignored for Cyrillic too; the one added first wins, hence 1 and
  // not 2.
  EXPECT_EQ(L.FindVar("ИТОГ")->Value.AsInteger(), 1);
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(L.FindVar("other"), nullptr);
}

TEST(ParamList, EventsFireAroundReadsAndWrites) {
  TParamList P;
  std::vector<std::string> Log;
  // The get event fires before the lookup, so a handler can supply a parameter on demand: "Lazy"
  // does not exist when it is asked for, is added here with 42, and that value is returned.
  P.OnGetParam = [&](TParamList& S, const std::string& N) {
    EXPECT_EQ(&S, &P);
    Log.push_back("get " + N);
    if (N == "Lazy" && !S.ParamExists(N)) S.AddParam(N, 42, nullptr);
  };
  // The set event fires after the write, so the new value can already be read. Taking the last
  // entry suits a new parameter only: the later write to "price" changes index 0, while "Lazy" is
  // last.
  P.OnSetParam = [&](TParamList& S, const std::string& N) {
    Log.push_back("set " + N + "=" + S.GetParams(S.Count() - 1).Value.AsString());
  };
  EXPECT_TRUE(P.GetValues("missing").IsNull());
  P.SetValues("Price", 10);
  EXPECT_EQ(P.GetValues("PRICE").AsInteger(), 10);
  EXPECT_EQ(P.GetValues("Lazy").AsInteger(), 42);
  EXPECT_EQ(Log,
            (std::vector<std::string>{"get missing", "set Price=10", "get PRICE", "get Lazy"}));

  P.SetValues("price", 11); // the same parameter
  EXPECT_EQ(P.Count(), 2);
  // A write under another case changes the value but keeps the first spelling of the name.
  EXPECT_EQ(P.GetNames(0), "Price");
  EXPECT_EQ(P.GetValueFromIndex(0).AsInteger(), 11);
  EXPECT_THROW(P.GetValueFromIndex(5), EListError);
}

TEST(ParamList, ObjectsAreNotOwned) {
  auto Obj = std::make_unique<int>(5);
  TParamList P;
  P.SetObjects("o", Obj.get());
  // Attaching an object creates the parameter, with a null value.
  EXPECT_TRUE(P.GetValues("o").IsNull());
  EXPECT_EQ(P.GetObjects("O"), Obj.get());
  P.SetObjectFromIndex(0, nullptr);
  EXPECT_EQ(P.GetObjectFromIndex(0), nullptr);
  P.SetObjects("o", Obj.get());
  P.Clear();
  EXPECT_EQ(*Obj, 5); // still alive: Clear never frees attached objects
  EXPECT_EQ(P.GetObjects("o"), nullptr);
}

TEST(MsgDlgButtons, SetOfButtons) {
  TMsgDlgButtons B{mbYes, mbNo};
  EXPECT_TRUE(B.Contains(mbYes));
  EXPECT_FALSE(B.Contains(mbOK));
  // Each button is one bit: mbYes and mbNo take the lowest two, 1 + 2 = 3, and mbClose is bit 11.
  EXPECT_EQ(B.Bits(), 3u);
  B.Include(mbClose);
  EXPECT_EQ(B.Bits(), 3u | (1u << 11));
  // Bits beyond the twelve buttons are dropped: twenty set bits come back as twelve.
  EXPECT_EQ(TMsgDlgButtons::FromBits(0xFFFFF).Bits(), 0xFFFu);
  TMsgInfo M;
  EXPECT_TRUE(M.Buttons.Empty());
  EXPECT_FALSE(M.Pending);
}

} // namespace
} // namespace kx
