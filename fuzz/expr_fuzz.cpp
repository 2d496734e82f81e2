// Feeds arbitrary text to the expression parser against a small form with
// fields of several kinds, a calculated label and a lookup path, and
// evaluates every tree it builds: any input must end in a tree or an error
// of the language, never a crash, a hang or a sanitizer report.
#include "expr/ExprMemRecordSet.h"
#include "expr/ExprParser.h"
#include "fuzz/FuzzForms.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

using namespace kx;

using fuzz::AddField;

std::unique_ptr<TkxForm> MakeForm() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 1;
  AddField<TkxEdit>(*F, 2, "a");
  AddField<TkxCalcEdit>(*F, 3, "n");
  AddField<TkxDateEdit>(*F, 4, "d");
  AddField<TkxTimeEdit>(*F, 5, "t");
  auto* L = AddField<TkxLookupComboBox>(*F, 6, "c");
  L->SourceTId = 2;
  L->SourceFId = 21;
  auto* Lb = F->CreateComponent<TkxLabel>();
  Lb->SetParent(F.get());
  Lb->FieldName = "l";
  Lb->Expression = "[n] * 2 + [l]";
  return F;
}

struct TWorld {
  TWorld() : RS(Session) {
    Session.FormManager.AddForm(MakeForm());
    auto Src = std::make_unique<TkxForm>();
    Src->Id = 2;
    AddField<TkxEdit>(*Src, 21, "name");
    AddField<TkxCalcEdit>(*Src, 22, "price");
    Session.FormManager.AddForm(std::move(Src));
    Session.Tables["t2"][7].Set("f22", 9.5);
    Form = MakeForm();
    RS.FormCopy = Form.get();
    RS.Data.Set("f2", "text");
    RS.Data.Set("f3", 3.5);
    RS.Data.Set("f4", Variant::FromDateTime(45000));
    RS.Data.Set("f5", Variant::FromDateTime(0.25));
    RS.Data.Set("f6", int64_t(7));
    RS.Data.Set("f6l", "seven");
  }
  TExprMemSession Session;
  std::unique_ptr<TkxForm> Form;
  TExprMemRecordSet RS;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TWorld World;
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  try {
    TExpressionBuilder B;
    B.RecordSet = &World.RS;
    B.SkipLabels = Size % 2 == 0;
    TExpressionPtr E = B.Build(Text);
    if (E) {
      Variant V;
      E->Calc(V);
    }
  } catch (const kx::Exception&) {
    // Errors of the language (and of conversions) are the expected outcome.
  }
  World.Session.Statements.clear();
  for (auto* L : World.Form->GetCalcLabels())
    L->Value = Variant();
  return 0;
}
