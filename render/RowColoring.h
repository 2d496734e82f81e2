// Row colouring of lists and grids: the CSS rules made from a record set's
// colouring rules and the class that marks a row or a cell whose rule
// matches the current record. Rule i of a record set with class prefix P
// colours the class P + "tr" + i (the whole row) or P + "td" + i (the cell
// of its field).
#pragma once

#include <string>
#include <string_view>

namespace kx {

class TColoringList;
class TColoringTrees;
class TkxForm;
class TReportData;
class TStringList;

// The colouring of one record set: the rules of its form or query design,
// the trees the record set parsed of them, and its class prefix.
struct TRowColoring {
  const TColoringList& Rules;
  const TColoringTrees& Trees;
  std::string Prefix;
};

// "q" + the report's Id when the record set shows a query or report, else
// "fm" + the form's Id.
std::string ColoringPrefix(const TkxForm* Form, const TReportData* Report);

// Appends one CSS rule per rule with a parsed condition, each followed by LF.
void ColoringCss(const TRowColoring& C, std::string& Css);
// Adds the same rules to a renderer's Styles as raw entries (object 1),
// written out unchanged rather than as a class body.
void AddColoringCss(const TRowColoring& C, TStringList& Styles);
// The class of the first rule for FieldName ("" for the row) that matches
// the current record; "" when none does. A condition that raises passes its
// exception on.
std::string GetColoringClass(const TRowColoring& C, std::string_view FieldName);

} // namespace kx
