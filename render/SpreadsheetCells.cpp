// The cell fix of printed spreadsheets: the engine writes every typed value
// with a mark (CellMark + type letter + decimals + ";") in front; here each
// marked cell becomes a float, date or time cell with a data style of its
// own, and the marks go. Only paragraphs holding a mark are touched, and
// in them only the text nodes with marks: the spans, spaces, tabs and line
// breaks of every other text stay as the template had them. A mark can come
// only from the engine (CellMark is no XML text character, and the engine
// drops it from the values it prints), so stored text prints as it is.
#include "render/PrintToTemplate.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/SysUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

namespace kx {

namespace {

struct TMarker {
  char Type = 's';
  int Decimals = 0;
};

// Removes the marks from S; their number, the last one in Last.
int StripMarkers(std::string& S, TMarker& Last) {
  int Count = 0;
  size_t P = 0;
  while ((P = S.find(CellMark, P)) != std::string::npos) {
    size_t Q = P + 1;
    if (Q >= S.size() || !std::isalpha(static_cast<unsigned char>(S[Q]))) {
      ++P;
      continue;
    }
    const char Type = S[Q++];
    size_t D = Q;
    int Decimals = 0;
    // Decimals are a design's precision: a longer run of digits is text.
    while (Q < S.size() && std::isdigit(static_cast<unsigned char>(S[Q])) && Q - D < 4)
      Decimals = Decimals * 10 + (S[Q++] - '0');
    if (Q >= S.size() || S[Q] != ';' || Q == D) {
      ++P;
      continue;
    }
    Last.Type = Type;
    Last.Decimals = Decimals;
    S.erase(P, Q + 1 - P);
    ++Count;
  }
  return Count;
}

// Visits the nodes below Root in document order; Visit answers whether to
// go below the node it was given. A loop, not recursion: how deep a
// template nests must not decide whether the thread's stack holds.
template <class TVisit>
void ForEachBelow(pugi::xml_node Root, TVisit Visit) {
  pugi::xml_node N = Root.first_child();
  while (N) {
    if (Visit(N) && N.first_child()) {
      N = N.first_child();
      continue;
    }
    while (N != Root && !N.next_sibling())
      N = N.parent();
    if (N == Root) return;
    N = N.next_sibling();
  }
}

bool IsElement(pugi::xml_node N, std::string_view Name) {
  return N.type() == pugi::node_element && Name == N.name();
}

void CollectText(pugi::xml_node N, std::vector<pugi::xml_node>& Texts) {
  ForEachBelow(N, [&](pugi::xml_node C) {
    if (C.type() == pugi::node_pcdata || C.type() == pugi::node_cdata) Texts.push_back(C);
    return C.type() == pugi::node_element;
  });
}

void CollectParagraphs(pugi::xml_node N, std::vector<pugi::xml_node>& Ps) {
  ForEachBelow(N, [&](pugi::xml_node C) {
    if (C.type() != pugi::node_element) return false;
    if (IsElement(C, "text:p")) {
      Ps.push_back(C);
      return false;
    }
    return true;
  });
}

void SetAttr(pugi::xml_node N, const char* Name, const std::string& Value) {
  pugi::xml_attribute A = N.attribute(Name);
  if (!A) A = N.append_attribute(Name);
  A.set_value(Value.c_str());
}

std::string Pad2(int V) {
  std::string S = std::to_string(V);
  return S.size() < 2 ? "0" + S : S;
}

class TCellFixer {
public:
  explicit TCellFixer(pugi::xml_document& Doc) : FDoc(Doc) {}

  void Walk(pugi::xml_node N) {
    ForEachBelow(N, [&](pugi::xml_node C) {
      if (C.type() != pugi::node_element) return false;
      const std::string_view Name = C.name();
      if (Name == "office:automatic-styles" && !FStyles) FStyles = C;
      if (Name == "draw:frame") C.remove_attribute("table:end-cell-address");
      if (Name == "table:table-cell") FixCell(C);
      return true;
    });
  }

