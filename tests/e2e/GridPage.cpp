// Writes a record page of the lists fixture with its grids (Items record 1
// as the administrators see it: the Lines grid with its command bar and
// 100 of its rows, the Kinds query grid and the Lines query grid) as the
// browser test opens it: rendered into editform.html of the program folder
// given, under the file name given. Prints the design bounds of the grid
// boxes as JSON lines {"id", "left", "top", "width", "height"}.
#include "render/ControlsFixture.h"
#include "render/ListsFixture.h"

#include "base/AppPaths.h"
#include "data/Session.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "render/FieldInput.h"
#include "render/HtmlShow.h"
#include "render/PageTemplates.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  using namespace kx;
  if (argc != 3) {
    std::cerr << "usage: kxgridpage <program folder> <page file name>\n";
    return 2;
  }
  try {
    test::TListsDatabase Db(argv[1]);
    auto S = Db.NewSession(1, "e2e-grids");
    auto Made = std::make_unique<test::TStatusRecordSet>(*S, nullptr);
    Made->InitForm(*S->GetFormMan().FindForm(1));
    Made->OpenRecord(1);
    TSsRecordSet& RS = *S->FormRecordSets().Add(std::move(Made));
    S->FormId = 1;
    S->RecId = 1;
    THtmlShow H;
    H.Session = S.get();
    H.RecordSet = &RS;
    TkxForm& Form = *RS.OwnForm();
    auto& Lines = dynamic_cast<TkxGrid&>(*Form.FindComponent("grdLines"));
    auto& Kinds = dynamic_cast<TkxQueryGrid&>(*Form.FindComponent("qgKinds"));
    auto& All = dynamic_cast<TkxQueryGrid&>(*Form.FindComponent("qgLines"));
    std::string Content = H.RenderDataState() + H.RenderGrid(Lines, false) +
                          H.RenderQueryGrid(Kinds, false) + H.RenderQueryGrid(All, false);
    std::string Html = FillTemplate("editform.html", {{"[lng]", "en"},
                                                      {"[css]", H.GetStyleSheet()},
                                                      {"[javascript]", FormatSettingsScript()},
                                                      {"[title]", "Grids"},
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
    for (const TkxControl* C :
         {static_cast<const TkxControl*>(&Lines), static_cast<const TkxControl*>(&Kinds),
          static_cast<const TkxControl*>(&All)}) {
      std::string Id = C == &Lines ? "t2" : C == &Kinds ? "q1" : "q5";
      std::cout << "{\"id\":\"" << Id << "\",\"left\":" << C->Left() << ",\"top\":" << C->Top()
                << ",\"width\":" << C->Width() << ",\"height\":" << C->Height() << "}\n";
    }
    S.reset();
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    return 1;
  }
  return 0;
}
