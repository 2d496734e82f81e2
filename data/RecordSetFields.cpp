// Field values of a record set: the field-change handler (normalising an
// entered value by the component's class, copying from a chosen lookup
// record, collecting what changed), writing and reading values by component
// or by a "|"-separated path through lookup boxes, and clearing lookup,
// picture and file fields.
#include "data/SessionRecordSets.h"

#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/RecentStats.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DBObjectNames.h"
#include "data/SqlLookups.h"
#include "data/SqlSelect.h"
#include "db/ValueConvert.h"
#include "expr/ExprComponents.h"
#include "expr/ExprMessages.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxProps.h"
#include "model/KxShapes.h"
#include "model/ModelMessages.h"

#include <cmath>
#include <filesystem>

namespace kx {

namespace {

// Lookup copies may copy into each other or a box into itself: the chain
// stops at this depth with the loop error.
constexpr int MaxFieldChangeDepth = 100;

// Raised past the depth limit; the outermost change turns it into a line
// of Msgs, so the chain unwinds once instead of trying every branch.
class EFieldChangeLoop : public Exception {
public:
  using Exception::Exception;
};

// Pictures and files spread over suffixed columns next to their plain one, so the methods below
// ask this before they choose a column to write, watch or compare.
bool IsImage(const TkxComponent& C) {
  return dynamic_cast<const TkxDBImage*>(&C) != nullptr;
}
bool IsFile(const TkxComponent& C) {
  return dynamic_cast<const TkxFile*>(&C) != nullptr;
}

// A record id as the SQL texts take it: from a 64-bit integer only.
int64_t IdOf(const Variant& V, std::string_view What) {
  if (V.IsInteger()) return V.GetInt();
  // A double counts only when it is whole and below 9e18, which keeps the cast inside the 64-bit
  // range: 12.0 gives 12, while 12.5, NaN and infinity fall through to the error.
  if (V.IsDouble() && std::trunc(V.GetDouble()) == V.GetDouble() && std::fabs(V.GetDouble()) < 9e18)
    return int64_t(V.GetDouble());
  int64_t I = 0;
  if (V.IsString() && TryTextToInt64(V.GetString(), I)) return I;
  // Null also ends here, so callers that allow an empty lookup test for it first.
  throw EConvertError(std::string(What) + ": " + V.AsString() + " is not a record id");
}

// Null and empty text count as the same value, so going from one to the other is no modification;
// SameAs decides only between two filled values.
bool SameFieldValue(const Variant& A, const Variant& B) {
  if (A.IsEmptyOrNull() || B.IsEmptyOrNull()) return A.IsEmptyOrNull() == B.IsEmptyOrNull();
  return A.SameAs(B);
}

// Takes a column's change handler off for one write and puts it back
// whatever happens.
class THandlerOff {
public:
  explicit THandlerOff(TField& Column) : FColumn(Column), FHandler(std::move(Column.OnChange)) {
    // A moved-from std::function has an unspecified state, so the handler is emptied explicitly;
    // otherwise the write might still call it.
    Column.OnChange = nullptr;
  }
  ~THandlerOff() { FColumn.OnChange = std::move(FHandler); }
  THandlerOff(const THandlerOff&) = delete;
  THandlerOff& operator=(const THandlerOff&) = delete;

private:
  TField& FColumn;
  std::function<void(TField&)> FHandler;
};

} // namespace

// Counts nested field changes.
class TFieldChangeDepth {
public:
  // The counter lives in the record set, so handlers nested through column writes share it. It
  // includes the current change: the outermost handler sees a depth of 1.
  explicit TFieldChangeDepth(TSsRecordSet& RS) : FRS(RS) { ++FRS.FFieldChangeDepth; }
  ~TFieldChangeDepth() { --FRS.FFieldChangeDepth; }
  TFieldChangeDepth(const TFieldChangeDepth&) = delete;
  TFieldChangeDepth& operator=(const TFieldChangeDepth&) = delete;
  int Depth() const { return FRS.FFieldChangeDepth; }

private:
  TSsRecordSet& FRS;
};

// --- the field-change handler ---

void TSsRecordSet::InstallFieldChange() {
  // Ties columns to fields by position: Tag holds the index into Fields, and FieldChange looks the
  // component up by it. If the order of Fields changes, the tags have to be set again.
  TkxDataSet& D = *FDataSet;
  for (size_t I = 0; I < Fields.size(); ++I) {
    const TkxField& C = *Fields[I];
    std::string Column = FieldColumnName(C.Id);
    // For a picture or file the source column alone carries the handler, so writing its whole
    // group of columns reports one change instead of one per column.
    if (IsImage(C) || IsFile(C)) Column += kSourceSuffix;
    TField* Col = D.FindField(Column);
    if (!Col) continue;
    Col->Tag = int(I);
    Col->OnChange = [this](TField& Changed) { FieldChange(Changed); };
  }
}

// Runs inside the write of a column. The steps go from the value itself to what depends on it:
// normalise, copy from the lookup record, recalculate fields, then labels, queries and the script
// event. The copies write columns too and so re-enter this handler for their targets.
void TSsRecordSet::FieldChange(TField& Column) {
  if (Column.Tag < 0 || size_t(Column.Tag) >= Fields.size()) return;
  TkxField& Control = *Fields[size_t(Column.Tag)];
  TFieldChangeDepth Level(*this);
  try {
    // With the limit of 100, the 101st nested change raises. Two boxes whose inserted values fill
    // each other would otherwise recurse without end.
    if (Level.Depth() > MaxFieldChangeDepth)
      throw EFieldChangeLoop(Format(rsloopdetectedcalc.Text(), {Control.FieldName}));
    // This comes first so that copies, expressions and scripts below see the rounded or shortened
    // value. An empty value has nothing to normalise.
    if (!Column.Value().IsEmptyOrNull()) NormaliseValue(Control, Column);
    // A duplicate keeps the values it was given: nothing is copied again from lookup records and
    // no script event runs, but calculated fields still follow.
    if (HasState(rstDuplicate)) {
      RecalcFields(Control.FieldName);
      return;
    }
    // Fields are collected for the page only outside special states such as inserting or mass
    // calculation.
    if (States == 0) ChangedFields.AddUnique(&Control);
    FillObjectFields(Control);
    FillInsertedValues(Control);
    RecalcFields(Control.FieldName);
    // In a mass calculation the calculated fields of each row are kept up to date, while labels,
    // dependent queries and the script event are left out.
    if (HasState(rstRecalculate)) return;
    // While a new record receives its defaults, each one arrives here; labels and queries are not
    // refreshed for these intermediate values.
    if (!HasState(rstInsert)) {
      RecalcLabels(Control.FieldName);
      RefreshDependentQueries(Control.FieldName);
    }
    if (FForm && !FSharedForm && FForm->OnFieldChange)
      FForm->OnFieldChange(FForm, &Control, Control.FieldName);
  } catch (const EFieldChangeLoop& E) {
    // Level is declared outside the try block, so it still counts here. Inner changes pass the
    // error on, and depth 1 turns it into a message. Other exceptions are not caught and reach
    // whoever wrote the column.
    if (Level.Depth() > 1) throw;
    AddMsg(E.what());
  }
}

// Chooses the rule by the component's class. A branch that returns leaves the column untouched;
// the others set V, which is written once at the end.
void TSsRecordSet::NormaliseValue(TkxField& Control, TField& Column) {
  const Variant& Value = Column.Value();
  Variant V;
  if (auto* N = dynamic_cast<TkxCalcEdit*>(&Control)) {
    // Beyond 15 significant digits a double no longer holds the decimals.
    double D = Value.AsDouble();
    // The allowed size shrinks as decimals are added: with a Precission of 2 the limit is 10 to
    // the 13th, so 20000000000000 becomes null, while a value exactly at the limit is still
    // rounded and kept.
    double Limit = std::pow(10.0, 15 - N->Precission);
    if ((D >= 0 && D > Limit) || (D < 0 && D < -Limit))
      V = Variant::Null();
    else
      V = RoundTo(D, N->Precission);
  } else if (dynamic_cast<TkxDateEdit*>(&Control)) {
    // The whole part of a date value is the day and the fraction is the time, so 45000.75 is
    // stored as 45000.
    V = Variant::FromDateTime(std::trunc(Value.AsDateTime()));
  } else if (auto* T = dynamic_cast<TkxTimeEdit*>(&Control)) {
    V = Variant::FromDateTime(TruncTimeToFormat(T->TimeFormat, Value.AsDateTime()));
  } else if (dynamic_cast<TkxEdit*>(&Control) || dynamic_cast<TkxMemo*>(&Control) ||
             dynamic_cast<TkxComboBox*>(&Control)) {
    // A size of zero or less means no limit. The length is measured by the UTF-8 helpers instead
    // of in bytes, so the cut does not split a character.
    int32_t Size = GetFieldSize(&Control);
    if (Size <= 0) return;
    std::string S = Value.AsString();
    if (Utf8Length(S) <= size_t(Size)) return;
    V = Utf8Copy(S, 1, size_t(Size));
  } else if (dynamic_cast<TkxCounter*>(&Control)) {
    int64_t I = Value.AsInteger();
    // Counters must fit a signed 32-bit integer; a value outside that range becomes null instead
    // of wrapping.
    if (I >= -2147483648LL && I <= 2147483647LL) return;
    V = Variant::Null();
  } else {
    return;
  }
  // Without this the corrected value would enter FieldChange again from inside itself and run all
  // the dependent steps twice.
  THandlerOff Off(Column);
  Column.SetValue(V);
}

// --- writing ---

void TSsRecordSet::WriteColumn(std::string_view Column, const Variant& Value) {
  // The write goes through the dataset's field, so a column prepared by InstallFieldChange can run
  // FieldChange, with its copies and recalculations, before this returns.
  FDataSet->FieldByName(Column).SetValue(Value);
}

void TSsRecordSet::WriteColumn(TkxField& Control, std::string_view Suffix, const Variant& Value) {
  WriteColumn(FieldColumnName(Control.Id) + std::string(Suffix), Value);
}

void TSsRecordSet::SetFieldValue(TkxField& Control, const Variant& Value) {
  if (auto* Box = dynamic_cast<TkxLookupComboBox*>(&Control)) {
    // The text goes before the id because the id column carries the change handler: whatever
    // reacts to the new id finds the matching text. A lookup that raises also leaves both columns
    // as they were.
    WriteColumn(Control, kLookupTextSuffix,
                Value.IsEmptyOrNull() ? Variant::Null() : Variant(LookupText(*Box, Value)));
    WriteColumn(Control, "", Value);
    return;
  }
  if (IsImage(Control) || IsFile(Control)) {
    if (Value.IsEmptyOrNull()) {
      if (IsImage(Control))
        ClearImage(Control);
      else
        ClearFile(Control);
      return;
    }
    // Any other value names a file on the server. A failed store is raised
    // rather than dropped, so an upload or a script learns that nothing was
    // kept.
    std::string Error = LoadFieldFromFile(Control, Value.AsString());
    if (!Error.empty()) throw Exception(Error);
    return;
  }
  WriteColumn(Control, "", Value);
}

void TSsRecordSet::ChangeFieldValue(TkxField& Control, const Variant& Value) {
  // A picture's or file's value is a file path on the server: the browser
  // never chooses it (uploads store through their own command).
  if (IsImage(Control) || IsFile(Control))
    throw EInvalidOperation("Field " + Control.FieldName +
                            ": pictures and files are not changed by a field change");
  // Cleared before the write, so that the lists afterwards hold what this one change caused. A
  // refused picture or file leaves the earlier lists alone.
  ClearChanges();
  SetFieldValue(Control, Value);
}

std::string TSsRecordSet::LookupText(const TkxLookupComboBox& Box, const Variant& Id) {
  return GetLookupText(*FSession, Box, IdOf(Id, Box.FieldName), true);
}

void TSsRecordSet::ClearLookupField(TkxLookupComboBox& Control) {
  // Text first, as in SetFieldValue: the id write is the one that triggers FieldChange.
  WriteColumn(Control, kLookupTextSuffix, Variant::Null());
  WriteColumn(Control, "", Variant::Null());
}

void TSsRecordSet::ClearImage(TkxField& Control) {
  for (const char* Suffix : {"", kThumbSuffix, kSourceSuffix, kDestSuffix})
    WriteColumn(Control, Suffix, Variant::Null());
  // The counter marks that the content changed; IsFieldModified compares it instead of the
  // content. Clearing a picture whose counter is 4 leaves 5.
  TField& Counter = FDataSet->FieldByName(FieldColumnName(Control.Id) + kCounterSuffix);
  Counter.SetValue(Variant(Counter.AsInteger() + 1));
  DropCachedPictures(Control);
}

void TSsRecordSet::DropCachedPictures(const TkxField& Control) {
  if (!FForm) return;
  std::string Dir = FSession->GetCachePath(false);
  if (Dir.empty()) return;
  // The name is made of form, record and field id: form 12, record 7, field 30 gives 12-7-30.png
  // and, with the added t, 12-7-30t.png. Code that writes these files must use the same pattern.
  std::string Stem = Dir + std::to_string(FForm->Id) + "-" + std::to_string(GetRecId()) + "-" +
                     std::to_string(Control.Id);
  for (const std::string& Path : {Stem + ".png", Stem + "t.png"}) {
    std::error_code Ec;
    // The error code overload does not throw when removal fails, so a cache problem does not stop
    // the field from being cleared. The remembered file state is dropped either way.
    std::filesystem::remove(Path, Ec);
    ForgetStat(Path);
  }
}

void TSsRecordSet::ClearFile(TkxField& Control) {
  for (const char* Suffix : {"", kDescSuffix, kSourceSuffix, kDestSuffix})
    WriteColumn(Control, Suffix, Variant::Null());
  TField& Counter = FDataSet->FieldByName(FieldColumnName(Control.Id) + kCounterSuffix);
  Counter.SetValue(Variant(Counter.AsInteger() + 1));
}

bool TSsRecordSet::IsFieldModified(const TkxField& Control) {
  std::string Column = FieldColumnName(Control.Id);
  // Pictures and files are judged by their counter, which ClearImage, ClearFile and
  // FillInsertedValues raise. A lookup box is judged by its id, not by its stored text.
  if (IsImage(Control) || IsFile(Control)) Column += kCounterSuffix;
  TField& F = FDataSet->FieldByName(Column);
  return !SameFieldValue(F.Value(), F.OldValue());
}

// --- reading ---

TField* TSsRecordSet::GetField(TkxField& Control) {
  return &FDataSet->FieldByName(FieldColumnName(Control.Id));
}

Variant TSsRecordSet::GetOldValue(TkxField& Control) {
  return FDataSet->FieldByName(FieldColumnName(Control.Id)).OldValue();
}

std::string TSsRecordSet::GetLookupFieldText(const TkxLookupComboBox& Control) {
  return FDataSet->FieldByName(FieldColumnName(Control.Id) + kLookupTextSuffix).AsString();
}

// Follows the path one box at a time: each round takes the id from the current dataset, opens the
// looked-up record with just the next field's column, and goes on from there. An unknown name
// raises; an empty box on the way gives null.
Variant TSsRecordSet::GetFieldValue(std::string_view Path) {
  if (Path.empty()) throw Exception(rsfieldnameempty.Text());
  const std::vector<std::string> Items = SplitFieldPath(Path);
  auto NotFound = [&]() -> Exception { return Exception(Format(rsfieldnotfound.Text(), {Path})); };
  if (!FForm) throw NotFound();
  const TFormManager& Forms = FSession->GetFormMan();
  TDataSet* Data = FDataSet.get();
  std::unique_ptr<TkxDataSet> Hop; // freed on every way out
  const TkxField* C = FForm->FindByFieldName(Items[0]);
  for (size_t I = 0;; ++I) {
    if (!C) throw NotFound();
    auto* Box = dynamic_cast<const TkxLookupComboBox*>(C);
    // The walk ends at the last item or at the first component that is not a lookup box.
    if (!Box || I + 1 >= Items.size()) return Data->FieldByName(GetComponentColumnName(*C)).Value();
    Variant Id = Data->FieldByName(FieldColumnName(Box->Id)).Value();
    if (Id.IsEmptyOrNull()) return Variant::Null();
    const TkxForm* Source = Forms.FindForm(Box->SourceTId);
    // When the looked-up form no longer exists, the bare id is the best answer left.
    if (!Source) return Id;
    const TkxField* Next = Source->FindByFieldName(Items[I + 1]);
    if (!Next) throw NotFound();
    // The text the box shows is stored with the record: it answers even
    // when the looked-up record is gone.
    if (Items.size() == 2 && Next->Id == Box->SourceFId)
      return Data->FieldByName(FieldColumnName(Box->Id) + kLookupTextSuffix).Value();
    // The record id is the value the box already holds, so no query is needed.
    if (dynamic_cast<const TkxRecordId*>(Next)) return Id;
    std::string From = FormTableName(Source->Id);
    // A tree's path select stands in for its table (none when its parent
    // box shows no field: then the table itself).
    if (std::string Tree = SqlObjectPath(*FSession, Source->Id, true); !Tree.empty())
      From = "(" + Tree + ")";
    std::unique_ptr<TkxDataSet> Q =
        FSession->DBase().OpenDataSet("select " + GetComponentColumnName(*Next) + " from " + From +
                                      " where id=" + std::to_string(IdOf(Id, Box->FieldName)));
    // Replacing Hop frees the dataset Data may still point to, so the next query is opened first
    // and Data is moved over immediately afterwards.
    Hop = std::move(Q);
    Data = Hop.get();
    C = Next;
  }
}

// --- copies from a chosen lookup record ---

std::unique_ptr<TSsRecordSet>
TSsRecordSet::ReadRecord(const TkxForm& SourceForm, const std::vector<const TkxField*>& Components,
                         int64_t RecId) {
  // The temporary record set has no parent and belongs to the caller. Its dataset goes with it, so
  // it must outlive any reference taken from Data().
  auto R = std::make_unique<TSsRecordSet>(*FSession, nullptr);
  R->InitTemporary(SourceForm);
  R->OpenForFields(Components, RecId);
  return R;
}

// Refreshes the object fields that mirror a chosen lookup record. Pairs says what goes where; Read
// lists the source fields to load and may hold one more, the parent box of a tree.
void TSsRecordSet::FillObjectFields(TkxField& Control) {
  auto* Box = dynamic_cast<TkxLookupComboBox*>(&Control);
  if (!Box) return;
  const TkxForm* Source = FSession->GetFormMan().FindForm(Box->SourceTId);
  if (!Source) return;

  struct TPair {
    TkxObjectField* Target;
    const TkxField* Source;
  };
  std::vector<TPair> Pairs;
  std::vector<const TkxField*> Read;
  for (TkxField* F : Fields) {
    auto* O = dynamic_cast<TkxObjectField*>(F);
    if (!O || O->ObjId != Box->Id) continue;
    // An object field whose source field is gone from the form is skipped and keeps its value.
    if (const TkxField* S = Source->FindById(O->FieldId)) {
      Pairs.push_back({O, S});
      Read.push_back(S);
    }
  }
  // In a tree, the parent's display text goes before the record's own.
  const TkxField* PathComponent = nullptr;
  const TkxLookupComboBox* ParentBox = nullptr;
  if (Source->ParentField > 0) {
    ParentBox = dynamic_cast<const TkxLookupComboBox*>(Source->FindById(Source->ParentField));
    const TkxField* Shown = ParentBox ? Source->FindById(ParentBox->SourceFId) : nullptr;
    auto Listed = [&](const TkxField* X) {
      return X && std::find(Read.begin(), Read.end(), X) != Read.end();
    };
    // The path matters only if the field the parent box shows is itself copied. The parent box is
    // then read as well, because its stored text becomes the prefix.
    if (ParentBox && Listed(Shown)) {
      if (!Listed(ParentBox)) Read.push_back(ParentBox);
      PathComponent = Shown;
    }
  }
  if (Pairs.empty()) return;

  Variant Id = FDataSet->FieldByName(FieldColumnName(Box->Id)).Value();
  // An emptied box empties its mirrors too; where the source is itself a lookup, the target's
  // companion id column is cleared if the dataset has one.
  if (Id.IsEmptyOrNull()) {
    for (const TPair& P : Pairs) {
      WriteColumn(*P.Target, "", Variant::Null());
      if (dynamic_cast<const TkxLookupComboBox*>(P.Source))
        if (TField* F = FDataSet->FindField(FieldColumnName(P.Target->Id) + "id"))
          F->SetValue(Variant::Null());
    }
    return;
  }
  std::unique_ptr<TSsRecordSet> R = ReadRecord(*Source, Read, IdOf(Id, Box->FieldName));
  TkxDataSet& RD = R->Data();
  // If the chosen record cannot be found, the targets keep their present values.
  if (RD.IsEmpty()) return;
  for (const TPair& P : Pairs) {
    auto* SBox = dynamic_cast<const TkxLookupComboBox*>(P.Source);
    if (!SBox) {
      Variant V = RD.FieldByName(GetComponentColumnName(*P.Source)).Value();
      if (P.Source == PathComponent) {
        std::string Path =
            RD.FieldByName(FieldColumnName(ParentBox->Id) + kLookupTextSuffix).AsString();
        // With the parent text Tools and the value Hammer the target gets Tools\Hammer; a record
        // without a parent text gets plain Hammer.
        if (!Path.empty()) Path += "\\";
        V = Path + V.AsString();
      }
      WriteColumn(*P.Target, "", V);
      continue;
    }
    if (SBox->SourceTId <= 0 || SBox->SourceFId <= 0) continue;
    // The id goes first, so it is in place when writing the shown text triggers FieldChange for
    // the target.
    if (TField* F = FDataSet->FindField(FieldColumnName(P.Target->Id) + "id"))
      F->SetValue(RD.FieldByName(FieldColumnName(SBox->Id)).Value());
    WriteColumn(*P.Target, "",
                RD.FieldByName(FieldColumnName(SBox->Id) + kLookupTextSuffix).Value());
  }
}

// Copies values into ordinary fields of this form, as configured on the box. A target may be a
// lookup box with inserted values of its own, so one choice can set off a chain; the depth count
// in FieldChange ends a circular one.
void TSsRecordSet::FillInsertedValues(TkxField& Control) {
  auto* Box = dynamic_cast<TkxLookupComboBox*>(&Control);
  if (!Box || !FForm) return;
  const TkxForm* Source = FSession->GetFormMan().FindForm(Box->SourceTId);
  if (!Source) return;
  struct TPair {
    const TkxField* Source;
    TkxField* Target;
  };
  std::vector<TPair> Pairs;
  std::vector<const TkxField*> Read;
  for (int I = 0; I < Box->InsertedValues.Count(); ++I) {
    const TInsertValueData& V = *Box->InsertedValues.Items(I);
    const TkxField* S = Source->FindById(V.SrcField);
    TkxField* D = FForm->FindById(V.DestField);
    // A pair counts only while both its fields still exist.
    if (!S || !D) continue;
    Pairs.push_back({S, D});
    Read.push_back(S);
  }
  if (Pairs.empty()) return;

  Variant Id = FDataSet->FieldByName(FieldColumnName(Box->Id)).Value();
  if (Id.IsEmptyOrNull()) {
    // SetFieldValue clears each target by its class: a box loses its text as well, and a picture
    // or file has its group of columns emptied and its counter raised.
    for (const TPair& P : Pairs)
      SetFieldValue(*P.Target, Variant::Null());
    return;
  }
  std::unique_ptr<TSsRecordSet> R = ReadRecord(*Source, Read, IdOf(Id, Box->FieldName));
  TkxDataSet& RD = R->Data();
  if (RD.IsEmpty()) return;
  for (const TPair& P : Pairs) {
    const std::string S = FieldColumnName(P.Source->Id);
    TkxField& D = *P.Target;
    auto Copy = [&](const char* Suffix) {
      WriteColumn(D, Suffix, RD.FieldByName(S + Suffix).Value());
    };
    auto BumpCounter = [&] {
      TField& C = FDataSet->FieldByName(FieldColumnName(D.Id) + kCounterSuffix);
      C.SetValue(Variant(C.AsInteger() + 1));
    };
    auto* DBox = dynamic_cast<TkxLookupComboBox*>(&D);
    // Between two boxes the stored text is copied along, without a new lookup. A target that is no
    // box receives just the id.
    if (dynamic_cast<const TkxLookupComboBox*>(P.Source)) {
      if (DBox) Copy(kLookupTextSuffix);
      Copy("");
    } else if (DBox) {
      // A plain source value is taken as a record id and its text is looked up. A value that is no
      // id raises before either column is written.
      Variant V = RD.FieldByName(S).Value();
      WriteColumn(D, kLookupTextSuffix,
                  V.IsEmptyOrNull() ? Variant::Null() : Variant(LookupText(*DBox, V)));
      Copy("");
    } else if (IsFile(D)) {
      // The source column comes last because it carries the change handler: by then the other
      // copied columns are in place.
      for (const char* Suffix : {"", kDescSuffix, kDestSuffix, kSourceSuffix})
        Copy(Suffix);
      BumpCounter();
    } else if (IsImage(D)) {
      // Same order as for files, with the thumbnail in place of the description. The target's own
      // counter is raised rather than copied, so the field shows as modified.
      for (const char* Suffix : {"", kThumbSuffix, kDestSuffix, kSourceSuffix})
        Copy(Suffix);
      BumpCounter();
    } else {
      Copy("");
    }
  }
}

} // namespace kx
