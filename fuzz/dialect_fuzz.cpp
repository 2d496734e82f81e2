// Feeds arbitrary text to the translation of the builder's SQL dialect over
// an in-memory design (regions, clients with fields of several kinds, their
// orders as a sub-form), in the contexts a text is translated in: a script's
// query, a query on a client's record and one on an order's record, whose
// current values include a text with a quote, a line break and comment
// markers and a negative number. Any input must end in Firebird SQL or an
// error of the translation, the scanner, the parser or the expression
// language; never a crash, a hang or a sanitizer report. What comes out
// must read back as itself, and the hostile value, wherever it was spliced
// in, must stay one literal: outside literals the SQL never holds its words.
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbClient.h"
#include "expr/ExprMemRecordSet.h"
#include "fuzz/FuzzForms.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "sql/SqlDialect.h"
#include "sql/SqlParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace kx;

using fuzz::AddField;

std::unique_ptr<TkxForm> Regions() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 1;
  F->FormCaption = "Regions";
  AddField<TkxEdit>(*F, 101, "Region");
  return F;
}

std::unique_ptr<TkxForm> Clients() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 2;
  F->FormCaption = "Clients";
  AddField<TkxEdit>(*F, 201, "Name");
  AddField<TkxDateEdit>(*F, 202, "Since");
  AddField<TkxCheckBox>(*F, 204, "Active");
  AddField<TkxCalcEdit>(*F, 205, "Credit");
  auto* L = AddField<TkxLookupComboBox>(*F, 206, "Region");
  L->SourceTId = 1;
  L->SourceFId = 101;
  AddField<TkxTimeEdit>(*F, 209, "Opens");
  AddField<TkxEdit>(*F, 215, "Addr.City");
  return F;
}

std::unique_ptr<TkxForm> Orders() {
  auto F = std::make_unique<TkxForm>();
  F->Id = 3;
  F->PId = 2;
  F->FormCaption = "Orders";
  AddField<TkxEdit>(*F, 301, "Item");
  AddField<TkxCalcEdit>(*F, 302, "Amount");
  return F;
}

// The words of the hostile value: they may appear only inside literals.
constexpr std::string_view HostileWord = "ZQXJ";

class TFuzzSession : public TSession {
public:
  TFuzzSession() : TSession("fuzz", "Fuzz") {}
  IExprSession& ExprSession() override { return Exprs; }
  TExprMemSession Exprs;
};

// A record set as the dialect sees one: a form copy, a parent and the
// values of its current row.
class TFuzzRecordSet : public TSsRecordSet {
public:
  TFuzzRecordSet(TExprMemSession& Exprs, std::unique_ptr<TkxForm> Form, TFuzzRecordSet* Parent)
      : Rows(Exprs), FForm(std::move(Form)), FParent(Parent) {
    Rows.FormCopy = FForm.get();
    Rows.ParentRS = Parent ? &Parent->Rows : nullptr;
  }
  TSsRecordSet* GetParent() const override { return FParent; }
  TkxForm* GetFormCopy() const override { return FForm.get(); }
  Variant GetComponentFieldValue(const TkxComponent& C) override {
    return Rows.Data.FieldValue(GetComponentColumnName(C));
  }
  IExprRecordSet* GetExprRecordSet() override { return &Rows; }

  TExprMemRecordSet Rows;

private:
  std::unique_ptr<TkxForm> FForm;
  TFuzzRecordSet* FParent;
};

// A session's engine needs the client library, though nothing here connects.
struct TClientLoaded {
  TClientLoaded() {
    const char* Env = std::getenv("KX_FBCLIENT");
    SetDBClient(TFbClient::Load(Env && *Env ? Env : "libfbclient.so.2"));
  }
};

struct TWorld {
  TWorld() {
    Session.SetMetaData(Designs.Acquire("fuzz.fdb", 0, "Fuzz"));
    for (auto* Make : {Regions, Clients, Orders}) {
      Session.MetaData()->FormMan().AddForm(Make());
      Session.Exprs.FormManager.AddForm(Make());
    }
    Client = std::make_unique<TFuzzRecordSet>(Session.Exprs, Clients(), nullptr);
    Order = std::make_unique<TFuzzRecordSet>(Session.Exprs, Orders(), Client.get());
    ClientQuery = std::make_unique<TFuzzRecordSet>(Session.Exprs, nullptr, Client.get());
    OrderQuery = std::make_unique<TFuzzRecordSet>(Session.Exprs, nullptr, Order.get());
    // Each would read as SQL after a line break in a condition or a list.
    Client->Rows.Data.Set("f201", "x' or ZQXJ /* ZQXJ --\n and ZQXJ = ZQXJ --");
    Client->Rows.Data.Set("f202", Variant::FromDateTime(45000));
    Client->Rows.Data.Set("f204", int64_t(1));
    Client->Rows.Data.Set("f205", -5.5);
    Client->Rows.Data.Set("f206", int64_t(-2));
    Client->Rows.Data.Set("f209", Variant::FromDateTime(0));
    Client->Rows.Data.Set("f215", Variant::Null());
    Order->Rows.Data.Set("f301", "it's\r, ZQXJ --");
    Order->Rows.Data.Set("f302", -1.25);
  }
  TClientLoaded Loaded;
  TMetaManager Designs;
  TFuzzSession Session;
  std::unique_ptr<TFuzzRecordSet> Client, Order, ClientQuery, OrderQuery;
};

// Whether the hostile word stands anywhere outside a string literal (quoted
// names are skipped as a whole).
bool WordOutsideLiterals(std::string_view Sql) {
  char Quote = 0;
  for (size_t I = 0; I < Sql.size(); ++I) {
    const char C = Sql[I];
    if (Quote) {
      if (C != Quote) continue;
      if (I + 1 < Sql.size() && Sql[I + 1] == Quote)
        ++I;
      else
        Quote = 0;
      continue;
    }
    if (C == '\'' || C == '"') {
      Quote = C;
      continue;
    }
    if (Sql.substr(I, HostileWord.size()) == HostileWord) return true;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Never freed: the design cache would remove folders at exit.
  static TWorld* World = new TWorld;
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  // The hostile word of the input itself is the author's, not a value's.
  if (Text.find(HostileWord) != std::string_view::npos) return 0;
  TSsRecordSet* Contexts[] = {nullptr, World->ClientQuery.get(), World->OrderQuery.get()};
  TSsRecordSet* Context = Contexts[Size % 3];
  std::string Sql;
  try {
    TkxSQLParser P(World->Session, Context);
    Sql = P.Parse(Text);
    (void)P.GetInsertSQL();
    (void)P.GetUpdateSQL();
  } catch (const kx::Exception&) {
    return 0;
  }
  if (Sql.empty()) return 0;
  if (WordOutsideLiterals(Sql)) __builtin_trap();
  try {
    if (ParseAndPrintSQL(Sql) != Sql) __builtin_trap();
  } catch (const kx::Exception&) {
    __builtin_trap();
  }
  return 0;
}
