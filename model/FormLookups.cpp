/*
 * Resolves design ids and field names to components, column names, display text and type names,
 * and checks typed filter values. Steps between forms follow one pattern: a lookup box names its
 * source form by SourceTId, the form manager finds that form, and an id or field name is looked up
 * there. A link that cannot be followed ends the search with null, an empty text or a shortened
 * chain. The forms are only read; what gets written is the caller's report field chain or typed
 * value.
 */
#include "model/FormLookups.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/Messages.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "model/ComponentCast.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/KxShapes.h"
#include "model/RecordSetPort.h"

namespace kx {

KX_RESOURCESTRING(rstext, "Text");
KX_RESOURCESTRING(rsboolean, "Boolean");
KX_RESOURCESTRING(rsdate, "Date");
KX_RESOURCESTRING(rstime, "Time");
KX_RESOURCESTRING(rsnumber, "Number");
KX_RESOURCESTRING(rsunknown, "Unknown");

namespace {

template <class T>
const T* As(const TkxComponent* C) {
  return ComponentCast<const T>(C);
}

// A component id is looked up within one form, so both ids are needed; null when either is
// unknown.
const TkxComponent* FindInForm(const TFormManager& Forms, int32_t FormId, int32_t CompId) {
  const TkxForm* F = Forms.FindForm(FormId);
  return F ? F->FindById(CompId) : nullptr;
}

} // namespace

std::string TableStr(int64_t Id) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return "t" + IntToStr(Id);
  KX_GCC12_NO_FALSE_RESTRICT_END
}

std::string FieldStr(int64_t Id) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return "f" + IntToStr(Id);
  KX_GCC12_NO_FALSE_RESTRICT_END
}

std::string GetComponentColumnName(const TkxComponent& C) {
  const auto* F = As<TkxField>(&C);
  // A component that is no field gets f0. Field 12 gives f12, or f12d for a file and f12src for an
  // image.
  std::string Column = FieldStr(F ? F->Id : 0);
  if (As<TkxFile>(&C)) return Column + "d";
  if (As<TkxDBImage>(&C)) return Column + "src";
  return Column;
}

Variant GetComponentFieldValue(IDataSetPort& DataSet, const TkxComponent& Component) {
  return DataSet.FieldValue(GetComponentColumnName(Component));
}

const TkxForm* FormOf(const TkxComponent& C) {
  if (auto* F = As<TkxForm>(&C)) return F;
  // Looks at the direct owner only, not at the Parent chain; null when that owner is no form.
  return As<TkxForm>(C.Owner());
}

const TkxComponent* GetObjectFieldComponent(const TFormManager& Forms, const TkxObjectField& F) {
  const TkxForm* Own = FormOf(F);
  if (!Own) return nullptr;
  const auto* Box = As<TkxLookupComboBox>(Own->FindById(F.ObjId));
  if (!Box) return nullptr;
  return FindInForm(Forms, Box->SourceTId, F.FieldId);
}

const TkxComponent* GetSourceComponent(const TFormManager& Forms, const TkxObjectField& F,
                                       bool Follow) {
  const TkxComponent* C = GetObjectFieldComponent(Forms, F);
  if (!Follow) return C;
  const auto* Box = As<TkxLookupComboBox>(C);
  // The box itself is the answer when its source form is not found; when the form is there but
  // lacks SourceFId, the result is null.
  if (!Box || !Forms.FindForm(Box->SourceTId)) return C;
  return FindInForm(Forms, Box->SourceTId, Box->SourceFId);
}

const TkxComponent* GetLookupSourceComponent(const TFormManager& Forms,
                                             const TkxLookupComboBox& Box) {
  if (Box.SourceTId == 0 || Box.SourceFId == 0) return nullptr;
  return FindInForm(Forms, Box.SourceTId, Box.SourceFId);
}

bool IsTreeSource(const TFormManager& Forms, const TkxLookupComboBox& Box) {
  const TkxForm* F = Forms.FindForm(Box.SourceTId);
  return F && F->ParentField > 0;
}

