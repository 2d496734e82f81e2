// Feeds arbitrary text to the filter language over an in-memory design: a
// region tree, suppliers, and items with a field of every class, lookup
// paths and object fields; values are evaluated on an in-memory record and
// tree branches come from a stand-in reader, so no database takes part. Any
// input must end in WHERE text or an error of the language, never a crash,
// a hang or a sanitizer report; and whatever WHERE text comes out must keep
// its quotes balanced, so no value can leave its literal. The same text read
// as a query's filter that fills a new record must never write a field the
// database or the server owns.
#include "data/SqlSourceFilter.h"
#include "expr/ExprMemRecordSet.h"
#include "expr/ExprParser.h"
#include "fuzz/FuzzForms.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace kx;

using fuzz::AddField;

TkxLookupComboBox* AddLookup(TkxForm& F, int32_t Id, const char* FieldName, int32_t SourceTId,
                             int32_t SourceFId) {
  auto* L = AddField<TkxLookupComboBox>(F, Id, FieldName);
  L->SourceTId = SourceTId;
  L->SourceFId = SourceFId;
  return L;
}

std::unique_ptr<TkxForm> Regions() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 1;
  F->ParentField = 102;
  F->LevelCount = 3;
  AddField<TkxEdit>(*F, 101, "Name")->FieldSize = 20;
  AddLookup(*F, 102, "Parent", 1, 101);
  return F;
}

std::unique_ptr<TkxForm> Suppliers() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 2;
  AddField<TkxEdit>(*F, 201, "Name");
  AddLookup(*F, 202, "Region", 1, 101);
  AddField<TkxRecordId>(*F, 203, "No");
  return F;
}

std::unique_ptr<TkxForm> Items() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 3;
  AddField<TkxEdit>(*F, 301, "Name");
  AddField<TkxMemo>(*F, 302, "Notes");
  AddField<TkxComboBox>(*F, 303, "Color");
  AddField<TkxCalcEdit>(*F, 304, "Price");
  AddField<TkxDateEdit>(*F, 305, "Since");
  AddField<TkxTimeEdit>(*F, 306, "At")->TimeFormat = ttHHMM;
  AddField<TkxCheckBox>(*F, 309, "Active");
  AddField<TkxCounter>(*F, 310, "No");
  AddField<TkxRecordId>(*F, 311, "RecNo");
  AddLookup(*F, 312, "Region", 1, 101)->Required = true;
  AddLookup(*F, 313, "Supplier", 2, 201);
  auto* O = AddField<TkxObjectField>(*F, 314, "SupplierName");
  O->ObjId = 313;
  O->FieldId = 201;
  AddField<TkxDBImage>(*F, 316, "Photo");
  AddField<TkxFile>(*F, 317, "Manual");
  AddLookup(*F, 318, "Nowhere", 9, 1);
  return F;
}

struct TWorld {
  TWorld() : RS(Session), Target(Session) {
    Forms.AddForm(Regions());
    Forms.AddForm(Suppliers());
    Forms.AddForm(Items());
    Record = Items();
    RS.FormCopy = Record.get();
    RS.Data.Set("f301", "it's");
    RS.Data.Set("f304", 1.5);
    RS.Data.Set("f305", Variant::FromDateTime(45000));
    RS.Data.Set("f306", Variant::FromDateTime(0.25));
    RS.Data.Set("f310", int64_t(7));
    RS.Data.Set("f312", int64_t(2));
    NewRecord = Items();
    Target.FormCopy = NewRecord.get();
    Target.Editing = true;
  }
  TFormManager Forms;
  TExprMemSession Session;
  std::unique_ptr<TkxForm> Record;
  TExprMemRecordSet RS;
  std::unique_ptr<TkxForm> NewRecord;
  TExprMemRecordSet Target; // the new record a query's filter fills
};

// Every quote of the output opens or closes a literal, and a doubled quote
// inside one stands for one: the literals balance.
bool QuotesBalance(std::string_view Sql) {
  bool Inside = false;
  for (size_t I = 0; I < Sql.size(); ++I) {
    if (Sql[I] != '\'') continue;
    if (Inside && I + 1 < Sql.size() && Sql[I + 1] == '\'') {
      ++I;
      continue;
    }
    Inside = !Inside;
  }
  return !Inside;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TWorld World;
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  TSQLSourceFilterParser Parser(World.Forms,
                                [](int32_t, const std::string& Id) { return "\\" + Id + "\\2\\"; });
  TExpressionBuilder B;
  B.RecordSet = &World.RS;
  B.SkipLabels = true;
  Parser.Builder = &B;
  const TkxForm* Form = World.Forms.FindForm(3);
  Parser.Form = Form;
  Parser.ParentForm = Form;
  Parser.Joins = "t3";
  try {
    std::string Where = Parser.Parse(Text);
    if (!QuotesBalance(Where) || !QuotesBalance(Parser.Joins)) std::abort();
  } catch (const kx::Exception&) {
    // Errors of the language (and of conversions) are the expected outcome.
  }
  // The same text as a query's filter copied into a new record: the
  // database's own fields, pictures and files are never written.
  TQryAppendRecParser Append;
  Append.ExprRecordSet = &World.RS;
  Append.TargetRecordSet = &World.Target;
  try {
    Append.ApplyFilter(Text);
  } catch (const kx::Exception&) {
  }
  for (const auto& W : World.Target.Writes)
    if (W.first == "f310" || W.first == "f311" || W.first == "f314" ||
        W.first.starts_with("f316") || W.first.starts_with("f317"))
      std::abort();
  World.Target.Writes.clear();
  World.Target.Data.Clear();
  World.Session.Statements.clear();
  return 0;
}
