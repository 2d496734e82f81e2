/*
 * Turns a report's parameters and totals into value controls on a form and a select list that
 * matches them. CreateReportWindow makes the form, has BuildParamValueSql fill it, and then adds
 * the grid. BuildParamValueSql walks the parameters first and the totals after them, passing
 * values to one TValueBuilder. That builder holds the growing list and the running number that
 * ties control N to column fN, so the order of calls fixes the numbering. Numbers, dates and times
 * that do not parse become null, while a missing source component raises.
 */
#include "data/ReportWindow.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/SqlLiterals.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DataMessages.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SqlLookups.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "model/ModelMessages.h"

#include <fmt/format.h>

namespace kx {

namespace {

// CAST(... AS VARCHAR(n)) fails above 8191 characters on a UTF-8 database.
constexpr size_t MaxTextChars = 8191;

// The builders: each adds one control (Id N, FieldName the value's name)
// and its select-list item, then advances N.
class TValueBuilder {
public:
  TValueBuilder(TSession& Session, TkxForm& Form) : FSession(Session), FForm(Form) {}

  // Items carry a trailing ","; BuildParamValueSql removes the last one when all are written.
  std::string List;

  // The control must be added before its item is written, because Add takes the current N and Item
  // moves it on. An empty value still writes a null item, which keeps controls and columns paired.
  void Text(const std::string& Name, std::string Value) {
    Place(Add<TkxEdit>(Name));
    if (Value.empty()) {
      Null();
      return;
    }
    // The cut counts characters, as TextCast does for its VARCHAR length, so 9000 characters end
    // up as VARCHAR(8191).
    if (Utf8Length(Value) > MaxTextChars) Value = Utf8Copy(Value, 1, MaxTextChars);
    Item(TextCast(Value) + " as " + Column());
  }

  void Check(const std::string& Name, const std::string& Value) {
    Place(Add<TkxCheckBox>(Name));
    Integer(Value);
  }

  void Counter(const std::string& Name, const std::string& Value) {
    Place(Add<TkxCounter>(Name));
    Integer(Value);
  }

  void RecordId(const std::string& Name, const std::string& Value) {
    Add<TkxRecordId>(Name); // owned, not placed: it has no place on a page
    Integer(Value);
  }

  void Date(const std::string& Name, const std::string& Value) {
    Place(Add<TkxDateEdit>(Name));
    TDateTime D = 0;
    if (Value.empty() || !TryStrToDate(Value, D)) {
      Null();
      return;
    }
    Item("(CAST(" + SqlDateLiteral(D) + " AS DATE)) as " + Column());
  }

  void Time(const std::string& Name, const std::string& Value, const TkxComponent* Source) {
    auto* E = Add<TkxTimeEdit>(Name);
    Place(E);
    E->TimeFormat = ttHHMMSS;
    // The cast gives null for a null Source or another control type, and the format set above then
    // stays.
    if (auto* S = dynamic_cast<const TkxTimeEdit*>(Source)) E->TimeFormat = S->TimeFormat;
    TDateTime T = 0;
    if (Value.empty() || !TryStrToTime(Value, T)) {
      Null();
      return;
    }
    Item("(CAST(" + SqlTimeLiteral(T) + " AS TIME)) as " + Column());
  }

  // FromSource: the precision and grouping of Source (a source element
  // with no form: grouping on, precision 0), and with PadZeros its zero
  // padding too (a total: 10 752,50 as the page shows it, not 10 752,5);
  // otherwise grouping on and the value's own decimals.
  void Number(const std::string& Name, const std::string& Value, bool FromSource,
              const TkxComponent* Source, bool PadZeros = false) {
    auto* E = Add<TkxCalcEdit>(Name);
    Place(E);
    // With "," for decimals and a space for thousands, "10 752,50" becomes "10752.50". Without a
    // source the precision is then counted from the dot: 8 - 5 - 1 = 2.
    const std::string V = Normalised(Value);
    E->GroupDigits = true;
    if (FromSource) {
      if (auto* S = dynamic_cast<const TkxCalcEdit*>(Source)) {
        E->GroupDigits = S->GroupDigits;
        E->Precission = S->Precission;
        E->PadZeros = PadZeros && S->PadZeros;
      }
    } else if (size_t Dot = V.find('.'); Dot != std::string::npos) {
      E->Precission = int32_t(V.size() - Dot - 1);
    }
    // Tested after the control is set up, so a value that is no number still leaves a formatted
    // control over a null column.
    if (V.empty() || !IsSqlDecimal(V)) {
      Null();
      return;
    }
    Item(SqlDecimalLiteral(V) + " as " + Column());
  }