bool IsNumericComponent(const TFormManager& Forms, const TkxComponent* C) {
  // Object fields showing object fields are followed a bounded number of
  // steps: designs chain a few, and a chain that comes back to where it began
  // would never end.
  constexpr int MaxObjectSteps = 64;
  for (int Steps = 0; C && Steps <= MaxObjectSteps; ++Steps) {
    auto* O = As<TkxObjectField>(C);
    if (!O) break;
    C = GetObjectFieldComponent(Forms, *O);
  }
  // Still an object field after the last step means the chain was too long or circular, and counts
  // as not numeric.
  if (!C || As<TkxObjectField>(C)) return false;
  return As<TkxCalcEdit>(C) || As<TkxCounter>(C) || As<TkxRecordId>(C) ||
         As<TkxLookupComboBox>(C) || As<TkxCheckBox>(C);
}

int32_t GetComponentFieldType(const TFormManager& Forms, const TkxComponent* C) {
  // Follows one step only, unlike IsNumericComponent: an object field that shows another object
  // field gives flNone.
  if (auto* O = As<TkxObjectField>(C)) C = GetObjectFieldComponent(Forms, *O);
  if (!C) return flNone;
  if (As<TkxEdit>(C) || As<TkxComboBox>(C) || As<TkxMemo>(C)) return flText;
  if (As<TkxCalcEdit>(C)) return flNumber;
  if (As<TkxDateEdit>(C)) return flDate;
  if (As<TkxCheckBox>(C)) return flBool;
  if (As<TkxLookupComboBox>(C)) return flObject;
  if (As<TkxTimeEdit>(C)) return flTime;
  if (As<TkxCounter>(C)) return flCounter;
  if (As<TkxRecordId>(C)) return flRecId;
  return flNone;
}

const TkxComponent* FindComponentByFieldPath(const TFormManager& Forms, const TkxForm& Form,
                                             std::string_view Path) {
  TStringList Names;
  SplitString(Path, "|", Names);
  const TkxForm* F = &Form;
  for (int I = 0; I < Names.Count(); ++I) {
    // "Customer|City" finds Customer on Form, moves to the source form of that lookup box and
    // finds City there.
    const TkxField* C = F->FindByFieldName(Names[I]);
    if (!C) return nullptr;
    if (I == Names.Count() - 1) return C;
    if (auto* Box = As<TkxLookupComboBox>(C)) {
      F = Forms.FindForm(Box->SourceTId);
      if (!F) return nullptr;
    }
  }
  return nullptr;
}

void FillRpFieldByPath(const TFormManager& Forms, const TkxComponent& Component,
                       std::string_view Path, TRpField& RpField) {
  TStringList Names;
  SplitString(Path, "|", Names);
  const TkxComponent* C = &Component;
  TRpField* Rec = &RpField;
  for (int I = 0;; ++I) {
    const TkxForm* Own = FormOf(*C);
    const auto* Field = As<TkxField>(C);
    Rec->TId = Own ? Own->Id : 0;
    Rec->FId = Field ? Field->Id : 0;
    Rec->Tp = ComponentToRpFieldType(C);
    // Only an object step can have a successor, so the walk ends at any other type or at the last
    // name. Names[0] is never looked up, since Component stands for it.
    if (Rec->Tp != flObject || I + 1 >= Names.Count()) return;
    TRpField* Next = Rec->AddSubField();
    const auto* Box = As<TkxLookupComboBox>(C);
    const TkxForm* Source = Box ? Forms.FindForm(Box->SourceTId) : nullptr;
    const TkxComponent* NextC = Source ? Source->FindByFieldName(Names[I + 1]) : nullptr;
    if (!NextC) {
      Rec->SubField.reset(); // the chain ends at the object step
      return;
    }
    Rec = Next;
    C = NextC;
  }
}

const TkxComponent* GetRpFieldComponent(const TFormManager& Forms, const TReportData& Report,
                                        int32_t FieldId) {
  if (Report.Sources.Count() == 0) return nullptr;
  // The first source defines the column ids; the other sources are matched by position. If id 7 is
  // third in source 0 but marked Zero there, the third field of source 1 is used, provided it
  // exists and is not Zero.
  const TRpFieldList& First = Report.Sources.GetSource(0)->Fields;
  int Pos = -1;
  for (int I = 0; I < First.Count() && Pos < 0; ++I)
    if (First.GetField(I)->Id == FieldId) Pos = I;
  if (Pos < 0) return nullptr;
  for (int S = 0; S < Report.Sources.Count(); ++S) {
    const TRpFieldList& Fields = Report.Sources.GetSource(S)->Fields;
    if (Pos >= Fields.Count() || Fields.GetField(Pos)->Zero) continue;
    const TRpField* Top = GetTopField(Fields.GetField(Pos));
    return FindInForm(Forms, Top->TId, Top->FId);
  }
  return nullptr;
}

