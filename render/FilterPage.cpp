// The filter page (flt) with its value inputs, and the commands that store
// a posted filter (fltok), load a saved one (fltpr) and clear them (fltclr).
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/Json.h"
#include "base/Logger.h"
#include "base/ReplyStatus.h"
#include "base/SharedLists.h"
#include "base/SqlLiterals.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBObjectNames.h"
#include "data/Session.h"
#include "data/SqlFilters.h"
#include "data/SqlLookups.h"
#include "data/SqlSelect.h"
#include "model/FilterObject.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/KxShapes.h"
#include "model/KxUsers.h"
#include "render/FieldInput.h"
#include "render/FilterMessages.h"
#include "render/FilterValues.h"
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"
#include "render/PageScriptMessages.h"
#include "render/PageTemplates.h"
#include "render/RecordMessages.h"
#include "render/RenderMessages.h"
#include "render/RequestLimits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace kx {

namespace {

std::string Num(int64_t N) {
  return std::to_string(N);
}

template <class T>
const T* As(const TkxComponent* C) {
  return dynamic_cast<const T*>(C);
}

// Typed text for a value attribute. The report page writes these inputs
// before its totals and rows are filled in, so a "[" must not be able to
// form the name of a later placeholder.
std::string Attr(std::string_view S) {
  return StrToPageText(S);
}

bool IsRangeType(int32_t T) {
  return T == flNumber || T == flDate || T == flTime || T == flCounter || T == flRecId;
}

// A stored range: the text before the first " .. " and the text after it
// (at most 255 bytes); a text without one is taken as the upper end only,
// the way the SQL reads it.
void SplitRange(std::string_view Text, std::string& One, std::string& Two) {
  One.clear();
  Two.clear();
  if (Text.empty()) return;
  const size_t P = Text.find(" .. ");
  if (P == std::string_view::npos) {
    Two = Utf8TruncateBytes(Text, 255);
    return;
  }
  One = Text.substr(0, P);
  Two = Utf8TruncateBytes(Text.substr(P + 4), 255);
}

std::string CalendarButton() {
  return "\"><button type=button class=inpbn" + THtmlShow::AriaLabelAttr(rschoosedate.Text()) +
         " onclick=\"showCalendar(this)\"><img src=\"/img/calendar.svg\" alt=\"\"></button>";
}

std::string TimeButton() {
  return "\"><button type=button class=inpbn" + THtmlShow::AriaLabelAttr(rschoosetime.Text()) +
         " onclick=\"showTime(this)\"><img src=\"/img/time.svg\" alt=\"\"></button>";
}

// The inputs of a range, named "Field: From" and "Field: To".
std::string TwoInputs(std::string_view Text, std::string_view OneClass, std::string_view TwoClass,
                      const std::string& Button, std::string_view Name) {
  std::string One, Two;
  SplitRange(Text, One, Two);
  const std::string OneName = THtmlShow::AriaLabelAttr(std::string(Name) + ": " + rsfrom.Text());
  const std::string TwoName = THtmlShow::AriaLabelAttr(std::string(Name) + ": " + rsto.Text());
  if (Button.empty())
    return "<input class=" + std::string(OneClass) + OneName + " type=text value=\"" + Attr(One) +
           "\"><input class=" + std::string(TwoClass) + TwoName + " type=text value=\"" +
           Attr(Two) + "\">";
  return "<input class=" + std::string(OneClass) + OneName + " type=text value=\"" + Attr(One) +
         Button + "<input class=" + std::string(TwoClass) + TwoName + " type=text value=\"" +
         Attr(Two) + Button;
}

// The filtered form of the page and the commands: the session's form, or
// its sub-form named by the filter form id; null when neither fits.
const TkxForm* FilteredForm(const TSession& S, const TFormManager& Forms) {
  const TkxForm* Form = Forms.FindForm(S.FormId);
  if (!Form) return nullptr;
  if (S.FilterFormId == Form->Id) return Form;
  const TkxForm* Sub = Forms.FindForm(S.FilterFormId);
  return Sub && Sub->PId == Form->Id ? Sub : nullptr;
}

// Text with its decimal separator as a point, as SQL writes decimals.
std::string PointDecimal(std::string Text, char DecimalSeparator) {
  if (const size_t P = Text.find(DecimalSeparator); P != std::string::npos) Text[P] = '.';
  return Text;
}

// Whether the arrays and objects of a JSON text nest at most MaxDepth
// deep. Brackets inside strings are text; whatever else is wrong with the
// text is the JSON reader's to find.
bool NestsWithin(std::string_view Text, int MaxDepth) {
  int Depth = 0;
  bool InString = false;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (InString) {
      if (C == '\\')
        ++I;
      else if (C == '"')
        InString = false;
    } else if (C == '"') {
      InString = true;
    } else if (C == '[' || C == '{') {
      if (++Depth > MaxDepth) return false;
    } else if (C == ']' || C == '}') {
      --Depth;
    }
  }
  return true;
}