  // Two columns: the record id and the display text ("l").
  void Lookup(const std::string& Name, const std::string& Value, const TkxComponent* Source) {
    // One control covers two columns under a single N: control 5 has its id in f5 and its text in
    // f5l, and the next control is 6.
    auto* Box = Add<TkxLookupComboBox>(Name);
    Place(Box);
    auto* S = dynamic_cast<const TkxLookupComboBox*>(Source);
    if (S) {
      Box->SourceTId = S->SourceTId;
      Box->SourceFId = S->SourceFId;
    }
    if (Value.empty()) {
      // Both columns are written even without a value. This path bypasses Item, so it adds the
      // comma and advances FN itself.
      List += "null as " + Column() + ",null as " + Column() + "l,";
      ++FN;
      return;
    }
    const int64_t Id = StrToInt64(Value); // not an integer: the printing fails
    std::string Text =
        GetLookupText(FSession.GetFormMan(), *Box, Id, true,
                      [this](const TkxLookupComboBox& B, int64_t RecordId) -> std::string {
                        const std::string Sql = SqlLookupValue(FSession, B, RecordId);
                        if (Sql.empty()) return {};
                        std::unique_ptr<TkxDataSet> D = FSession.DBase().OpenDataSet(Sql);
                        // The text is the second column of the lookup select. No row, or a row
                        // without that column, gives an empty text, which becomes a null f5l
                        // beside an id that is kept.
                        if (D->IsEmpty() || D->FieldCount() < 2) return {};
                        return D->Fields(1).AsString();
                      });
    if (Utf8Length(Text) > MaxTextChars) Text = Utf8Copy(Text, 1, MaxTextChars);
    std::string Items = SqlIntegerLiteral(Id) + " as " + Column() + ",";
    Items += Text.empty() ? "null as " + Column() + "l" : TextCast(Text) + " as " + Column() + "l";
    Item(Items);
  }

private:
  template <class T>
  T* Add(const std::string& Name) {
    T* C = FForm.CreateComponent<T>();
    // Takes FN without advancing it; Item does that once the column is written.
    C->Id = FN;
    C->FieldName = Name;
    return C;
  }
  void Place(TkxControl* C) { C->SetParent(&FForm); }
  std::string Column() const { return fmt::format("f{}", FN); }
  // Column must be called before this, while FN still names the current control; afterwards it
  // would name the next one.
  void Item(const std::string& Text) {
    List += Text + ",";
    ++FN;
  }
  void Null() { Item("null as " + Column()); }
  // Check boxes, counters and record ids: the parsed integer ("$1F" and
  // " 7" read as numbers but are no SQL).
  void Integer(const std::string& Value) {
    int64_t V = 0;
    if (Value.empty() || !TryStrToInt64(Value, V)) {
      Null();
      return;
    }
    // The literal is built from the parsed V and not from the input, so " 7" is written as 7.
    Item(SqlIntegerLiteral(V) + " as " + Column());
  }
  // The length is the value's own character count, so "abc" is cast to VARCHAR(3). Callers send
  // empty values to null first, which avoids a VARCHAR(0).
  static std::string TextCast(const std::string& Value) {
    return "(CAST(" + SqlTextLiteral(Value) + " as VARCHAR(" + std::to_string(Utf8Length(Value)) +
           ")))";
  }
  // Every process-wide thousand separator removed, the first decimal
  // separator made ".".
  static std::string Normalised(const std::string& Value) {
    const TFormatSettingsPtr FS = DefaultFormatSettings();
    std::string V;
    bool DotDone = false;
    for (char C : Value) {
      // Thousand separators go first, so with "." for thousands and "," for decimals "1.234,5"
      // becomes "1234.5". A second decimal separator is copied unchanged: "1,2,3" gives "1.2,3".
      if (C == FS->ThousandSeparator) continue;
      if (C == FS->DecimalSeparator && !DotDone) {
        V += '.';
        DotDone = true;
        continue;
      }
      V += C;
    }
    return V;
  }

