#include "render/RowColoring.h"

#include "base/Colors.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "expr/ExprColoring.h"
#include "model/KxForm.h"
#include "model/KxReports.h"
#include "model/KxShapes.h"

#include <cstdint>

namespace kx {

namespace {

// The rule text of rule I, or "" when the rule has no parsed condition.
std::string RuleCss(const TRowColoring& C, int I) {
  if (!C.Trees.Tree(I)) return {};
  const TColoringData& R = *C.Rules.Items(I);
  std::string Decl = " {background-color:" + ColorToHtml(R.Color) + ";}";
  if (!R.FieldName.empty()) return "tr td." + C.Prefix + "td" + IntToStr(I) + Decl;
  return "." + C.Prefix + "tr" + IntToStr(I) + " td" + Decl;
}

} // namespace

std::string ColoringPrefix(const TkxForm* Form, const TReportData* Report) {
  // Appended rather than "q" + text: GCC 12 at -O3 warns falsely (-Wrestrict)
  // on a short literal put in front of a temporary string.
  std::string P = Report ? "q" : "fm";
  P += IntToStr(Report ? Report->Id : Form ? Form->Id : 0);
  return P;
}

void ColoringCss(const TRowColoring& C, std::string& Css) {
  for (int I = 0; I < C.Rules.Count(); ++I) {
    std::string Rule = RuleCss(C, I);
    if (!Rule.empty()) Css += Rule + "\n";
  }
}

void AddColoringCss(const TRowColoring& C, TStringList& Styles) {
  for (int I = 0; I < C.Rules.Count(); ++I) {
    std::string Rule = RuleCss(C, I);
    if (!Rule.empty()) Styles.AddObject(Rule, reinterpret_cast<void*>(intptr_t(1)));
  }
}

std::string GetColoringClass(const TRowColoring& C, std::string_view FieldName) {
  int I = C.Trees.FirstMatch(C.Rules, FieldName);
  if (I < 0) return {};
  return C.Prefix + (FieldName.empty() ? "tr" : "td") + IntToStr(I);
}

} // namespace kx
