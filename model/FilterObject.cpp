/*
 * Keeps a form's filter as an owned list of conditions and parses its saved text. Conditions are
 * created in the parameterless AddField, which the copy constructor, the named AddField and Load
 * all go through, so each one points to the form of its filter. Field names are turned into ids
 * through that form, and a condition stores just the id. Pointers handed out stay valid while the
 * list grows, but end with DeleteField, Clear or a new Load.
 */
#include "model/FilterObject.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "model/KxForm.h"
#include "model/ModelMessages.h"

#include <algorithm>

namespace kx {

namespace {

// The blanks belong to the separator: "5 .. 7" has start 5 and end 7, while "5..7" is a single
// value.
constexpr std::string_view RangeSep = " .. ";
constexpr std::string_view FilterPrefix = "FILTER:";
constexpr size_t MaxEndValueChars = 255;

} // namespace

TFilterField::TFilterField(const TkxForm& AForm) : FForm(&AForm) {
  Values.SetDelimiter(';');
  Values.SetQuoteChar('\0');
  Values.SetStrictDelimiter(true);
}

TFilterObject::TFilterObject(const TFilterObject& Source, const TkxForm& AForm)
    : HostObject(Source), FForm(&AForm) {
  for (const auto& S : Source.FItems) {
    // Going through AddField binds the copy to AForm instead of Source's form; the ids are carried
    // over, so they must mean the same fields there.
    TFilterField* F = AddField();
    F->FieldId = S->FieldId;
    F->IsNot = S->IsNot;
    F->IsNull = S->IsNull;
    F->Values = S->Values;
  }
}

std::string TFilterField::FieldName() const {
  const TkxField* F = FForm->FindById(FieldId);
  return F ? F->FieldName : std::string();
}

std::string TFilterField::Value(int Index) const {
  const std::string& V = Values.Strings(Index);
  size_t P = V.find(RangeSep);
  return P == std::string::npos ? std::string() : V.substr(0, P);
}

std::string TFilterField::EndValue(int Index) const {
  const std::string& V = Values.Strings(Index);
  size_t P = V.find(RangeSep);
  if (P == std::string::npos) return V;
  return Utf8Copy(std::string_view(V).substr(P + RangeSep.size()), 1, MaxEndValueChars);
}

TFilterField* TFilterObject::Fields(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index (" + IntToStr(Index) + ") out of bounds");
  return FItems[size_t(Index)].get();
}

TFilterField* TFilterObject::AddField() {
  return FItems.emplace_back(std::make_unique<TFilterField>(*FForm)).get();
}

namespace {

const TkxField& FieldOf(const TkxForm& Form, std::string_view FieldName) {
  const TkxField* F = Form.FindByFieldName(FieldName);
  if (!F) throw Exception(Format(rsfieldnotfound.Text(), {FieldName}));
  return *F;
}

} // namespace

TFilterField* TFilterObject::AddField(std::string_view FieldName) {
  // Looked up first, so an unknown name raises before the list has changed.
  const TkxField& F = FieldOf(*FForm, FieldName);
  TFilterField* Result = AddField();
  Result->FieldId = F.Id;
  return Result;
}

TFilterField* TFilterObject::FindField(std::string_view FieldName) const {
  const TkxField& F = FieldOf(*FForm, FieldName);
  for (auto& Item : FItems)
    if (Item->FieldId == F.Id) return Item.get();
  return nullptr;
}

void TFilterObject::DeleteField(const TFilterField* F) {
  // Compares addresses without dereferencing F, so null matches nothing.
  auto It = std::find_if(FItems.begin(), FItems.end(), [F](auto& P) { return P.get() == F; });
  if (It != FItems.end()) FItems.erase(It);
}

void TFilterObject::Load(std::string_view Text) {
  Clear();
  if (!Text.starts_with(FilterPrefix)) return;
  TStringList Conditions;
  SplitString(Text.substr(FilterPrefix.size()), " ~~ ", Conditions);
  for (auto& Condition : Conditions) {
    TStringList Parts;
    SplitString(Condition.Str, "|", Parts);
    // For example "12|1|0|5 .. 7;9" gives FieldId 12, IsNot true, IsNull false and the values "5
    // .. 7" and "9".
    TFilterField* F = AddField();
    F->FieldId = StrToInt(Parts.Strings(0));
    F->IsNot = Parts.Strings(1) == "1";
    F->IsNull = Parts.Strings(2) == "1";
    SplitString(Parts.Strings(3), ";", F->Values);
  }
}

} // namespace kx