  // A typed value printed outside a cell (a header, a text box, an
  // attribute) keeps its text; its mark goes, with any lone CellMark, which
  // would leave the document unreadable.
  static void RemoveLeftMarks(pugi::xml_node N) {
    auto Clean = [](const char* Value, std::string& S) {
      if (!std::strchr(Value, CellMark)) return false;
      S = Value;
      TMarker Unused;
      StripMarkers(S, Unused);
      S.erase(std::remove(S.begin(), S.end(), CellMark), S.end());
      return true;
    };
    std::string S;
    ForEachBelow(N, [&](pugi::xml_node C) {
      if (C.type() == pugi::node_pcdata || C.type() == pugi::node_cdata) {
        if (Clean(C.value(), S)) C.set_value(S.c_str());
        return false;
      }
      if (C.type() != pugi::node_element) return false;
      for (pugi::xml_attribute A : C.attributes())
        if (Clean(A.value(), S)) A.set_value(S.c_str());
      return true;
    });
  }

  void FixRepeatedRows(pugi::xml_node N) {
    ForEachBelow(N, [&](pugi::xml_node C) {
      if (C.type() != pugi::node_element) return false;
      if (IsElement(C, "table:table")) {
        pugi::xml_node Last;
        FindLastRow(C, Last);
        if (Last) SetAttr(Last, "table:number-rows-repeated", "1");
      }
      return true;
    });
  }

private:
  static void FindLastRow(pugi::xml_node N, pugi::xml_node& Last) {
    ForEachBelow(N, [&](pugi::xml_node C) {
      if (C.type() != pugi::node_element) return false;
      if (IsElement(C, "table:table")) return false; // a sheet of its own
      if (IsElement(C, "table:table-row")) Last = C;
      return true;
    });
  }

  void FixCell(pugi::xml_node Cell) {
    std::vector<pugi::xml_node> Ps;
    CollectParagraphs(Cell, Ps);
    TMarker M;
    int LastCount = 0;
    bool Grouping = false;
    std::string Clean;
    const TFormatSettingsPtr FS = DefaultFormatSettings();
    const char Sep = FS->ThousandSeparator;
    for (pugi::xml_node P : Ps) {
      std::vector<pugi::xml_node> Texts;
      CollectText(P, Texts);
      int Count = 0;
      TMarker Here = M;
      std::vector<pugi::xml_node> Marked;
      for (pugi::xml_node T : Texts) {
        std::string S = T.value();
        int N = StripMarkers(S, Here);
        if (N == 0) continue;
        Count += N;
        T.set_value(S.c_str());
        Marked.push_back(T);
      }
      LastCount = Count;
      if (Count == 0) continue;
      M = Here;
      Clean.clear();
      for (pugi::xml_node T : Texts)
        Clean += T.value();
      std::string NoSep = Clean;
      if (Sep) NoSep.erase(std::remove(NoSep.begin(), NoSep.end(), Sep), NoSep.end());
      double Num;
      TDateTime D;
      if (Count > 1 || (M.Type == 'n' && !TryStrToFloat(NoSep, Num)) ||
          (M.Type == 'd' && !TryStrToDate(Clean, D)) || (M.Type == 't' && !TryStrToTime(Clean, D)))
        M.Type = 's';
      Grouping = false;
      if (M.Type == 'n' && Sep && Clean.find(Sep) != std::string::npos) {
        Grouping = true;
        for (pugi::xml_node T : Marked) {
          std::string S = T.value();
          S.erase(std::remove(S.begin(), S.end(), Sep), S.end());
          T.set_value(S.c_str());
        }
        Clean = NoSep;
      }
    }
    if (LastCount != 1 || Ps.size() != 1) return;

    pugi::xml_attribute StyleAttr = Cell.attribute("table:style-name");
    const std::string Base = StyleAttr ? StyleAttr.value() : "Default";
    const std::string NewName = Base + std::string(1, M.Type) +
                                (M.Type == 'n' && Grouping ? "g" : "") + std::to_string(M.Decimals);
    if (FMade.insert(NewName).second) AddStyles(Base, NewName, M, Grouping);
    SetAttr(Cell, "table:style-name", NewName);

    TDateTime D;
    double Num;
    std::string NoSep = Clean;
    if (M.Type == 'd' && TryStrToDate(Clean, D)) {
      int Y, Mo, Dd;
      DecodeDate(D, Y, Mo, Dd);
      SetAttr(Cell, "office:date-value", Pad2(Y) + "-" + Pad2(Mo) + "-" + Pad2(Dd) + "T00:00:00");
      SetAttr(Cell, "office:value-type", "date");
      Cell.remove_attribute("calcext:value-type");
    } else if (M.Type == 't' && TryStrToTime(Clean, D)) {
      int H, Mi, S, Ms;
      DecodeTime(D, H, Mi, S, Ms);
      SetAttr(Cell, "office:time-value",
              "PT" + std::to_string(H) + "H" + std::to_string(Mi) + "M" + std::to_string(S) + "S");
      SetAttr(Cell, "office:value-type", "time");
      Cell.remove_attribute("calcext:value-type");
    } else if (M.Type == 'n' && TryStrToFloat(NoSep, Num)) {
      TFormatSettings Dot = *FS;
      Dot.DecimalSeparator = '.';
      SetAttr(Cell, "office:value", FloatToStr(Num, Dot));
      SetAttr(Cell, "office:value-type", "float");
      Cell.remove_attribute("calcext:value-type");
    }
  }