const nlohmann::json& Member(const nlohmann::json& O, const char* Name) {
  auto It = O.find(Name);
  if (It == O.end()) throw EConvertError(std::string("Missing member \"") + Name + "\"");
  return *It;
}

} // namespace

bool CheckFilterValues(int32_t FieldType, std::string& Value, std::string& ValueEnd) {
  const TFormatSettingsPtr FS = DefaultFormatSettings();
  for (std::string* T : {&Value, &ValueEnd}) {
    if (T->empty()) continue;
    switch (FieldType) {
    case flNumber: {
      double D;
      if (!TryTextToFloat(*T, D)) return false;
      // The check reads a blank as the decimal separator (a keyboard
      // without one); the SQL reads only the separator, and would drop the
      // value and list every record.
      if (const size_t P = T->find(' '); P != std::string::npos)
        T->replace(P, 1, 1, FS->DecimalSeparator);
      // Nor does the SQL read what Pascal converts beyond a plain decimal
      // ("1e3", "+5", "5."): such a value is stored as its plain decimal,
      // and one that has none (1e300) is refused rather than dropped.
      if (!IsSqlDecimal(PointDecimal(*T, FS->DecimalSeparator))) {
        *T = FloatToStr(D, *FS);
        if (!IsSqlDecimal(PointDecimal(*T, FS->DecimalSeparator))) return false;
      }
      break;
    }
    case flDate: {
      TDateTime D;
      if (!TryTextToDate(*T, D)) return false;
      *T = DateToStr(D, *FS);
      break;
    }
    case flTime: {
      TDateTime D;
      if (!TryTextToTime(*T, D)) return false;
      *T = TimeToStr(D, *FS);
      break;
    }
    case flCounter:
    case flRecId:
    // A lookup value is a record id: a text that is none names no record,
    // and the report window that looks the value up would fail on it.
    case flObject: {
      int64_t I;
      if (!TryStrToInt64(*T, I)) return false;
      // "$1F", "+5" and " 5" convert, but the SQL takes only plain integers.
      *T = std::to_string(I);
      break;
    }
    default:
      break;
    }
  }
  return true;
}

std::string PeriodToText(int Code, TDateTime Today) {
  Today = DateOf(Today);
  int Y, M, D;
  DecodeDate(Today, Y, M, D);
  TDateTime Start;
  switch (Code) {
  case 1:
    Start = Today;
    break;
  case 2:
    Start = Today - (DayOfTheWeek(Today) - 1);
    break;
  case 3:
    Start = EncodeDate(Y, M, 1);
    break;
  case 4:
    Start = EncodeDate(Y, 1, 1);
    break;
  default:
    return {};
  }
  const TFormatSettingsPtr FS = DefaultFormatSettings();
  return DateToStr(Start, *FS) + " .. " + DateToStr(Today, *FS);
}

std::string PeriodToText(int Code) {
  return PeriodToText(Code, Date());
}

std::string FilterValueText(int32_t FieldType, const std::string& Value,
                            const std::string& ValueEnd) {
  if (IsRangeType(FieldType) && (!Value.empty() || !ValueEnd.empty()))
    return Value + " .. " + ValueEnd;
  return Value;
}

