/*
 * Turns control properties into the CSS, class names and HTML attributes that the renderers put
 * into their markup, and decides what a role may see or change. GetControlClass builds a rule body
 * and registers it through StyleClassIndex, which returns one shared class number per distinct
 * body. GetStyleSheet later writes the collected rules under those same numbers, so it has to run
 * after the controls are rendered and before ClearCss. The role checks build on CheckRoleVisible,
 * and CanChangeControl joins them with the enabled and read-only state.
 */
#include "render/ControlStyle.h"

#include "base/Colors.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/ComponentCast.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/KxComponent.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxProps.h"
#include "model/KxShapes.h"
#include "model/KxUsers.h"
#include "render/HtmlShow.h"

#include <algorithm>

namespace kx {

namespace {

// Indexed directly by the design code. AlignmentWord and LayoutWord test against a literal 3, so a
// table that changes length needs its bound changed too.
const char* const AlignmentWords[] = {"left", "right", "center"};
const char* const LayoutWords[] = {"top", "middle", "bottom"};

bool HasStyle(const TkxFont& Font, TFontStyle S) {
  return (Font.Style() & FontStyleBit(S)) != 0;
}

// "c" + N, appended rather than concatenated: GCC 12 reports a false
// -Wrestrict for "c" + std::to_string(N) in optimised builds.
std::string StyleClassName(int N) {
  std::string S("c");
  S += std::to_string(N);
  return S;
}

// Role rights are looked up by form id and control name; a control that belongs to no form is
// looked up under 0.
int32_t OwnerFormId(const TkxComponent& C) {
  const TkxForm* Form = FormOf(C);
  return Form ? Form->Id : 0;
}

} // namespace

std::string AlignmentWord(int Code) {
  return Code >= 0 && Code < 3 ? AlignmentWords[Code] : "";
}

std::string LayoutWord(int Code) {
  return Code >= 0 && Code < 3 ? LayoutWords[Code] : "";
}

// Only the part after the last slash is encoded, so "/img/a b#1.png" becomes "/img/a%20b%231.png".
// A percent sign is encoded as well, so a name that is already encoded would be encoded twice.
// Without a slash the whole text counts as the file name.
std::string PictureUrl(std::string_view Url) {
  size_t Slash = Url.rfind('/');
  size_t Start = Slash == std::string_view::npos ? 0 : Slash + 1;
  std::string R(Url.substr(0, Start));
  static const char Hex[] = "0123456789ABCDEF";
  // The bytes are read as unsigned so that the shift and mask below give 0 to 15 for non-ASCII
  // bytes too; a two-byte UTF-8 letter comes out as two percent groups.
  for (unsigned char C : Url.substr(Start)) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
        C == '_' || C == '.' || C == '~') {
      R += char(C);
    } else {
      R += '%';
      R += Hex[C >> 4];
      R += Hex[C & 15];
    }
  }
  return R;
}

std::string CssFontName(std::string_view Name) {
  std::string R;
  R.reserve(Name.size());
  // Unsigned bytes keep UTF-8 letters: as signed values they would be below 0x20 and be dropped.
  for (unsigned char C : Name)
    if (C >= 0x20 && C != 0x7F &&
        std::string_view("'\"\\;{}<>").find(char(C)) == std::string_view::npos)
      R += char(C);
  return R;
}

std::string RawXmlToPageText(std::string_view S) {
  return StrToPageText(XmlToStr(S));
}

// The default color writes no rule at all, which leaves the background to other styles.
std::string THtmlShow::BackgroundStyle(const TkxControl& Control) {
  if (Control.Color() == clDefault) return {};
  return "background-color:" + ColorToHtml(Control.Color()) + ";";
}

// The number is the position in TabStops plus one, so the first stop gets 1. A control outside the
// list gets -1, which takes it out of the Tab order.
int THtmlShow::TabIndexOf(const TkxControl* Control) const {
  auto It = std::find(TabStops.begin(), TabStops.end(), Control);
  if (It == TabStops.end()) return -1;
  return int(It - TabStops.begin()) + 1;
}

// Both must be emptied together: an index entry that outlived its rule would hand out the number
// of a missing or different rule.
void THtmlShow::ClearCss() {
  Styles.Clear();
  FStyleIndex.clear();
}

// Bodies that differ only in letter case share a class, and the rule keeps the spelling that was
// registered first. Two labels with the same font and color therefore both get, say, "c5", and the
// rule is written once.
int THtmlShow::StyleClassIndex(const std::string& Body) {
  // Rule entries are only ever appended, so a position once found stays
  // the body's class number.
  std::string Key = Utf8LowerCase(Body);
  auto It = FStyleIndex.find(Key);
  if (It != FStyleIndex.end()) return It->second;
  int N = Styles.Add(Body);
  FStyleIndex.emplace(std::move(Key), N);
  return N;
}

