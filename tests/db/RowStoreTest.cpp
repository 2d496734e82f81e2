// The row store under the datasets: slots that never overlap across block
// growth (into the huge-page blocks too), reuse of freed slots, resets, and a
// dataset large enough to live in several blocks keeping its values through
// edits, deletes and reopening.
#include "db/RowStore.h"
#include "db/MemDataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kx::test {
namespace {

TEST(RowStore, SlotsStayApartAndAlignedAcrossBlocks) {
  constexpr size_t Slot = 10 * sizeof(Variant);
  TRowStore S;
  S.Reset(Slot);
  // 10 000 slots of 400 bytes: past the small heap blocks into the large ones.
  std::vector<char*> P;
  for (int I = 0; I < 10000; ++I) {
    P.push_back(static_cast<char*>(S.Allocate()));
    std::memset(P.back(), I & 0x7F, Slot);
  }
  EXPECT_EQ(S.InUse(), P.size());
  for (size_t I = 0; I < P.size(); ++I) {
    ASSERT_EQ(reinterpret_cast<uintptr_t>(P[I]) % alignof(std::max_align_t), 0u);
    ASSERT_EQ(P[I][0], char(I & 0x7F));
    ASSERT_EQ(P[I][Slot - 1], char(I & 0x7F));
  }
  std::vector<char*> Sorted = P;
  std::sort(Sorted.begin(), Sorted.end());
  for (size_t I = 1; I < Sorted.size(); ++I)
    ASSERT_GE(size_t(Sorted[I] - Sorted[I - 1]), Slot);

  // Freed slots come back before new ones are carved.
  S.Deallocate(P[17]);
  S.Deallocate(P[9000]);
  EXPECT_EQ(S.InUse(), P.size() - 2);
  char* A = static_cast<char*>(S.Allocate());
  char* B = static_cast<char*>(S.Allocate());
  EXPECT_TRUE((A == P[9000] && B == P[17]));
  for (char* X : P)
    S.Deallocate(X);
  EXPECT_EQ(S.InUse(), 0u);
}

TEST(RowStore, ResetKeepsSlotsInUseAndAllocatorRoutesOtherSizesToTheHeap) {
  TRowStore S;
  S.Reset(2 * sizeof(Variant));
  using TValues = std::vector<Variant, TRowAllocator<Variant>>;
  {
    TValues Row(2, Variant::Null(), TRowAllocator<Variant>(&S));
    TValues Wide(3, Variant(1), TRowAllocator<Variant>(&S));
    EXPECT_EQ(S.InUse(), 1u); // only the array of the slot's size
    S.Reset(3 * sizeof(Variant));
    EXPECT_EQ(S.SlotBytes(), 2 * sizeof(Variant)); // refused: a slot is in use
    // Growing past the slot moves the values to the heap and frees the slot.
    Row.push_back(Variant("a text longer than the short-string buffer"));
    EXPECT_EQ(S.InUse(), 0u);
    EXPECT_EQ(Row[2].GetString(), "a text longer than the short-string buffer");
    TValues Copy = Row;
    Copy.resize(2);
    Copy.shrink_to_fit();
    EXPECT_EQ(S.InUse(), 1u);
    EXPECT_TRUE(Copy[0].IsNull());
  }
  EXPECT_EQ(S.InUse(), 0u);
  S.Reset(3 * sizeof(Variant));
  EXPECT_EQ(S.SlotBytes(), 3 * sizeof(Variant));
}

TEST(RowStore, LargeDataSetKeepsItsValues) {
  constexpr int Rows = 12000; // rows of 80 bytes: about 1 MB, several blocks
  TMemDataSet M;
  M.FieldDefs().Add("id", TFieldType::ftInteger, 0, true);
  M.FieldDefs().Add("name", TFieldType::ftString, 40);
  M.CreateTable();
  M.Open();
  auto Name = [](int I) { return "row number " + std::to_string(I) + " of the large set"; };
  for (int I = 1; I <= Rows; ++I) {
    M.Append();
    M.FieldByName("id").SetValue(I);
    M.FieldByName("name").SetValue(Name(I));
    M.Post();
  }
  M.MergeChangeLog();
  ASSERT_EQ(M.RecordCount(), Rows);

  // An edit cancelled, an edit posted, a delete, then an append into the freed slot.
  M.SetRecNo(5000);
  M.Edit();
  M.FieldByName("name").SetValue("changed");
  M.Cancel();
  EXPECT_EQ(M.FieldByName("name").AsString(), Name(5000));
  M.SetRecNo(7000);
  M.Edit();
  M.FieldByName("name").SetValue("posted");
  M.Post();
  EXPECT_EQ(M.FieldByName("name").OldValue().GetString(), Name(7000));
  M.SetRecNo(100);
  M.Delete();
  M.Append();
  M.FieldByName("id").SetValue(Rows + 1);
  M.FieldByName("name").SetValue(Name(Rows + 1));
  M.Post();
  M.CancelUpdates();
  ASSERT_EQ(M.RecordCount(), Rows);
  int64_t Sum = 0;
  for (M.First(); !M.Eof(); M.Next()) {
    int64_t Id = M.FieldByName("id").AsInteger();
    Sum += Id;
    ASSERT_EQ(M.FieldByName("name").AsString(), Name(int(Id)));
  }
  EXPECT_EQ(Sum, int64_t(Rows) * (Rows + 1) / 2);

  // Reopened, the dataset starts empty and fills its store again.
  M.Close();
  M.Open();
  EXPECT_TRUE(M.IsEmpty());
  M.Append();
  M.FieldByName("id").SetValue(1);
  M.Post();
  EXPECT_EQ(M.FieldByName("id").AsInteger(), 1);
}

} // namespace
} // namespace kx::test
