// The value inputs of filter conditions and report parameters, one class
// of field after the other on the controls design, with values that need
// escaping and stored values the filter commands never write.
#include "render/ControlsFixture.h"

#include "base/FormatSettings.h"
#include "data/Session.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "render/FilterValues.h"
#include "render/HtmlShow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

// The database is built once for the suite and shared through a static pointer, so a change one
// test makes to it stays for the tests after it.
class FilterWidget : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db = new test::TControlsDatabase(); }
  static void TearDownTestSuite() {
    delete Db;
    Db = nullptr;
  }
  static test::TControlsDatabase* Db;
};
test::TControlsDatabase* FilterWidget::Db = nullptr;

// Renders the input of one field at a time from a stored filter text and looks for the expected
// piece of markup in the result.
TEST_F(FilterWidget, InputsByClass) {
  // The formats are process-wide, so they are set here rather than left to whatever ran before in
  // the same process.
  SetDefaultFormatSettings(ServerFormatSettings());
  std::unique_ptr<TSession> S = Db->NewSession(1, "filterwidget");
  THtmlShow Show;
  Show.Session = S.get();
  // The form is reached through the session's form manager, so S has to stay alive while Form and
  // its fields are used.
  const TkxForm& Form = *S->GetFormMan().FindForm(2);
  struct TCase {
    const char* Name;
    int32_t Id;
    std::string Text;
    std::string Want; // a part of the markup
  };
  // Range fields split the text at the " .. " mark: "1 .. 2" fills From with 1 and To with 2, and
  // "5 .. " leaves To empty. Text without the mark goes into To, as the 7 of field 215 shows.
  // Quotes, angle brackets and ampersands are escaped, and in a list item an opening square
  // bracket becomes &#91; too. An empty list item is still written as a row, holding a
  // non-breaking space.
  const std::vector<TCase> Cases = {
      {"memo escapes", 211, "a\"<b>",
       "<input class=single aria-label=\"Notes\" type=text value=\"a&quot;&lt;b&gt;\">"},
      {"file as text", 225, "x",
       "<input class=single aria-label=\"Contract\" type=text value=\"x\">"},
      {"number range", 205, "1 .. 2",
       "<input class=one aria-label=\"Amount: From\" type=text value=\"1\"><input class=two "
       "aria-label=\"Amount: To\" "
       "type=text value=\"2\">"},
      {"counter open end", 213, "5 .. ",
       "<input class=one aria-label=\"No: From\" type=text value=\"5\"><input class=two "
       "aria-label=\"No: To\" "
       "type=text value=\"\">"},
      {"record id without a range mark", 215, "7",
       "<input class=one aria-label=\"Code: From\" type=text value=\"\"><input class=two "
       "aria-label=\"Code: To\" type=text value=\"7\">"},
      {"time", 210, "07:05:00 .. ",
       "<input class=onebn aria-label=\"Call at: From\" type=text value=\"07:05:00\"><button "
       "type=button class=inpbn "
       "aria-label=\"Choose a time\" onclick=\"showTime(this)\"><img src=\"/img/time.svg"
       "\" alt=\"\"></button><input class=twobn aria-label=\"Call at: To\" type=text "
       "value=\"\"><button type=button"
       " class=inpbn aria-label=\"Choose a time\" onclick=\"showTime(this)\">"},
      {"check box yes", 212, "1", "<option value=1 selected>Yes</option><option value=0 >No"},
      {"check box none", 212, "", "<option value=1 >Yes</option><option value=0 >No"},
      {"fixed combo, empty item", 220, "Large",
       "<input class=cbx aria-label=\"Size\" role=combobox aria-autocomplete=list "
       "aria-expanded=false type=text value=\"Large\" "
       "onkeydown=\"fixedCbxKeyDown()\"><butt"
       "on class=cbxbn type=button aria-label=\"Open the list\" tabindex=-1 onclick=\"sh"
       "owFixedList()\"><i></i></button><div class=listcbx"},
      {"fixed combo list", 220, "", "<tr><td>Small</td></tr><tr><td empty>&nbsp;</td></tr>"},
      {"fixed combo item is text", 219, "", "<tr><td>Blue &amp; &lt;i&gt;&#91;x]</td></tr>"},
      {"combo of a source form", 221, "a<",
       "<input class=cbx aria-label=\"Town\" role=combobox aria-autocomplete=list "
       "aria-expanded=false type=text value=\"a&lt;\" "
       "onkeydown=\"cbxKeyDown()\"><button cl"
       "ass=cbxbn type=button aria-label=\"Open the list\" tabindex=-1 onclick=\"showLis"
       "t()\">"},
      {"object field shows its source's inputs", 218, "<",
       "<input class=single aria-label=\"City\" type=text value=\"&lt;\">"},
  };
  for (const TCase& C : Cases) {
    const TkxField* F = Form.FindById(C.Id);
    // Stops the test when the design lacks the field, because F is dereferenced next.
    ASSERT_NE(F, nullptr) << C.Name;
    const std::string H = Show.FilterValueWidget(*F, C.Text);
    // Only a part has to match, so a row can pin one detail; a failure prints the whole markup.
    EXPECT_NE(H.find(C.Want), std::string::npos) << C.Name << ": " << H;
  }
  // No list follows a combo of a source form.
  EXPECT_EQ(Show.FilterValueWidget(*Form.FindById(221), "").find("listcbx"), std::string::npos);
}

// The opposite direction: two input values are joined into one stored text. Kinds 2 and 9 are
// ranges, so "10" with an empty end gives "10 .. ", the form the widget splits again. Two empty
// ends give an empty text, not a bare mark. Kinds 1 and 5 keep just the first value, so "a" and
// "b" give "a".
TEST(FilterValueText, RangesAndPlainValues) {
  EXPECT_EQ(FilterValueText(2, "10", ""), "10 .. ");
  EXPECT_EQ(FilterValueText(2, "", ""), "");
  EXPECT_EQ(FilterValueText(9, "", "4"), " .. 4");
  EXPECT_EQ(FilterValueText(1, "a", "b"), "a");
  EXPECT_EQ(FilterValueText(5, "3", ""), "3");
}

} // namespace
} // namespace kx
