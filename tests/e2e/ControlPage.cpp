// Writes the record page of the controls fixture (form 2, record 1, seen by
// the clerks' role, its group box disabled and one counter hidden) as the
// browser test opens it: the controls rendered into editform.html of the
// program folder given, under the file name given. Prints the design
// bounds of every control as JSON lines: {"id", "in", "left", "top",
// "width", "height", "sized"}, "in" being the id of the element the
// control is placed in ("" for the form).
#include "render/ControlsFixture.h"

#include "base/AppPaths.h"
#include "base/CompilerQuirks.h"
#include "data/Session.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxPivotGrid.h"
#include "render/FieldInput.h"
#include "render/HtmlShow.h"
#include "render/PageTemplates.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using namespace kx;

std::string ElementId(const TkxControl& C) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  if (auto* F = dynamic_cast<const TkxField*>(&C)) return "f" + std::to_string(F->Id);
  if (auto* P = dynamic_cast<const TkxPivotGrid*>(&C)) return "pgrid" + std::to_string(P->Id);
  KX_GCC12_NO_FALSE_RESTRICT_END
  return C.Name;
}

void PrintBounds(const TkxWinControl& Container, const std::string& In) {
  for (TkxControl* C : Container.ControlList()) {
    bool Sized = !dynamic_cast<TkxLabel*>(C);
    if (!dynamic_cast<TkxTabSheet*>(C))
      std::cout << "{\"id\":\"" << ElementId(*C) << "\",\"in\":\"" << In
                << "\",\"left\":" << C->Left() << ",\"top\":" << C->Top()
                << ",\"width\":" << C->Width() << ",\"height\":" << C->Height()
                << ",\"sized\":" << (Sized ? "true" : "false") << "}\n";
    if (auto* W = dynamic_cast<TkxWinControl*>(C)) PrintBounds(*W, ElementId(*C));
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kxcontrolpage <program folder> <page file name>\n";
    return 2;
  }
  try {
    test::TControlsDatabase Db(argv[1]);
    auto S = Db.NewSession(2, "e2e");
    auto& RS = test::TControlsDatabase::Open(*S, 2, 1);
    TkxForm& Form = *RS.OwnForm();
    dynamic_cast<TkxControl&>(*Form.FindComponent("GroupBox1")).SetEnabled(false);
    dynamic_cast<TkxControl&>(*Form.FindComponent("Counter2")).Hide();
    THtmlShow H;
    H.Session = S.get();
    H.RecordSet = &RS;
    std::string Content = H.RenderDataState() + H.RenderControls(Form);
    std::string Html = FillTemplate(
        "editform.html", {{"[lng]", "en"},
                          {"[css]", H.GetStyleSheet()},
                          {"[javascript]", FormatSettingsScript()},
                          {"[title]", "Controls"},
                          {"[user]", ""},
                          {"[sidebar]", ""},
                          {"[tabs]", ""},
                          {"[buttons]", ""},
                          {"[errors]", ""},
                          {"[content]", Content},
                          {"[debug]", ""}});
    std::ofstream Out(GetHtmlPath() + argv[2], std::ios::binary | std::ios::trunc);
    Out << Html;
    if (!Out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    PrintBounds(Form, "");
    S.reset();
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    return 1;
  }
  return 0;
}
