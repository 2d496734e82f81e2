// The two list fields of a record page: the combo box (text, from its own
// fixed items written into the page or from another form's field loaded
// by getlist) and the lookup box (the id of a source record, shown by its
// display text). Each is a text input with an 18-pixel list button.
#include "render/HtmlShow.h"

#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/ComponentCast.h"
#include "model/KxFields.h"
#include "model/KxUsers.h"
#include "render/RenderMessages.h"

namespace kx {

namespace {

std::string Num(int64_t N) {
  return std::to_string(N);
}

} // namespace

// Builds one string in order: the text input, its list button and, for a fixed list that can be
// edited, the hidden list itself. The handlers and the list depend on two choices, where the items
// come from and whether the field is read-only; a read-only box still draws its button, but
// without a click handler.
std::string THtmlShow::RenderComboBox(TkxControl& Control) {
  const auto& Box = ComponentRef<const TkxComboBox>(Control);
  // Both ids are needed to load from another form's field; if either is 0 the box falls back to
  // its own Items.
  bool Fixed = Box.SourceTId == 0 || Box.SourceFId == 0;
  bool RO = IsReadOnly(Box);
  bool ChooseOnly = Box.Style == csDropDownList;
  std::string Id = Num(Box.Id);
  std::string Hidden = GetHiddenCss(Box);
  std::string Disabled = GetDisabledAttr(Box);
  std::string Change = GetChangeAttr(Box);
  // The input gives up 18 pixels so that input and button together fill Width: with Left 10 and
  // Width 120 the input spans 10 to 112 and the button 112 to 130.
  std::string Html =
      "<input type=text class=\"" + std::string(Fixed && ChooseOnly ? "fcbx " : "cbx ") +
      GetControlClass(Box) + "\" name=f" + Id + " id=f" + Id + GetFieldNameAttrs(Box) +
      // A combobox for a screen reader, its list shown or not (controls.js).
      (RO ? std::string()
          : std::string(" role=combobox aria-expanded=false") +
                (Fixed && ChooseOnly ? " aria-haspopup=listbox" : " aria-autocomplete=list")) +
      Disabled + " style=\"position: absolute; left: " + Num(Box.Left()) +
      "px; top: " + Num(Box.Top()) + "px; width: " + Num(Box.Width() - 18) +
      "px; height: " + Num(Box.Height()) + "px;" + Hidden + "\" tabindex=" + Num(TabIndexOf(&Box)) +
      " value=\"" + GetFieldValueText(Box) + "\"" + GetMaxLengthAttr(Box) + Change;
  // With readonly the text can only come from the list, so a click on the input opens it too. A
  // choose-only box with a loaded list does not get this attribute here.
  if (ChooseOnly && Fixed && !RO) Html += " readonly onclick=\"showFixedList()\"";
  if (!RO)
    Html += std::string(" onkeydown=\"") + (Fixed ? "fixedCbxKeyDown(" : "cbxKeyDown(") + ")\"";
  Html += "><button class=cbxbn type=button" + AriaLabelAttr(rsopenlist.Text()) + " " + Change +
          " style=\"position: absolute; left: " + Num(Box.Left() + Box.Width() - 18) +
          "px; top: " + Num(Box.Top()) + "px; width: 18px; height: " + Num(Box.Height()) + "px;" +
          Hidden + "\" tabindex=-1" + Disabled;
  if (!RO) Html += std::string(" onclick=\"") + (Fixed ? "showFixedList(" : "showList(") + ")\"";
  Html += "><i></i></button>";
  // The list starts hidden right below the input, as wide as input and button together. Its id is
  // the input's id plus the letter l, so field 7 has input f7 and list f7l.
  if (Fixed && !RO) {
    Html += "<div id=f" + Id +
            "l class=listcbx style=\"position: absolute; left: " + Num(Box.Left()) +
            "px; top: " + Num(Box.Top() + Box.Height()) + "px; width: " + Num(Box.Width()) +
            "px; overflow-x: hidden; overflow-y: scroll; border: 1px solid black; "
            "background: white; visibility: hidden;\"><table class=list><colgroup><col "
            "width=100%></colgroup>";
    for (int I = 0; I < Box.Items.Count(); ++I) {
      const std::string& Item = Box.Items[I];
      // A non-breaking space gives the row of an empty item its height, and the empty attribute
      // tells it from a row with text.
      Html += Item.empty() ? std::string("<tr><td empty>&nbsp;</td></tr>")
                           : "<tr><td>" + StrToPageText(Item) + "</td></tr>";
    }
    Html += "</table></div>";
  }
  return Html;
}

// Writes two inputs for one field: a hidden one with the stored value and a visible, always
// readonly one with the display text.
std::string THtmlShow::RenderLookupComboBox(TkxControl& Control) {
  auto& Box = ComponentRef<TkxLookupComboBox>(Control);
  // Both flags must be set to drop the button. Such a box then counts as read-only, so the rights
  // are not looked up and no handlers are written.
  bool NoList = Box.HideList && Box.HideButton;
  bool RO = IsReadOnly(Box) || NoList;
  int Access = 0;
  if (!RO) {
    if (Session && Session->MetaData()) {
      const TkxUserManager& Users = Session->GetUserMan();
      // Adds one for each right the role has on the source form, giving 0 to 3: a form it may see
      // and edit but not add to gives 2.
      Access = int(Users.CheckFormVisible(Session->RoleId, Box.SourceTId)) +
               int(Users.CheckFormEditing(Session->RoleId, Box.SourceTId)) +
               int(Users.CheckFormAdding(Session->RoleId, Box.SourceTId));
    } else {
      Access = 3;
    }
  }
  std::string Id = Num(Box.Id);
  std::string Hidden = GetHiddenCss(Box);
  std::string Disabled = GetDisabledAttr(Box);
  // Without an active record set there is no source text to look up, so the box shows empty.
  std::string Shown = RecordSet && RecordSet->Data().Active()
                          ? StrToPageText(RecordSet->GetLookupFieldText(Box))
                          : std::string();
  // The name f plus Id is on this hidden input, while the id attribute of the same spelling goes
  // to the visible one.
  std::string Html = "<input type=hidden name=f" + Id + " value=\"" + GetFieldValueText(Box) +
                     "\" onchange=\"fieldChange(this)\">";
  Html += "<input type=text class=\"lcbx " + GetControlClass(Box) + "\" id=f" + Id +
          GetFieldNameAttrs(Box) +
          (RO ? "" : " role=combobox aria-haspopup=listbox aria-expanded=false") + Disabled;
  // With no rights at all both attributes are left out, though the list handlers below are still
  // written.
  if (!RO && Access >= 1) Html += " data-fm=" + Num(Box.SourceTId) + " data-access=" + Num(Access);
  Html += " style=\"position: absolute; left: " + Num(Box.Left()) + "px; top: " + Num(Box.Top()) +
          "px; width: " + Num(Box.Width()) + "px; height: " + Num(Box.Height()) + "px;" + Hidden +
          "\" tabindex=" + Num(TabIndexOf(&Box)) + " readonly value=\"" + Shown;
  // The value attribute above is still open, so both branches must begin with its closing quote.
  if (!RO)
    Html += "\" extra-width=" + Num(Box.ListWidthExtra) +
            " onclick=\"showList()\" onkeydown=\"lcbxKeyDown()\"";
  else
    Html += "\"";
  Html += ">";
  if (NoList) return Html + "<span></span>";
  // Unlike the combo box, the button stands outside Width: with Left 10 and Width 120 it spans 130
  // to 148.
  Html += "<button class=cbxbn type=button" + AriaLabelAttr(rsopenlist.Text()) + " " + Disabled +
          " style=\"position: absolute; left: " + Num(Box.Left() + Box.Width()) +
          "px; top: " + Num(Box.Top()) + "px; width: 18px; height: " + Num(Box.Height()) + "px;" +
          Hidden + "\" tabindex=-1" +
          (RO ? std::string() : std::string(" onclick=\"showList()\"")) + "><i></i></button>";
  return Html;
}

} // namespace kx