// An empty name or a size of zero or less writes no rule, so that property is inherited. Style,
// weight and decoration are written in every case, so a plain font inside a bold container is
// reset to normal.
std::string THtmlShow::GetFontCss(const TkxFont& Font, const TkxFont* ParentFont, bool IsTop) {
  std::string S;
  if (!Font.Name().empty()) S += "font-family:'" + CssFontName(Font.Name()) + "';";
  if (Font.Size() > 0) S += "font-size:" + std::to_string(Font.Size()) + "px;";
  // A top-level font with the default color writes no color. Elsewhere the default color, or one
  // equal to the parent's, becomes "inherit", so the control follows its container; any other
  // color is written out.
  if (!(IsTop && Font.Color() == clDefault)) {
    if (Font.Color() == clDefault || (ParentFont && ParentFont->Color() == Font.Color()))
      S += "color:inherit;";
    else
      S += "color:" + ColorToHtml(Font.Color()) + ";";
  }
  S += std::string("font-style:") + (HasStyle(Font, fsItalic) ? "italic" : "normal");
  S += std::string(";font-weight:") + (HasStyle(Font, fsBold) ? "bold" : "normal");
  std::string Decoration;
  if (HasStyle(Font, fsUnderline)) Decoration = "underline";
  // The leading blank separates the two words when both styles are set, giving "underline
  // line-through"; alone it is harmless in CSS.
  if (HasStyle(Font, fsStrikeOut)) Decoration += " line-through";
  if (Decoration.empty()) Decoration = "none";
  S += ";text-decoration:" + Decoration + ";";
  return S;
}

// Not a pure getter: it may add a rule to the style list. Forms and grids start their own font,
// containers relate theirs to the parent, pictures get only placement rules, and the remaining
// controls get font and background. A database picture gets the fixed class "dbimg" and registers
// nothing.
std::string THtmlShow::GetControlClass(const TkxControl& Control) {
  std::string Body;
  const TkxFont* ParentFont = Control.Parent() ? &Control.Parent()->Font() : nullptr;
  if (ComponentCast<const TkxForm>(&Control) || ComponentCast<const TkxCustomGrid>(&Control)) {
    Body = GetFontCss(Control.Font(), nullptr, true);
  } else if (ComponentCast<const TkxPageControl>(&Control) ||
             ComponentCast<const TkxTabSheet>(&Control) ||
             ComponentCast<const TkxGroupBox>(&Control)) {
    Body = GetFontCss(Control.Font(), ParentFont, false);
  } else if (auto* Image = ComponentCast<const TkxImage>(&Control)) {
    // Without Stretch the picture keeps its own size. With it, KeepSize wins over Proportional,
    // and Stretch alone writes no object-fit, so the CSS default of filling the box applies.
    Body = Image->Center ? "object-position:center;" : "object-position: left top;";
    if (!Image->Stretch)
      Body += "object-fit:none;";
    else if (Image->KeepSize)
      Body += "object-fit:scale-down;";
    else if (Image->Proportional)
      Body += "object-fit:contain;";
  } else if (!ComponentCast<const TkxDBImage>(&Control)) {
    Body = GetFontCss(Control.Font(), ParentFont, false) + BackgroundStyle(Control);
    if (ComponentCast<const TkxLabel>(&Control)) Body += "white-space:nowrap;";
  }
  std::string Class;
  if (ComponentCast<const TkxDBImage>(&Control))
    Class = "dbimg";
  else if (!Body.empty())
    Class = StyleClassName(StyleClassIndex(Body));
  if (auto* Field = ComponentCast<const TkxField>(&Control)) {
    if (const TkxForm* Form = FormOf(*Field)) {
      // The object slot of each message carries a field id as an integer, not a pointer to follow.
      // One match is enough, so several messages for a field add the mark once.
      for (int I = 0; I < Form->Msgs.Count(); ++I)
        if (reinterpret_cast<intptr_t>(Form->Msgs.Objects(I)) == Field->Id) {
          Class += " err";
          break;
        }
    }
  }
  return Class;
}

std::string THtmlShow::AriaLabelAttr(std::string_view Text) {
  return " aria-label=\"" + StrToPageText(Text) + "\"";
}

std::string THtmlShow::AltAttr(std::string_view Text) {
  return " alt=\"" + StrToPageText(Text) + "\"";
}