  pugi::xml_node Styles() {
    if (!FStyles) {
      pugi::xml_node Root = FDoc.document_element();
      FStyles = Root.prepend_child("office:automatic-styles");
    }
    return FStyles;
  }

  void AddStyles(const std::string& Base, const std::string& NewName, const TMarker& M,
                 bool Grouping) {
    pugi::xml_node S = Styles();
    const std::string DataName = "N" + NewName;
    auto Long = [](pugi::xml_node Parent, const char* Name) {
      Parent.append_child(Name).append_attribute("number:style").set_value("long");
    };
    auto Text = [](pugi::xml_node Parent, const char* T) {
      Parent.append_child("number:text").text().set(T);
    };
    if (M.Type == 'n') {
      pugi::xml_node N = S.append_child("number:number-style");
      N.append_attribute("style:name").set_value(DataName.c_str());
      pugi::xml_node Num = N.append_child("number:number");
      Num.append_attribute("number:decimal-places").set_value(std::to_string(M.Decimals).c_str());
      Num.append_attribute("number:min-integer-digits").set_value("1");
      if (Grouping) Num.append_attribute("number:grouping").set_value("true");
    } else if (M.Type == 'd') {
      pugi::xml_node N = S.append_child("number:date-style");
      N.append_attribute("style:name").set_value(DataName.c_str());
      Long(N, "number:day");
      Text(N, ".");
      Long(N, "number:month");
      Text(N, ".");
      Long(N, "number:year");
    } else if (M.Type == 't') {
      pugi::xml_node N = S.append_child("number:time-style");
      N.append_attribute("style:name").set_value(DataName.c_str());
      Long(N, "number:hours");
      if (M.Decimals > 0) {
        Text(N, ":");
        Long(N, "number:minutes");
      }
      if (M.Decimals > 1) {
        Text(N, ":");
        Long(N, "number:seconds");
      }
    }
    pugi::xml_node Copy;
    if (Base != "Default") {
      for (pugi::xml_node C : S.children("style:style"))
        if (Base == C.attribute("style:name").value()) {
          Copy = S.append_copy(C);
          break;
        }
    }
    if (!Copy) Copy = S.append_child("style:style");
    SetAttr(Copy, "style:name", NewName);
    if (M.Type != 's') SetAttr(Copy, "style:data-style-name", DataName);
    SetAttr(Copy, "style:family", "table-cell");
  }

  pugi::xml_document& FDoc;
  pugi::xml_node FStyles;
  std::set<std::string> FMade;
};

} // namespace

std::string FixSpreadsheetCells(const std::string& ContentXml) {
  pugi::xml_document Doc;
  // Whitespace-only text is content here: a blank between two spans.
  pugi::xml_parse_result R = Doc.load_buffer(
      ContentXml.data(), ContentXml.size(),
      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!R)
    throw Exception(std::string("The printed spreadsheet is no well-formed XML: ") +
                    R.description() + " at byte " + std::to_string(R.offset));
  TCellFixer Fixer(Doc);
  Fixer.Walk(Doc.document_element().parent());
  TCellFixer::RemoveLeftMarks(Doc);
  Fixer.FixRepeatedRows(Doc);
  std::ostringstream Out;
  Doc.save(Out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(Out).str();
}

} // namespace kx