std::vector<TPostedCondition> ReadPostedConditions(std::string_view Body, size_t First, int* Period,
                                                   std::string_view Context) {
  // The reason goes to the log; the reader's words describe its insides,
  // not what the user can do.
  auto Refuse = [&](const std::string& Why) {
    WriteLog(std::string(Context) + ": " + Why);
    throw EConvertError(rsconditionsnotjson.Text());
  };
  // Bounded before it is read: no page sends more, and the JSON reader's
  // tree of a body costs many times the body.
  if (Body.size() > kMaxConditionsBodyBytes)
    Refuse("the body is " + std::to_string(Body.size()) + " bytes, more than the " +
           std::to_string(kMaxConditionsBodyBytes) + " the most conditions take");
  if (!NestsWithin(Body, kMaxConditionsBodyDepth))
    Refuse("the body nests deeper than " + std::to_string(kMaxConditionsBodyDepth) + " levels");
  nlohmann::json J;
  try {
    J = nlohmann::json::parse(Body);
  } catch (const nlohmann::json::exception& E) {
    Refuse("the body is no JSON: " + LogClientText(E.what()));
  }
  if (!J.is_array()) throw EConvertError("A JSON array expected");
  if (Period) {
    if (J.empty() || !J[0].is_object()) throw EConvertError("Missing member \"period\"");
    const nlohmann::json& P = Member(J[0], "period");
    if (!P.is_number_integer()) throw EConvertError("\"period\" is no integer");
    *Period = P.get<int>();
  }
  // Counted before anything is read: a refused list changes nothing.
  if (J.size() > First + kMaxFilterConditions)
    throw EConvertError(Format(rstoomanyconditions.Text(), {int64_t(kMaxFilterConditions)}));
  size_t Values = 0;
  for (size_t I = First; I < J.size(); ++I) {
    if (!J[I].is_object()) continue;
    const auto V = J[I].find("vals");
    if (V == J[I].end() || !V->is_array()) continue;
    if (V->size() > kMaxConditionValues)
      throw EConvertError(Format(rstoomanyvalues.Text(), {int64_t(kMaxConditionValues)}));
    Values += V->size();
  }
  if (Values > kMaxFilterValues)
    throw EConvertError(Format(rstoomanyfiltervalues.Text(), {int64_t(kMaxFilterValues)}));
  std::vector<TPostedCondition> Out;
  for (size_t I = First; I < J.size(); ++I) {
    const nlohmann::json& O = J[I];
    if (!O.is_object()) throw EConvertError("A condition object expected");
    TPostedCondition C;
    const nlohmann::json& F = Member(O, "field");
    const nlohmann::json& N = Member(O, "not");
    const nlohmann::json& U = Member(O, "nul");
    const nlohmann::json& V = Member(O, "vals");
    if (!F.is_number_integer() || !N.is_boolean() || !U.is_boolean() || !V.is_array())
      throw EConvertError("Invalid condition");
    const int64_t Id = F.get<int64_t>();
    if (Id < INT32_MIN || Id > INT32_MAX) throw EConvertError("Invalid condition");
    if (V.size() > kMaxConditionValues)
      throw EConvertError(Format(rstoomanyvalues.Text(), {int64_t(kMaxConditionValues)}));
    C.FieldId = int32_t(Id);
    C.IsNot = N.get<bool>();
    C.IsNull = U.get<bool>();
    for (const nlohmann::json& E : V) {
      if (!E.is_object()) throw EConvertError("A value object expected");
      const nlohmann::json& A = Member(E, "value");
      if (!A.is_string()) throw EConvertError("Invalid value");
      TPostedValue PV;
      PV.Value = A.get<std::string>();
      auto B = E.find("valueEnd");
      if (B != E.end()) {
        if (!B->is_string()) throw EConvertError("Invalid value");
        PV.ValueEnd = B->get<std::string>();
      }
      C.Values.push_back(std::move(PV));
    }
    Out.push_back(std::move(C));
  }
  return Out;
}

std::string FilterValueButtons() {
  return "<button class=fltbn type=button" + THtmlShow::AriaLabelAttr(rsdeletevalue.Text()) +
         " onclick=\"delValue(this)\"><img src=\"/img/delete.svg\" alt=\"\"></button><button "
         "class=fltbn type=button" +
         THtmlShow::AriaLabelAttr(rsaddvalue.Text()) +
         " onclick=\"addValue(this)\"><img src=\"/img/add.svg\" alt=\"\"></button>";
}