// Looks only at labels with the same parent, a fixed caption and no expression. For a field at
// left 100, top 50, height 20, a label at left 20, width 70, top 52, height 16 has its middle at
// 60, inside the row, and a gap of 100 - 90 = 10. A label above it ending at 46 has a gap of 4 and
// would win.
const TkxControl* THtmlShow::FindFieldLabel(const TkxControl& Control) {
  const TkxWinControl* Parent = Control.Parent();
  if (!Parent) return nullptr;
  // A designer puts a field's label on its row, ending a short way left of
  // it, or right above its left edge; the nearest such label names it.
  constexpr int MaxGap = 60;
  const TkxControl* Best = nullptr;
  // One more than the limit, so a gap of exactly 60 still qualifies and a label that fits neither
  // position, left at 61, does not.
  int BestGap = MaxGap + 1;
  const int Top = Control.Top(), Bottom = Control.Top() + Control.Height();
  for (int I = 0; I < Parent->ControlCount(); ++I) {
    const auto* Label = ComponentCast<const TkxLabel>(Parent->Controls(I));
    if (!Label || Label->Caption().empty() || !Trim(GetExpression(Label)).empty()) continue;
    const int LTop = Label->Top(), LBottom = Label->Top() + Label->Height();
    const int Middle = (LTop + LBottom) / 2;
    int Gap = MaxGap + 1;
    if (Middle >= Top && Middle <= Bottom && Label->Left() + Label->Width() <= Control.Left() + 2)
      Gap = Control.Left() - (Label->Left() + Label->Width());
    else if (LBottom <= Top + 2 && Top - LBottom <= 24 && Label->Left() >= Control.Left() - 8 &&
             Label->Left() < Control.Left() + Control.Width())
      Gap = Top - LBottom;
    // The strict comparison lets the earlier control win when two gaps are equal.
    if (Gap < BestGap) {
      Best = Label;
      BestGap = Gap;
    }
  }
  return Best;
}

// The name comes from the first source that applies: a check box's own caption, a nearby label the
// role can see, the control's caption, then the field or control name. The label is referenced by
// its name, which RenderLabel writes as the element's id.
std::string THtmlShow::GetFieldNameAttrs(const TkxControl& Control) const {
  std::string Attrs;
  const auto* Field = ComponentCast<const TkxField>(&Control);
  // A label the role may not see is no element of the page.
  const TkxControl* Label = FindFieldLabel(Control);
  // A check box names itself by the caption it shows beside the box.
  if (ComponentCast<const TkxCheckBox>(&Control) && !Control.Caption().empty())
    Attrs = AriaLabelAttr(Control.Caption());
  else if (Label && IsShownForRole(*Label))
    Attrs = " aria-labelledby=" + Label->Name;
  else if (!Control.Caption().empty())
    Attrs = AriaLabelAttr(Control.Caption());
  else
    Attrs = AriaLabelAttr(Field ? Field->FieldName : Control.Name);
  if (GetRequired(&Control)) Attrs += " aria-required=true";
  if (!Field) return Attrs;
  if (const TkxForm* Form = FormOf(*Field)) {
    for (int I = 0; I < Form->Msgs.Count(); ++I)
      if (reinterpret_cast<intptr_t>(Form->Msgs.Objects(I)) == Field->Id) {
        Attrs += " aria-invalid=true";
        break;
      }
  }
  return Attrs;
}

// Gives the name as plain, unescaped text, so a caller has to escape it for the page. A visible
// nearby label comes first here, even for a check box.
std::string THtmlShow::GetFieldNameText(const TkxControl& Control) const {
  const TkxControl* Label = FindFieldLabel(Control);
  if (Label && IsShownForRole(*Label)) return Label->Caption();
  if (!Control.Caption().empty()) return Control.Caption();
  const auto* Field = ComponentCast<const TkxField>(&Control);
  return Field ? Field->FieldName : Control.Name;
}

std::string THtmlShow::GetGridButtonsClass(const TkxCustomGrid& Grid) {
  return StyleClassName(StyleClassIndex(GetFontCss(Grid.ButtonFont, nullptr, false)));
}

std::string THtmlShow::GetStyleSheet() const {
  std::string Css;
  for (int I = 0; I < Styles.Count(); ++I) {
    // An object value of 1 marks an entry that is already a complete rule and is copied as it
    // stands. Such entries still take up a position, so the numbers of the classes around them
    // match what StyleClassIndex returned.
    if (reinterpret_cast<intptr_t>(Styles.Objects(I)) == 1)
      Css += Styles[I];
    else
      Css += ".c" + std::to_string(I) + " {" + Styles[I] + "}";
    Css += '\n';
  }
  return Css;
}

