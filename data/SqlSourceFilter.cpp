#include "data/SqlSourceFilter.h"

#include "base/CompilerQuirks.h"
#include "base/FormatSettings.h"
#include "base/SqlLiterals.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "data/DBObjectNames.h"
#include "data/Session.h"
#include "data/SqlLookups.h"
#include "expr/ExprParser.h"
#include "expr/ExprPorts.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <cmath>

namespace kx {

namespace {

template <class T>
const T* As(const TkxComponent* C) {
  return dynamic_cast<const T*>(C);
}

// Numbers of a filter value are read with "." (FilterValueText writes them
// so), whatever the process-wide decimal separator is.
bool TryReadNumber(const std::string& Text, double& D) {
  TFormatSettings FS = *DefaultFormatSettings();
  FS.DecimalSeparator = '.';
  return TryStrToFloat(Text, D, FS);
}

// The relative tolerance of number comparisons: doubles that print alike
// may differ in their last bits.
std::string Tolerance(double D) {
  return SqlNumberLiteral(std::fabs(D)) + "*2e-12";
}

} // namespace

TSQLSourceFilterParser::TSQLSourceFilterParser(TSession& ASession)
    : Session(&ASession), FForms(ASession.GetFormMan()),
      FTreeBranchIds([S = &ASession](int32_t FormId, const std::string& RecordId) {
        return GetTreeBranchIds(*S, FormId, RecordId);
      }) {}

TSQLSourceFilterParser::TSQLSourceFilterParser(const TFormManager& AForms,
                                               TTreeBranchReader ATreeBranchIds)
    : FForms(AForms), FTreeBranchIds(std::move(ATreeBranchIds)) {}

std::string TSQLSourceFilterParser::JoinStep(const std::string& Key, const TkxLookupComboBox& First,
                                             const TkxLookupComboBox& Through,
                                             const std::string& From) {
  if (!Aliases->Contains(Key)) {
    Aliases->Add(Key);
    const std::string Alias = AliasStr(*Aliases, Key);
    Joins += JoinStr(FForms, First, Through) + JoinSource(FForms, Through.SourceTId) + " " + Alias +
             " on " + From + "." + FieldColumnName(Through.Id) + "=" + Alias + ".id";
  }
  return AliasStr(*Aliases, Key);
}

std::string TSQLSourceFilterParser::GetFieldName(const std::string& AName) {
  std::string Name = AName;
  const TkxForm* F = Form;
  if (!Name.empty() && Name[0] == '!') {
    F = ParentForm;
    Name.erase(0, 1);
  }
  if (Name.empty() || !F) return "";

  TStringList Steps;
  SplitString(Name, "|", Steps);
  std::string Key = FormTableName(F->Id); // the path from the base table
  std::string TableRef = Key;             // the table or alias the current step reads
  const TkxLookupComboBox* First = nullptr;
  const TkxField* C = nullptr;
  // Moves through lookup box Box into its source form, joined once.
  auto Through = [&](const TkxLookupComboBox& Box) -> bool {
    const TkxForm* Source = FForms.FindForm(Box.SourceTId);
    if (!Source) return false;
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    Key += "_" + FieldColumnName(Box.Id) + "_" + FormTableName(Source->Id);
    KX_GCC12_NO_FALSE_RESTRICT_END
    if (!First) First = &Box;
    TableRef = JoinStep(Key, *First, Box, TableRef);
    F = Source;
    return true;
  };
  for (int I = 0; I < Steps.Count(); ++I) {
    C = F->FindByFieldName(Steps[I]);
    if (!C) return "";
    if (I == Steps.Count() - 1) break;
    const auto* Box = As<TkxLookupComboBox>(C);
    if (!Box || !Through(*Box)) return "";
  }
  if (const auto* Object = As<TkxObjectField>(C)) {
    // An object field has no column of its own: it stands for the field it
    // shows, reached through its lookup box like one more step of a path.
    const auto* Box = As<TkxLookupComboBox>(F->FindById(Object->ObjId));
    if (!Box || !Through(*Box)) return "";
    C = F->FindById(Object->FieldId);
    if (!C) return "";
  }

  std::string Column = FieldColumnName(C->Id);
  if (As<TkxFile>(C))
    Column += kDescSuffix;
  else if (As<TkxDBImage>(C))
    Column += kSourceSuffix;
  else if (As<TkxRecordId>(C))
    Column = "id";
  Component = C;
  LastFieldSQL = TableRef + "." + Column;
  return LastFieldSQL;
}

bool TSQLSourceFilterParser::CheckOp(const std::string& AOp) {
  Op = AOp;
  if (As<TkxLookupComboBox>(Component))
    return Op == "=" || Op == "<>" || Op == "in" || Op == "notin";
  return TSQLFilterParser::CheckOp(Op);
}

bool TSQLSourceFilterParser::CheckValue(std::string& Value) {
  const TkxField* C = Component;
  if (As<TkxLookupComboBox>(C) || As<TkxCounter>(C) || As<TkxRecordId>(C)) {
    // The field check reads Pascal integers ("$1F", "+5", blanks around),
    // which are no SQL: the parsed integer is written.
    int32_t I = 0;
    if (!TryStrToInt(Value, I)) return false;
    Value = SqlIntegerLiteral(I);
    return true;
  }
  if (As<TkxCheckBox>(C)) {
    std::string Checked = Value;
    if (!CheckFieldValue(C, Checked)) return false;
    Value = SqlIntegerLiteral(Checked == "1" ? 1 : 0);
    return true;
  }
  if (As<TkxCalcEdit>(C)) {
    if (!TryReadNumber(Value, FNumber)) return false;
    Value = SqlNumberLiteral(FNumber);
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    if (Op == ">=")
      Value += "-" + Tolerance(FNumber);
    else if (Op == "<=")
      Value += "+" + Tolerance(FNumber);
    KX_GCC12_NO_FALSE_RESTRICT_END
    return true;
  }
  if (As<TkxDateEdit>(C)) {
    TDateTime D = 0;
    if (!TryStrToDate(Value, D)) return false;
    Value = SqlDateLiteral(D);
    return true;
  }
  if (const auto* Time = As<TkxTimeEdit>(C)) {
    if (!TryStrToTime(Value, FTime)) return false;
    if (Op == ">=")
      Value = SqlTextLiteral(TimeBeginBound(Time->TimeFormat, FTime));
    else if (Op == "<=")
      Value = SqlTextLiteral(TimeEndBound(Time->TimeFormat, FTime));
    else if (Op != "=" && Op != "<>" && Op != "in" && Op != "notin")
      Value = SqlTimeLiteral(FTime);
    return true;
  }
  // Texts, and every class without a number or date form, are quoted.
  Value = SqlTextLiteral(Value);
  return true;
}

std::string TSQLSourceFilterParser::ComparisonOp() const {
  if (Op == "in") return "=";
  if (Op == "notin") return "<>";
  return Op;
}

std::string TSQLSourceFilterParser::GetValueSQL(const std::string& Value) {
  const std::string O = ComparisonOp();
  const std::string& FS = LastFieldSQL;
  if (const auto* Box = As<TkxLookupComboBox>(Component)) {
    if (!IsTreeSource(FForms, *Box)) return "";
    // Value is the integer CheckValue wrote.
    std::string B = FTreeBranchIds(Box->SourceTId, Value);
    if (B.empty()) return "";
    std::string Test = SqlTextLiteral(B) + " containing '\\' || " + FS + " || '\\'";
    return O == "<>" ? "not (" + Test + ")" : Test;
  }
  if (As<TkxCalcEdit>(Component)) {
    const std::string N = SqlNumberLiteral(FNumber);
    const std::string T = Tolerance(FNumber);
    if (O == "=") return FS + ">=" + N + "-" + T + " and " + FS + "<=" + N + "+" + T;
    if (O == "<>") return "(" + FS + "<" + N + "-" + T + " or " + FS + ">" + N + "+" + T + ")";
    return "";
  }
  if (const auto* Time = As<TkxTimeEdit>(Component)) {
    const std::string B1 = SqlTextLiteral(TimeBeginBound(Time->TimeFormat, FTime));
    const std::string B2 = SqlTextLiteral(TimeEndBound(Time->TimeFormat, FTime));
    if (O == "=") return FS + ">=" + B1 + " and " + FS + "<=" + B2;
    if (O == "<>") return "(" + FS + "<" + B1 + " or " + FS + ">" + B2 + ")";
    return "";
  }
  return "";
}

std::string TSQLSourceFilterParser::GetFieldTypeName() {
  return ComponentTypeToStr(Component);
}

std::string TQryAppendRecParser::ApplyFilter(std::string_view AFilter) {
  TExpressionBuilder ValueBuilder;
  ValueBuilder.RecordSet = ExprRecordSet;
  ValueBuilder.SkipLabels = true;
  Builder = &ValueBuilder;
  try {
    Parse(AFilter);
  } catch (...) {
    Builder = nullptr;
    throw;
  }
  Builder = nullptr;
  return "";
}

std::string TQryAppendRecParser::GetFieldName(const std::string& Name) {
  std::string_view Field = Name;
  if (!Field.empty() && Field[0] == '!') Field.remove_prefix(1);
  TkxForm* Target = TargetRecordSet ? TargetRecordSet->Form() : nullptr;
  Component = Target ? Target->FindByFieldName(Field) : nullptr;
  return Name;
}

bool TQryAppendRecParser::CheckOp(const std::string& AOp) {
  Op = AOp;
  return true;
}

bool TQryAppendRecParser::CheckValue(std::string& Value) {
  TkxField* C = Component;
  if (Op != "=" || !C || !TargetRecordSet) return true;
  // Counters and record ids are the database's to give; an object field
  // stores nothing of its own; a picture's or file's value is a path on
  // the server, which a filter must never choose.
  if (As<TkxCounter>(C) || As<TkxRecordId>(C) || As<TkxObjectField>(C) || As<TkxDBImage>(C) ||
      As<TkxFile>(C))
    return true;
  std::string Checked = Value;
  if (!CheckFieldValue(C, Checked)) return true;
  Variant V;
  if (const auto* Box = As<TkxLookupComboBox>(C)) {
    int32_t Id = 0;
    if (Box->SourceTId <= 0 || Box->SourceFId <= 0 || !TryStrToInt(Checked, Id) || Id == 0)
      return true;
    V = Variant(Id);
  } else if (As<TkxDateEdit>(C)) {
    V = Variant::FromDateTime(StrToDate(Checked));
  } else if (As<TkxTimeEdit>(C)) {
    V = Variant::FromDateTime(StrToTime(Checked));
  } else if (As<TkxCalcEdit>(C)) {
    // Written as the number, not as its "." text, which a field would read
    // in the process format (decimal comma).
    double D = 0;
    if (!TryReadNumber(Checked, D)) return true;
    V = Variant(D);
  } else if (As<TkxCheckBox>(C)) {
    V = Variant(Checked == "1" ? 1 : 0);
  } else {
    V = Variant(Checked);
  }
  TargetRecordSet->SetFieldValue(*C, V);
  return true;
}

std::string TQryAppendRecParser::GetFieldTypeName() {
  return ComponentTypeToStr(Component);
}

} // namespace kx