std::string THtmlShow::FilterValueWidget(const TkxComponent& C, std::string_view Text,
                                         std::string_view Label) {
  // Every input is named by the field the condition tests, as its label
  // says.
  const auto* Field = As<TkxField>(&C);
  const std::string FieldName = !Label.empty() ? std::string(Label)
                                : Field        ? Field->FieldName
                                               : C.Name;
  const std::string Name = AriaLabelAttr(FieldName);
  if (As<TkxEdit>(&C) || As<TkxMemo>(&C) || As<TkxDBImage>(&C) || As<TkxFile>(&C))
    return "<input class=single" + Name + " type=text value=\"" + Attr(Text) + "\">";
  if (As<TkxCalcEdit>(&C) || As<TkxCounter>(&C) || As<TkxRecordId>(&C))
    return TwoInputs(Text, "one", "two", "", FieldName);
  if (As<TkxDateEdit>(&C)) {
    std::string T(Text);
    if (!T.empty() && T[0] == '$') {
      // A code outside the known periods is shown as it is stored.
      int32_t Code = 0;
      if (TryStrToInt(Utf8Copy(T, 1, 10), Code)) {
        std::string P = PeriodToText(Code);
        if (!P.empty()) T = P;
      }
    }
    return TwoInputs(T, "onebn", "twobn", CalendarButton(), FieldName);
  }
  if (As<TkxTimeEdit>(&C)) return TwoInputs(Text, "onebn", "twobn", TimeButton(), FieldName);
  if (As<TkxCheckBox>(&C))
    // The empty choice reads as the lists' empty choice does.
    return "<select class=single" + Name + "><option value=\"\" label=\"" +
           StrToPageText(rsnochoice.Text()) + "\"></option><option value=1 " +
           std::string(Text == "1" ? "selected" : "") + ">" + rsyes.Text() + "</option>" +
           "<option value=0 " + std::string(Text == "0" ? "selected" : "") + ">" + rsno.Text() +
           "</option></select>";
  if (const auto* L = As<TkxLookupComboBox>(&C)) {
    std::string Display;
    int64_t Id = 0;
    // A stored value that is no record id shows no text.
    if (!Text.empty() && TryStrToInt64(Text, Id) && Session)
      Display = GetLookupText(*Session, *L, Id, false);
    return "<input type=hidden value=\"" + Attr(Text) + "\"><input class=cbx" + Name +
           " role=combobox aria-haspopup=listbox aria-expanded=false type=text readonly value=\"" +
           Attr(Display) +
           "\" onclick=\"showList()\" onkeydown=\"lcbxKeyDown()\"><button class=cbxbn "
           "type=button" +
           AriaLabelAttr(rsopenlist.Text()) +
           " tabindex=-1 onclick=\"showList()\"><i></i></button>";
  }
  if (const auto* B = As<TkxComboBox>(&C)) {
    const bool Fixed = B->SourceTId == 0 || B->SourceFId == 0;
    std::string H = "<input class=cbx" + Name +
                    " role=combobox aria-autocomplete=list aria-expanded=false type=text value=\"" +
                    Attr(Text) + "\" onkeydown=\"" + (Fixed ? "fixedCbxKeyDown(" : "cbxKeyDown(") +
                    ")\"><button class=cbxbn type=button" + AriaLabelAttr(rsopenlist.Text()) +
                    " tabindex=-1 onclick=\"" + (Fixed ? "showFixedList(" : "showList(") +
                    ")\"><i></i></button>";
    if (Fixed) {
      H += "<div class=listcbx style=\"overflow-x: hidden; overflow-y: auto; border: 1px solid "
           "black; background: white; visibility: hidden; position: absolute;\"><table "
           "class=list><colgroup><col width=100%></colgroup>";
      for (int I = 0; I < B->Items.Count(); ++I)
        H += B->Items[I].empty() ? std::string("<tr><td empty>&nbsp;</td></tr>")
                                 : "<tr><td>" + Attr(B->Items[I]) + "</td></tr>";
      H += "</table></div>";
    }
    return H;
  }
  if (const auto* O = As<TkxObjectField>(&C)) {
    if (!Session) return {};
    const TkxComponent* Shown = GetObjectFieldComponent(Session->GetFormMan(), *O);
    return Shown ? FilterValueWidget(*Shown, Text, Label) : std::string();
  }
  return {};
}