  TSession& FSession;
  TkxForm& FForm;
  // The number of the next control; it moves by one per builder call, also when the value is null.
  int32_t FN = 1;
};

// The component a source element stands for: component FId of form TId;
// none for an element without a form. A design naming a form or component
// that is gone fails the printing.
const TkxComponent* SourceComponent(TSession& Session, const TRpField& Element) {
  if (Element.TId <= 0) return nullptr;
  const TkxForm* F = Session.GetFormMan().FindForm(Element.TId);
  if (!F) throw Exception(Format(rsformnotfound.Text(), {std::to_string(Element.TId)}));
  const TkxComponent* C = F->FindById(Element.FId);
  if (!C) throw Exception(Format(rsfieldnotfound.Text(), {std::to_string(Element.FId)}));
  return C;
}

void AddRange(TValueBuilder& B, const std::string& Name, const std::string& First, TRpFieldType Tp,
              const TkxComponent* Source) {
  std::string Begin, End;
  // The separator is four characters long: in "5 .. 10" it is found at 1, so the end starts at 5
  // and reads "10". An open range such as " .. 10" has an empty begin, which becomes null.
  if (size_t At = First.find(" .. "); At != std::string::npos) {
    Begin = First.substr(0, At);
    End = Utf8Copy(First.substr(At + 4), 1, 200);
  } else {
    // A single value bounds the range at both ends.
    Begin = End = First;
  }
  for (const auto& [Suffix, Value] : {std::pair{"_begin", Begin}, {"_end", End}}) {
    const std::string N = Name + Suffix;
    switch (Tp) {
    case flNumber:
      B.Number(N, Value, true, Source);
      break;
    case flDate:
      B.Date(N, Value);
      break;
    case flTime:
      B.Time(N, Value, Source);
      break;
    case flCounter:
      B.Counter(N, Value);
      break;
    default:
      // Reached for flRecId, the one remaining type for which BuildParamValueSql calls this
      // function.
      B.RecordId(N, Value);
      break;
    }
  }
}

void AddTotal(TSession& Session, TValueBuilder& B, const TReportData& Report,
              const TRpTotalData& Total, int Column) {
  TRpFieldType Tp = flNumber;
  const TkxComponent* Source = nullptr;
  // A count is a plain number whatever its column holds, so it keeps flNumber and has no source to
  // copy a format from. Other totals take the column's type, and its component when the column has
  // a source field.
  if (Total.Func != tfCount) {
    Tp = Report.GetFieldType(Column);
    if (const TRpField* F = Report.GetSourceField(Column))
      Source = SourceComponent(Session, *GetTopField(F));
  }
  switch (Tp) {
  case flNumber:
    B.Number(Total.Caption, Total.TotalValue, Source != nullptr, Source, true);
    break;
  case flDate:
    B.Date(Total.Caption, Total.TotalValue);
    break;
  case flTime:
    B.Time(Total.Caption, Total.TotalValue, Source);
    break;
  case flCounter:
    B.Counter(Total.Caption, Total.TotalValue);
    break;
  case flRecId:
    B.RecordId(Total.Caption, Total.TotalValue);
    break;
  default:
    B.Text(Total.Caption, Total.TotalValue);
    break;
  }
}

} // namespace

// A date parameter P gives P_text, P_not, P_null, P, P_begin and P_end, so as the first parameter
// it takes f1 to f6. Parameters come from the first source alone.
std::string BuildParamValueSql(TSession& Session, const TReportData& Report, TkxForm& Form) {
  TValueBuilder B(Session, Form);
  if (const TRpSource* Src = Report.Sources.Count() > 0 ? Report.Sources.GetSource(0) : nullptr) {
    for (int I = 0; I < Src->Fields.Count(); ++I) {
      const TRpField& F = *Src->Fields.GetField(I);
      if (!F.Param) continue;
      // Type and source component come from the top field, but name, flags and value come from F
      // itself.
      const TRpField& S = *GetTopField(&F);
      // A display text that is empty or made up of semicolons, such as ";;", counts as no text and
      // gives null.
      const bool NoText = F.ValueText.find_first_not_of(';') == std::string::npos;
      B.Text(F.Name + "_text", NoText ? std::string() : F.ValueText);
      B.Check(F.Name + "_not", F.IsNot ? "1" : "0");
      B.Check(F.Name + "_null", F.Null ? "1" : "0");
      TStringList Values;
      if (!F.Value.empty()) SplitString(F.Value, ";", Values);
      // The value controls show the first entry of a list: for "3;7" that is "3". The _text
      // control still gets the whole ValueText.
      const std::string First = Values.Count() > 0 ? Values[0] : std::string();
      switch (S.Tp) {
      case flNumber:
      case flDate:
      case flTime:
      case flCounter:
      case flRecId:
        B.Text(F.Name, First);
        AddRange(B, F.Name, First, S.Tp, SourceComponent(Session, S));
        break;
      case flObject:
        B.Lookup(F.Name, First, SourceComponent(Session, S));
        break;
      case flBool:
        B.Check(F.Name, First);
        break;
      default:
        // Unescaping must follow the split; done earlier, a semicolon belonging to the text would
        // be taken for a separator.
        B.Text(F.Name, UnescapeSemicolon(First));
        break;
      }
    }
  }
  for (int I = 0; I < Report.Totals.Count(); ++I) {
    const TRpTotalData& T = *Report.Totals.GetTotal(I);
    const int Column = Report.IndexOfFieldNameDS(T.FieldName);
    // A total whose field is not among the report's columns is skipped before anything is added,
    // so it uses up no number.
    if (Column < 0) continue;
    AddTotal(Session, B, Report, T, Column);
  }
  // The test is needed because pop_back on an empty string is undefined.
  if (!B.List.empty()) B.List.pop_back();
  return B.List;
}

std::unique_ptr<TkxForm> CreateReportWindow(TSession& Session, const TReportData& Report,
                                            std::string& SqlList) {
  // Owned here from the start, so an error raised while the values are built frees the unfinished
  // form. SqlList then keeps its former content.
  auto Form = std::make_unique<TkxForm>();
  Form->FormCaption = rsreportwindow.Text();
  Form->ViewType = vtGridOnly;
  Form->CalcFields.Assign(Report.PrintFields);
  SqlList = BuildParamValueSql(Session, Report, *Form);
  auto* Grid = Form->CreateComponent<TkxQueryGrid>();
  Grid->Name = "QGrid";
  Grid->Id = Report.Id;
  Grid->SetParent(Form.get());
  return Form;
}

} // namespace kx