std::string GetLookupText(const TFormManager& Forms, const TkxLookupComboBox& Box, int64_t RecordId,
                          bool KeepPath, const TLookupValueReader& Read) {
  if (RecordId == 0 || Box.SourceTId == 0 || Box.SourceFId == 0) return "";
  if (!Forms.FindForm(Box.SourceTId)) return "";
  std::string Value = Read ? Read(Box, RecordId) : std::string();
  if (KeepPath || !IsTreeSource(Forms, Box)) return Value;
  size_t Last = Value.rfind('\\');
  if (Last == std::string::npos) return Value;
  // For "A\B\C" two backslashes are counted, giving four blanks and then C. A top-level value has
  // none and was returned unchanged above.
  size_t Levels = 0;
  for (size_t I = 0; I <= Last; ++I)
    if (Value[I] == '\\') ++Levels;
  return std::string(2 * Levels, ' ') + Value.substr(Last + 1);
}

std::string VarTypeToStr(const Variant& V) {
  if (V.IsString()) return rstext;
  if (V.IsBoolean()) return rsboolean;
  // A TDateTime carries date and time in one number, so both names are given.
  if (V.IsDate()) return rsdate.Text() + "/" + rstime.Text();
  if (V.IsInteger() || V.IsDouble() || V.IsCurrency()) return rsnumber;
  return "";
}

// Names the kind of value stored, so a check box and a lookup box are Number here, where
// GetComponentFieldType tells them apart as flBool and flObject.
std::string ComponentTypeToStr(const TkxComponent* C) {
  if (As<TkxEdit>(C) || As<TkxMemo>(C) || As<TkxFile>(C) || As<TkxComboBox>(C) || As<TkxDBImage>(C))
    return rstext;
  if (As<TkxCalcEdit>(C) || As<TkxCheckBox>(C) || As<TkxCounter>(C) || As<TkxLookupComboBox>(C) ||
      As<TkxRecordId>(C))
    return rsnumber;
  if (As<TkxDateEdit>(C)) return rsdate;
  if (As<TkxTimeEdit>(C)) return rstime;
  return rsunknown;
}

bool IsInvalidValueError(const std::exception& E) {
  if (!ComponentCast<const EDatabaseError>(&E)) return false;
  // Depends on the exact English wording of the dataset's message; a reworded or translated one
  // would not be recognised.
  return std::string_view(E.what()).starts_with("Invalid value for field ");
}

bool CheckFieldValue(const TkxComponent* C, std::string& Value) {
  if (As<TkxLookupComboBox>(C) || As<TkxCounter>(C) || As<TkxRecordId>(C)) {
    int32_t I = 0;
    return TryStrToInt(Value, I);
  }
  if (As<TkxCheckBox>(C)) return Value == "0" || Value == "1";
  if (As<TkxCalcEdit>(C)) {
    // A copy, so the default settings keep their own separator. Numbers are read and written with
    // a decimal point, and 1.50 comes back as 1.5.
    TFormatSettings FS = *DefaultFormatSettings();
    FS.DecimalSeparator = '.';
    double D = 0;
    if (!TryStrToFloat(Value, D, FS)) return false;
    Value = FloatToStr(D, FS);
    return true;
  }
  if (As<TkxDateEdit>(C)) {
    TDateTime D = 0;
    // Value is replaced only after a successful parse, so a refused text stays as typed.
    if (!TryStrToDate(Value, D)) return false;
    Value = DateToStr(D);
    return true;
  }
  if (As<TkxTimeEdit>(C)) {
    TDateTime D = 0;
    if (!TryStrToTime(Value, D)) return false;
    Value = TimeToStr(D);
    return true;
  }
  return true;
}

} // namespace kx