void THtmlShow::ShowFilterPage(std::string& Html) {
  TSession& S = *Session;
  const TFormManager& Forms = S.GetFormMan();
  const TkxForm* F = FilteredForm(S, Forms);
  if (!F) {
    Code = 404;
    ShowErrorPage(Html, rsfiltererror.Text(), rscantshowfiltermsg.Text());
    return;
  }
  if (!S.GetUserMan().CheckFormVisible(S.RoleId, S.FormId)) {
    ShowAccessDenied(Html);
    return;
  }
  const std::string Buttons = "<button type=submit" + AriaLabelAttr(rsfilter.Text()) +
                              "><img src=\"/img/ok.svg\" alt=\"\"></button><button type=button" +
                              AriaLabelAttr(rsback.Text()) +
                              " onclick=\"goBack()\"><img src=\"/img/back.svg\" "
                              "alt=\"\"></button>" +
                              TitleStart() + "<img src=\"/img/filterfm.svg\" alt=\"\">" +
                              StrToPageText(F->GetRecordsCaption()) + "</span>";

  TStringListUtf8 Names;
  F->GetFieldNames(Names);
  Names.Sort();
  std::string Options, Controls;
  for (int I = 0; I < Names.Count(); ++I) {
    const TkxField* C = F->FindByFieldName(Names[I]);
    if (!C || (F->PId > 0 && As<TkxObjectField>(C)) || !IsShownForRole(*C)) continue;
    Options += "<option value=" + Num(C->Id) + ">" + StrToPageText(C->FieldName) + "</option>";
    Controls += "<div>" + FilterValueWidget(*C, "") + "</div>";
  }

  std::string Content;
  TFilterObject& Filter = S.GetFormData(*F).Filter();
  for (int I = 0; I < Filter.Count(); ++I) {
    TFilterField& Cond = *Filter.Fields(I);
    const TkxField* C = F->FindById(Cond.FieldId);
    // A saved filter may name a field the form lost since, or one a preset
    // of the author tests and the role may not see.
    if (!C || !IsShownForRole(*C)) continue;
    Content += "<div class=filter-item data-id=" + Num(C->Id) +
               "><div class=field><button class=fltbn type=button" +
               AriaLabelAttr(rsdeletecondition.Text()) +
               " onclick=\"delField(this)\"><img src=\"/img/delete.svg\" alt=\"\"></button><span>" +
               StrToPageText(C->FieldName) + "</span><input type=checkbox" +
               AriaLabelAttr(rsnot.Text()) + (Cond.IsNot ? " checked" : "") + "><span>" +
               rsnot.Text() + "</span><input type=checkbox" + AriaLabelAttr(rsempty.Text()) +
               (Cond.IsNull ? " checked" : "") + "><span>" + rsempty.Text() + "</span></div>";
    if (Cond.Values.Count() == 0) Cond.Values.Add("");
    for (int V = 0; V < Cond.Values.Count(); ++V)
      Content += "<div class=value><div>" + FilterValueWidget(*C, Cond.Values[V]) + "</div>" +
                 FilterValueButtons() + "</div>";
    Content += "</div>";
  }

  std::string User;
  GetUserBlock(User);
  const std::string Sidebar = ShowSidebar(), Tabs = ShowTabs(false);
  const std::string Title = StrToPageText(F->GetRecordsCaption());
  Html = FillTemplate("filterform.html", {{"[lng]", AppSettings().Language},
                                          {"[title]", Title},
                                          {"[javascript]", FormatSettingsScript()},
                                          {"[user]", User},
                                          {"[sidebar]", Sidebar},
                                          {"[tabs]", Tabs},
                                          {"[buttons]", Buttons},
                                          {"[controls]", Controls},
                                          {"[fields]", Options},
                                          {"[content]", Content}});
}