std::string THtmlShow::GetBoundsCss(const TkxControl& Control) {
  std::string S = "position:absolute;left:" + std::to_string(Control.Left()) +
                  "px;top:" + std::to_string(Control.Top()) + "px;";
  // A label gets no width or height, so its box grows with its caption.
  if (!ComponentCast<const TkxLabel>(&Control))
    S += "width:" + std::to_string(Control.Width()) +
         "px;height:" + std::to_string(Control.Height()) + "px;";
  return S;
}

// The button strip sits directly on top of the grid: a grid at top 100 with a button size of 24
// gets a strip from 76 to 100, as wide as the grid.
std::string THtmlShow::GetGridButtonsBoundsCss(const TkxCustomGrid& Grid) {
  return "position:absolute;left:" + std::to_string(Grid.Left()) +
         "px;top:" + std::to_string(Grid.Top() - Grid.ButtonSize) +
         "px;width:" + std::to_string(Grid.Width()) +
         "px; height:" + std::to_string(Grid.ButtonSize) + "px;";
}

// A hidden control is still written to the page, just not displayed.
std::string THtmlShow::GetHiddenCss(const TkxControl& Control) {
  return Control.Visible() ? std::string() : std::string("display:none;");
}

// The blanks on both sides let callers join the result to neighbouring attributes.
std::string THtmlShow::GetDisabledAttr(const TkxControl& Control) {
  return IsControlEnabled(Control) ? std::string() : std::string(" disabled ");
}

// Without a session or its metadata there are no rights to ask for, and the control counts as
// visible.
bool THtmlShow::CheckRoleVisible(const TkxControl& Control) const {
  if (!Session || !Session->MetaData()) return true;
  return Session->GetUserMan().CheckControlVisible(Session->RoleId, OwnerFormId(Control),
                                                   Control.Name);
}

// Tests the control and each container up to, but not including, the form, since a control inside
// a hidden container is not on the page either. The Visible property plays no part.
bool THtmlShow::IsShownForRole(const TkxControl& Control) const {
  for (const TkxControl* C = &Control; C && !ComponentCast<const TkxForm>(C); C = C->Parent()) {
    if (!CheckRoleVisible(*C)) return false;
    // The sheet's own flag is tested as well, because RenderPageControl writes an empty
    // placeholder instead of the sheet when it is off.
    if (auto* Sheet = ComponentCast<const TkxTabSheet>(C); Sheet && !Sheet->RoleVisible)
      return false;
  }
  return true;
}

// Finds the grid on the parent record set's form that shows this subform, by the subform's design
// id. With no parent, form or matching grid there is nothing to restrict the rows, and the answer
// is true.
bool THtmlShow::AreRowsOpenToRole(const TSsRecordSet& SubForm) const {
  const TSsRecordSet* Parent = SubForm.GetParent();
  const TkxForm* ParentForm = Parent ? Parent->OwnForm() : nullptr;
  const TkxForm* Design = SubForm.GetForm();
  const TkxGrid* Grid = ParentForm && Design ? ParentForm->FindGrid(Design->Id) : nullptr;
  return !Grid || (IsShownForRole(*Grid) && IsControlEnabled(*Grid));
}

// Any single reason is enough: an expression on a control not marked editable, a record set whose
// edit status is not asOk, a role without the editing right, or a read-only counter. The enabled
// state is not considered here; CanChangeControl adds it.
bool THtmlShow::IsReadOnly(const TkxControl& Control) const {
  std::string Expr = GetExpression(&Control);
  if (!Trim(Expr).empty() && !GetEditable(&Control)) return true;
  if (RecordSet && RecordSet->EditStatus() != asOk) return true;
  if (Session && Session->MetaData() &&
      !Session->GetUserMan().CheckControlEditing(Session->RoleId, OwnerFormId(Control),
                                                 Control.Name))
    return true;
  if (auto* Counter = ComponentCast<const TkxCounter>(&Control); Counter && Counter->ReadOnly)
    return true;
  return false;
}

bool THtmlShow::CanChangeControl(const TkxControl& Control) const {
  return IsShownForRole(Control) && IsControlEnabled(Control) && !IsReadOnly(Control);
}

// A read-only control gets no change handler, so the page does not report edits for it.
std::string THtmlShow::GetChangeAttr(const TkxControl& Control) const {
  return IsReadOnly(Control) ? " readonly " : " onchange=\"fieldChange(this)\" ";
}

// A size of zero or less means no limit is written, and a read-only control needs none.
std::string THtmlShow::GetMaxLengthAttr(const TkxControl& Control) const {
  int32_t N = GetFieldSize(&Control);
  if (N <= 0 || IsReadOnly(Control)) return {};
  return " maxlength=" + std::to_string(N);
}

} // namespace kx
