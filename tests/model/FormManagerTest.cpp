/*
 * Checks how the form manager finds and lists its forms. The fixture adds five forms, two of them
 * clashing in id and, but for letter case, in caption; the tests compare returned pointers with
 * those kept from adding.
 */
#include "model/FormManager.h"

#include "base/Exceptions.h"
#include "base/StringList.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

class FormManagerTest : public ::testing::Test {
protected:
  const TkxForm* Add(int32_t Id, int32_t PId, const char* Caption) {
    auto F = std::make_unique<TkxForm>();
    F->Id = Id;
    F->PId = PId;
    F->FormCaption = Caption;
    // Ownership goes to the manager; the returned pointer stays usable while M lives.
    return M.AddForm(std::move(F));
  }
  void SetUp() override {
    Orders = Add(1, 0, "Заказы");
    Lines = Add(2, 1, "Lines");
    Clients = Add(3, 0, "Clients");
    Payments = Add(4, 1, "Payments");
    Duplicate = Add(1, 0, "ЗАКАЗЫ");
  }
  static std::string Texts(const TStringList& L) {
    std::string S;
    for (const auto& I : L)
      S += I.Str + ";";
    return S;
  }
  TFormManager M;
  const TkxForm *Orders, *Lines, *Clients, *Payments, *Duplicate;
};

TEST_F(FormManagerTest, FindsByIdAndCaption) {
  EXPECT_EQ(M.FormCount(), 5);
  EXPECT_EQ(M.GetForms(1), Lines);
  // Five forms make 0 to 4 the valid indexes.
  EXPECT_THROW(M.GetForms(5), EListError);
  EXPECT_THROW(M.GetForms(-1), EListError);
  EXPECT_EQ(M.FindForm(3), Clients);
  EXPECT_EQ(M.FindForm(1), Orders); // the earlier of two with one id
  EXPECT_EQ(M.FindForm(99), nullptr);
  EXPECT_EQ(M.FindFormByName("заказы"), Orders); // Cyrillic case folded
  EXPECT_EQ(M.FindFormByName("CLIENTS"), Clients);
  EXPECT_EQ(M.FindFormByName("Client"), nullptr);
  EXPECT_THROW(M.AddForm(nullptr), EInvalidOperation);
}

TEST_F(FormManagerTest, ListsTopLevelAndSubForms) {
  TStringList L;
  L.Add("stale");
  M.AllForms(L);
  // Top-level forms are those with PId 0, in the order added; "stale" is gone because the list is
  // emptied first.
  EXPECT_EQ(Texts(L), "Заказы;Clients;ЗАКАЗЫ;");
  EXPECT_EQ(L.Objects(1), Clients);
  // Matches on PId, so 1 gives forms 2 and 4.
  M.SubForms(1, L);
  EXPECT_EQ(Texts(L), "Lines;Payments;");
  EXPECT_EQ(L.Objects(0), Lines);
  M.SubForms(3, L); // emptied also when nothing matches
  EXPECT_EQ(L.Count(), 0);
}

} // namespace
} // namespace kx