void THtmlShow::ApplyFilter(std::string& Reply, std::string_view Body) {
  RunGuarded(Reply, [&] {
    TSession& S = *Session;
    const TFormManager& Forms = S.GetFormMan();
    const TkxForm* F = Forms.FindForm(S.FilterFormId);
    if (!F) return JsonErrorReply(Reply, jeOther, "Fm=nil");
    // The right is the list's: a sub-form's filter belongs to its main form.
    const int32_t ListId = F->PId > 0 ? F->PId : F->Id;
    if (!S.GetUserMan().CheckFormVisible(S.RoleId, ListId))
      return JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    // Read whole first: a malformed body leaves the filter as it was.
    std::vector<TPostedCondition> Posted;
    try {
      Posted = ReadPostedConditions(Body, 0, nullptr,
                                    "Filter of form " + std::to_string(F->Id) + " posted by " +
                                        LogClientText(S.GetCurrentUser()));
    } catch (const EConvertError& E) {
      return JsonErrorReply(Reply, jeOther, StrToHtml(E.what()));
    }
    // The conditions as they will be stored, checked whole before the
    // filter changes.
    struct TReady {
      const TPostedCondition* Posted;
      std::vector<std::string> Values;
    };
    std::vector<TReady> Ready;
    for (TPostedCondition& P : Posted) {
      const TkxField* C = F->FindById(P.FieldId);
      // No field of this form: nothing the SQL could test. A field the role
      // may not see takes no condition either: narrowing the list by it
      // would tell its values (a clerk guessing the hidden credit limits).
      if (!C || !IsShownForRole(*C)) continue;
      TReady R{&P, {}};
      const int32_t Type = GetComponentFieldType(Forms, C);
      std::vector<int64_t> Ids;
      for (TPostedValue& V : P.Values) {
        if (!CheckFilterValues(Type, V.Value, V.ValueEnd)) continue;
        R.Values.push_back(FilterValueText(Type, V.Value, V.ValueEnd));
        int64_t Id = 0;
        if (Type == flObject && TryStrToInt64(R.Values.back(), Id)) Ids.push_back(Id);
      }
      // A lookup condition names only records its picker offers: the role's
      // selection condition of the source form holds back the others.
      const TkxComponent* Shown = C;
      if (const auto* O = As<TkxObjectField>(C)) Shown = GetObjectFieldComponent(Forms, *O);
      if (const auto* Box = As<TkxLookupComboBox>(Shown);
          Box && !LookupListHolds(S, nullptr, *Box, Ids))
        return JsonErrorReply(Reply, jeOther, rsrecordnotfound.Text());
      Ready.push_back(std::move(R));
    }
    TFilterObject& Filter = S.GetFormData(*F).Filter();
    const TFilterObject Was(Filter, Filter.Form());
    auto Fill = [&Filter](const TFilterObject* From, const std::vector<TReady>* Posted) {
      Filter.Clear();
      for (int I = 0; From && I < From->Count(); ++I) {
        TFilterField* Cond = Filter.AddField();
        Cond->FieldId = From->Fields(I)->FieldId;
        Cond->IsNot = From->Fields(I)->IsNot;
        Cond->IsNull = From->Fields(I)->IsNull;
        Cond->Values = From->Fields(I)->Values;
      }
      for (size_t I = 0; Posted && I < Posted->size(); ++I) {
        const TReady& R = (*Posted)[I];
        TFilterField* Cond = Filter.AddField();
        Cond->FieldId = R.Posted->FieldId;
        Cond->IsNot = R.Posted->IsNot;
        Cond->IsNull = R.Posted->IsNull;
        for (const std::string& V : R.Values)
          Cond->Values.Add(V);
      }
    };
    Fill(nullptr, &Ready);
    // The SQL it makes, measured before the filter is kept: a refused one
    // leaves the filter as it was.
    size_t SqlBytes = 0;
    try {
      std::string Joins = FormTableName(F->Id);
      TAliasList Aliases;
      SqlBytes = SqlFormFilter(S, *F, Joins, Aliases).size() + Joins.size();
    } catch (...) {
      Fill(&Was, nullptr);
      throw;
    }
    if (SqlBytes > kMaxFilterSqlBytes) {
      Fill(&Was, nullptr);
      return JsonErrorReply(Reply, jeOther,
                            Format(rsfiltertoolong.Text(), {int64_t(kMaxFilterSqlBytes / 1024)}));
    }
    Reply.clear();
    Code = stJsonOk;
  });
}

void THtmlShow::ApplyFilterPreset(std::string& Html) {
  TSession& S = *Session;
  const TkxForm* Form = S.GetFormMan().FindForm(S.FormId);
  if (!Form || S.FilterPreset < 0 || S.FilterPreset >= Form->Filters.Count()) {
    Code = 404;
    ShowErrorPage(Html, rsfiltererror.Text(),
                  Form ? rscantapplypresetmsg.Text() : rscantapplyfiltermsg.Text());
    return;
  }
  if (!S.GetUserMan().CheckFormVisible(S.RoleId, Form->Id)) {
    ShowAccessDenied(Html);
    return;
  }
  S.Page = 1;
  S.GetFormData(*Form).Filter().Load(Form->Filters.ValueFromIndex(S.FilterPreset));
  // The list itself, filtered: a refresh page to it would show a blank page
  // for a second (the page's script puts the list's address in the bar).
  ShowForm(Html);
}

void THtmlShow::ClearFilters(std::string& Html) {
  TSession& S = *Session;
  const TFormManager& Forms = S.GetFormMan();
  const TkxForm* Form = Forms.FindForm(S.FormId);
  if (!Form) {
    Code = 404;
    ShowFormNotFound(Html);
    return;
  }
  if (!S.GetUserMan().CheckFormVisible(S.RoleId, Form->Id)) {
    ShowAccessDenied(Html);
    return;
  }
  S.Page = 1;
  S.GetFormData(*Form).Filter().Clear();
  for (int I = 0; I < Forms.FormCount(); ++I)
    if (Forms.GetForms(I)->PId == Form->Id) S.GetFormData(*Forms.GetForms(I)).Filter().Clear();
  ShowForm(Html);
}

} // namespace kx
