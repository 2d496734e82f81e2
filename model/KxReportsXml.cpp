/*
 * Turns a report design into one XML string and fills a design from such a text. Writing appends
 * element after element to a single string, with helpers for field paths, fonts, columns and the
 * grid. Reading is event-driven: start tags add objects to the design and remember the current
 * source, field step and column, so that nested elements find their owner. Both sides must agree
 * on each attribute's escaping, since a value written escaped has to be decoded on reading and a
 * raw one must not be. The sort order travels as text and becomes column pointers when the grid
 * element ends. After parsing, a check rejects a text that stops inside the report.
 */
#include "model/KxReportsXml.h"

#include "base/Colors.h"
#include "base/Exceptions.h"
#include "base/SAXBaseReader.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "model/KxReports.h"

#include <cstdlib>
#include <istream>
#include <ostream>

namespace kx {

namespace {

// Indexed by the pen style's number, so the names must stand in the order of the enum's values.
const char* const PenStyleNames[] = {"psSolid",      "psDash",        "psDot",     "psDashDot",
                                     "psDashDotDot", "psinsideFrame", "psPattern", "psClear"};

// Builds one element at a time. Raw attributes cannot hold a double quote in
// the stored format; the writer turns one into &quot; so that the document
// stays well-formed (the reader does not decode it back).
class TXmlOut {
public:
  // Keeps a reference to the caller's string, which must outlive the writer.
  explicit TXmlOut(std::string& Out) : FOut(Out) {}

  // Leaves the start tag unfinished so that attributes can follow; EndStart or SelfClose must then
  // finish it. Open("total").Raw("field", "f3").SelfClose() gives <total field="f3"/>.
  TXmlOut& Open(const char* Element) {
    FOut += '<';
    FOut += Element;
    return *this;
  }
  TXmlOut& Raw(const char* Name, std::string_view Value) {
    return Attr(Name, StringReplaceAll(Value, "\"", "&quot;"));
  }
  // An attribute written this way is read back through XmlToStr; one written with Raw is taken as
  // it stands.
  TXmlOut& Esc(const char* Name, std::string_view Value) { return Attr(Name, StrToXml(Value)); }
  // Used for the help text, whose reading counterpart is XmlToStrKeepEntities.
  TXmlOut& EscKeepEntities(const char* Name, std::string_view Value) {
    return Attr(Name, StrToXmlKeepEntities(Value));
  }
  TXmlOut& Int(const char* Name, int64_t Value) { return Attr(Name, IntToStr(Value)); }
  TXmlOut& Bool(const char* Name, bool Value) { return Attr(Name, Bool2Str(Value)); }
  TXmlOut& Color(const char* Name, TColor Value) { return Attr(Name, ColorToString(Value)); }
  void EndStart() { FOut += '>'; }
  void SelfClose() { FOut += "/>"; }
  void Close(const char* Element) {
    FOut += "</";
    FOut += Element;
    FOut += '>';
  }

private:
  // Expects a value that is already fit to stand between double quotes; nothing is escaped here,
  // so text must come in through Raw or one of the Esc methods.
  TXmlOut& Attr(const char* Name, std::string_view Escaped) {
    FOut += ' ';
    FOut += Name;
    FOut += "=\"";
    FOut += Escaped;
    FOut += '"';
    return *this;
  }
  std::string& FOut;
};

// A path is written as nested elements, one step inside the other; the
// steps are walked in a loop, as a stored path may be of any depth.
void WriteField(TXmlOut& X, const TRpField& First) {
  // Counts the start tags that still need a closing tag. For a path of three steps it reaches 2:
  // the innermost step closes itself, then two </field> follow.
  size_t Open = 0;
  for (const TRpField* Step = &First; Step; Step = Step->SubField.get()) {
    const TRpField& F = *Step;
    X.Open("field")
        .Raw("name", F.Name)
        .Int("type", F.Tp)
        .Int("tid", F.TId)
        .Int("fid", F.FId)
        .Bool("param", F.Param)
        .Bool("visible", F.Visible)
        .Bool("not", F.IsNot)
        .Bool("null", F.Null)
        .Bool("zero", F.Zero)
        .Raw("value", F.Value)
        .Int("func", F.Func)
        .Int("id", F.Id);
    // The last step leaves the loop with its start tag unfinished, for SelfClose below. As First
    // is never null, the loop ends here and not by its condition.
    if (!F.SubField) break;
    X.EndStart();
    ++Open;
  }
  X.SelfClose();
  for (; Open > 0; --Open)
    X.Close("field");
}

// The "height" attribute is given Size(); on reading, the number goes through
// FontSizeOfStoredHeight before it becomes a size again.
void WriteFont(TXmlOut& X, const char* Element, const TkxFont& F) {
  TFontStyles S = F.Style();
  X.Open(Element)
      .Raw("name", F.Name())
      .Int("height", F.Size())
      .Color("color", F.Color())
      .Bool("bold", S & FontStyleBit(fsBold))
      .Bool("italic", S & FontStyleBit(fsItalic))
      .Bool("underline", S & FontStyleBit(fsUnderline))
      .Bool("strikeout", S & FontStyleBit(fsStrikeOut))
      .SelfClose();
}

void WriteColumn(TXmlOut& X, const TRpGridColumn& C) {
  X.Open("column")
      .Color("color", C.Color)
      .Color("fixedcolor", C.FixedColor)
      .Raw("caption", C.Caption)
      .Int("width", C.Width)
      .Raw("fieldname", C.FieldName)
      .Int("index", C.Index)
      .Bool("visible", C.Visible);
  // The alignment is stored only when it was set by hand. Without these attributes the reader
  // leaves both members as AddColumn made them, so a new column has to start with automatic
  // alignment; the same goes for the layout below.
  if (!C.AutoAlignment) X.Bool("autoalignment", false).Int("alignment", C.Alignment);
  if (!C.AutoLayout) X.Bool("autolayout", false).Int("layout", C.Layout);
  // The values left out here, 0 and 1, are those ReadColumn assumes for an absent attribute.
  // Change one side and the other must follow.
  if (C.TitleAlignment != 0) X.Int("titlealignment", C.TitleAlignment);
  if (C.TitleLayout != 1) X.Int("titlelayout", C.TitleLayout);
  // The fonts are child elements, so the start tag has to be finished first.
  X.EndStart();
  WriteFont(X, "font", C.Font);
  WriteFont(X, "titlefont", C.TitleFont);
  X.Close("column");
}

void WriteGrid(TXmlOut& X, const TRpGrid& G) {
  // A style above psClear is written as psSolid, which keeps the index from running past the end
  // of PenStyleNames.
  int Style = G.GridLineStyle <= psClear ? G.GridLineStyle : psSolid;
  X.Open("grid")
      .Color("color", G.Color)
      .Color("alternatecolor", G.AlternateColor)
      .Color("selectedcolor", G.SelectedColor)
      .Color("selectedtextcolor", G.SelectedTextColor)
      .Color("inactiveselectedcolor", G.InactiveSelectedColor)
      .Color("inactiveselectedtextcolor", G.InactiveSelectedTextColor)
      .Color("fixedcolor", G.FixedColor)
      .Color("gridlinecolor", G.GridLineColor)
      .Raw("gridlinestyle", PenStyleNames[Style])
      .Int("defaultrowheight", G.DefaultRowHeight)
      .Bool("vertlines", G.VertLines)
      .Bool("horzlines", G.HorzLines)
      .Bool("flat", G.Flat)
      .Bool("wordwrap", G.WordWrap)
      .Bool("rowselect", G.RowSelect)
      .Bool("rowhighlight", G.RowHighlight)
      .Bool("cellellipsis", G.CellEllipsis)
      .Bool("showhints", G.ShowHints)
      .Bool("thumbtracking", G.ThumbTracking)
      .Bool("colmove", G.ColMove)
      .Bool("allowchangesort", G.AllowChangeSort)
      .Bool("indicator", G.Indicator)
      .Bool("rowdelbn", G.ShowRowDeleteButton)
      .EndStart();
  // Written outside any column element, which is how the reader knows that these two fonts belong
  // to the grid.
  WriteFont(X, "font", G.Font);
  WriteFont(X, "titlefont", G.TitleFont);
  X.Open("columns").EndStart();
  for (const auto& C : G.Columns)
    WriteColumn(X, *C);
  X.Close("columns");
  X.Close("grid");
}

// The sort list as stored: field names, "*" before a descending one, ";" between.
std::string SortOrderText(const TRpGrid& G) {
  // Descending f3 followed by ascending f7 gives "*f3;f7". ApplySortOrder takes the same form
  // apart.
  std::string S;
  for (const auto& E : G.SortCols) {
    if (!S.empty()) S += ';';
    if (E->Desc) S += '*';
    S += E->Col->FieldName;
  }
  return S;
}

// Fills the design from parse events. Elements are told apart by name alone, without a look at
// their parent; wrappers such as "sources" or "columns" match no branch and need none. What
// belongs to what follows from FSource, FField and FColumn, so the start and end handlers must
// keep these in step with the text.
class TRpReader : public TSAXBaseReader {
public:
  explicit TRpReader(TReportData& Report) : FRp(Report) {}

protected:
  void DoStartElement(const std::string&, const std::string& Name, const std::string&,
                      const TXmlAttributes& A) override {
    if (Name == "source") {
      // Stays current after the source's end tag, until the next source begins; the fields that
      // follow are added to it.
      FSource = FRp.Sources.AddSource();
      FSource->Kind = TRpSourceKind(GetInt(A, "kind"));
      FSource->Id = GetInt(A, "id");
      FSource->TId = GetInt(A, "tid");
      FSource->Filter = XmlToStr(GetStr(A, "filter"));
    } else if (Name == "field") {
      ReadField(A);
    } else if (Name == "sqlfield") {
      TSQLField* F = FRp.SQLFields.AddSQLField();
      F->Name = XmlToStr(GetStr(A, "name"));
      F->FieldNameDS = XmlToStr(GetStr(A, "field"));
      F->Tp = TRpFieldType(GetInt(A, "tp"));
      F->DisplayFormat = XmlToStr(GetStr(A, "format"));
    } else if (Name == "reportdata") {
      ++FOpenRoots;
      ReadReportData(A);
    } else if (Name == "grid") {
      ReadGrid(A);
    } else if (Name == "column") {
      ReadColumn(A);
    } else if (Name == "font") {
      // Inside a column the font is the column's, elsewhere the grid's.
      ReadFont(A, FColumn ? FColumn->Font : FRp.Grid.Font);
    } else if (Name == "titlefont") {
      ReadFont(A, FColumn ? FColumn->TitleFont : FRp.Grid.TitleFont);
    } else if (Name == "calcfield") {
      TRpCalcField* F = FRp.CalcFields.AddCalcField();
      F->Name = XmlToStr(GetStr(A, "name"));
      F->Expression = XmlToStr(GetStr(A, "expression"));
      F->Id = GetInt(A, "id");
      F->Tp = TRpFieldType(GetInt(A, "tp"));
      F->Size = GetInt(A, "size");
      if (F->Tp == flNone) { // designs of old versions stored no type: text
        F->Tp = flText;
        F->Size = 200;
      }
    } else if (Name == "total") {
      TRpTotalData* T = FRp.Totals.AddTotal();
      // Caption and field are written raw, so unlike their neighbours they are not decoded.
      T->Caption = GetStr(A, "caption");
      T->FieldName = GetStr(A, "field");
      T->Func = TRpTotalFunc(GetInt(A, "func"));
    } else if (Name == "coloringdata") {
      TColoringData* C = FRp.Coloring.Add();
      C->Color = StringToColor(GetStr(A, "color"));
      C->FieldName = XmlToStr(GetStr(A, "fieldname"));
      C->Expression = XmlToStr(GetStr(A, "expression"));
    } else if (Name == "template") {
      FRp.Templates.Add(XmlToStr(GetStr(A, "filename")));
    } else if (Name == "printfield") {
      // Each pair is held as one "name=value" string; the writer splits it again with Names and
      // ValueFromIndex.
      FRp.PrintFields.Add(XmlToStr(GetStr(A, "name")) + "=" + XmlToStr(GetStr(A, "value")));
    }
  }

  void DoEndElement(const std::string&, const std::string& Name, const std::string&) override {
    if (Name == "reportdata") {
      --FOpenRoots;
    } else if (Name == "field") {
      // Steps back out to the enclosing step. At the end of a path this relies on the first step's
      // Parent being null, so that the next field starts a new path in the source. The innermost
      // step is stored self-closed, so an end event is needed for that form too. FField is null
      // here when the field was dropped.
      if (FField) FField = FField->Parent;
    } else if (Name == "column") {
      // From here on, font elements go to the grid again.
      FColumn = nullptr;
    } else if (Name == "grid") {
      ApplySortOrder();
    }
  }

private:
  void ReadField(const TXmlAttributes& A) {
    TRpField* F;
    // A step is still open, so this element is nested in it and continues the path; otherwise it
    // begins a new one.
    if (FField) {
      F = FField->AddSubField();
    } else {
      // Stored designs never hold a field outside a source; one is dropped.
      if (!FSource) return;
      F = FSource->Fields.AddField();
    }
    F->Name = GetStr(A, "name");
    F->Tp = TRpFieldType(GetInt(A, "type"));
    F->TId = GetInt(A, "tid");
    F->FId = GetInt(A, "fid");
    F->Param = GetBool(A, "param");
    F->Visible = GetBool(A, "visible");
    F->IsNot = GetBool(A, "not");
    F->Null = GetBool(A, "null");
    F->Zero = GetBool(A, "zero");
    F->Value = GetStr(A, "value");
    F->Func = TRpTotalFunc(GetInt(A, "func"));
    F->Id = GetInt(A, "id");
    // Makes this step the parent of any field that opens before its end tag.
    FField = F;
  }

  void ReadReportData(const TXmlAttributes& A) {
    FRp.Id = GetInt(A, "id");
    FRp.Name = GetStr(A, "name");
    // Kept as text for now: the columns it names have not been read yet.
    FRp.SortOrder = GetStr(A, "sortorder");
    FRp.Kind = TReportKind(GetInt(A, "kind"));
    FRp.DateField = GetInt(A, "datefield");
    FRp.DateDetail = TRpDateDetail(GetInt(A, "datedetail"));
    FRp.First = GetInt(A, "first");
    FRp.Filter = XmlToStr(GetStr(A, "filter"));
    FRp.HelpText = XmlToStrKeepEntities(GetStr(A, "helptext"));
    FRp.SQL = XmlToStr(GetStr(A, "sql"));
    FRp.SqlMode = GetBool(A, "sqlmode");
    FRp.Version = GetInt(A, "version");
  }

  static TColor ReadColor(const TXmlAttributes& A, std::string_view Name, TColor Default) {
    std::string S = GetStr(A, Name);
    // An empty attribute counts as absent, so it gives the default too.
    return S.empty() ? Default : StringToColor(S);
  }

  // Present with a value: that value; otherwise the default.
  static bool ReadFlag(const TXmlAttributes& A, std::string_view Name, bool Default) {
    std::string S = GetStr(A, Name);
    // With a default of true, an absent attribute gives true, "1" gives true and "0" or any other
    // text gives false.
    return S.empty() ? Default : S == "1";
  }

  void ReadGrid(const TXmlAttributes& A) {
    TRpGrid& G = FRp.Grid;
    // The colours carry their own defaults, for designs in which an attribute is absent or empty.
    G.Color = ReadColor(A, "color", 0xFFFFFF);
    G.AlternateColor = ReadColor(A, "alternatecolor", 0xFFFFFF);
    G.SelectedColor = ReadColor(A, "selectedcolor", 0xF0CAA6);
    G.SelectedTextColor = ReadColor(A, "selectedtextcolor", 0);
    G.InactiveSelectedColor = ReadColor(A, "inactiveselectedcolor", 0xC0C0C0);
    G.InactiveSelectedTextColor = ReadColor(A, "inactiveselectedtextcolor", 0);
    G.FixedColor = ReadColor(A, "fixedcolor", 0xC0C0C0);
    G.GridLineColor = ReadColor(A, "gridlinecolor", 0xC0C0C0);
    std::string Style = GetStr(A, "gridlinestyle");
    // Dash and dot are the two names recognised; any other text, or none, gives a solid line.
    G.GridLineStyle = Style == "psDash" ? psDash : Style == "psDot" ? psDot : psSolid;
    G.DefaultRowHeight = GetInt(A, "defaultrowheight");
    G.VertLines = GetBool(A, "vertlines");
    G.HorzLines = GetBool(A, "horzlines");
    G.Flat = GetBool(A, "flat");
    G.WordWrap = GetBool(A, "wordwrap");
    G.RowSelect = GetBool(A, "rowselect");
    G.RowHighlight = GetBool(A, "rowhighlight");
    G.CellEllipsis = GetBool(A, "cellellipsis");
    G.ShowHints = GetBool(A, "showhints");
    G.ThumbTracking = GetBool(A, "thumbtracking");
    G.ColMove = GetBool(A, "colmove");
    G.AllowChangeSort = GetBool(A, "allowchangesort");
    G.Indicator = GetBool(A, "indicator");
    G.ShowRowDeleteButton = GetBool(A, "rowdelbn");
  }

  void ReadColumn(const TXmlAttributes& A) {
    // The column joins the grid before its attributes are read, so columns keep the order of the
    // text.
    TRpGridColumn* C = FRp.Grid.AddColumn();
    C->Color = ReadColor(A, "color", 0xFFFFFF);
    C->FixedColor = ReadColor(A, "fixedcolor", 0xC0C0C0);
    C->Caption = GetStr(A, "caption");
    C->Width = GetInt(A, "width");
    C->FieldName = GetStr(A, "fieldname");
    C->Index = GetInt(A, "index");
    C->Visible = ReadFlag(A, "visible", true);
    // An "alignment" without a filled "autoalignment" beside it is ignored, and the column keeps
    // its initial values.
    if (!GetStr(A, "autoalignment").empty()) {
      C->AutoAlignment = GetBool(A, "autoalignment");
      C->Alignment = GetInt(A, "alignment");
    }
    if (!GetStr(A, "autolayout").empty()) {
      C->AutoLayout = GetBool(A, "autolayout");
      C->Layout = GetInt(A, "layout");
    }
    C->TitleAlignment = GetInt(A, "titlealignment");
    // GetInt alone would turn an absent attribute into 0, but absent stands for 1 here. A stored
    // "0" is still read as 0.
    C->TitleLayout = AttrExists(A, "titlelayout") ? GetInt(A, "titlelayout") : 1;
    // The column's own font elements come next and need to find it.
    FColumn = C;
  }

  static void ReadFont(const TXmlAttributes& A, TkxFont& F) {
    F.SetName(GetStr(A, "name"));
    F.SetSize(FontSizeOfStoredHeight(GetInt(A, "height")));
    F.SetColor(ReadColor(A, "color", 0));
    // Style bits are added to those the font already has; a flag that reads false clears nothing.
    TFontStyles S = F.Style();
    if (GetBool(A, "bold")) S |= FontStyleBit(fsBold);
    if (GetBool(A, "italic")) S |= FontStyleBit(fsItalic);
    if (GetBool(A, "underline")) S |= FontStyleBit(fsUnderline);
    if (GetBool(A, "strikeout")) S |= FontStyleBit(fsStrikeOut);
    F.SetStyle(S);
  }

  // Runs when the grid ends, so that every column is known.
  void ApplySortOrder() {
    TStringList Items;
    // With "*f3;12" the list becomes f3 descending, then f12 ascending: the star is cut off, and
    // the bare number gets its "f".
    SplitString(FRp.SortOrder, ";", Items);
    for (const auto& Item : Items) {
      std::string Name = Item.Str;
      if (Name.empty()) continue;
      bool Desc = Name[0] == '*';
      if (Desc) Name.erase(0, 1);
      // A lone "*" leaves no name behind and is skipped.
      if (Name.empty()) continue;
      // Stored orders of old versions name columns by their bare id.
      if (Name[0] >= '0' && Name[0] <= '9') Name = "f" + Name;
      // A name without a matching column is dropped, and the remaining entries keep their order.
      if (TRpGridColumn* C = FRp.Grid.FindColumnByFieldName(Name))
        FRp.Grid.SortCols.AddCol(C, Desc);
    }
  }

public:
  // The reader is lenient with everything inside the design, but a text
  // that ends before its report does was cut short (a truncated blob): the
  // parts after the cut are missing, and the report must not run without them.
  void CheckWhole() const {
    // The count is above zero only if a report was opened and not closed. A text without any
    // reportdata element leaves it at 0 and passes, so an empty design is not an error here.
    if (FOpenRoots > 0)
      throw EXmlReadError("the report's design text ends before its closing </reportdata>");
  }

private:
  // The caller's design, filled directly while parsing; what was added before an error stays in
  // it.
  TReportData& FRp;
  // Goes up at each reportdata start tag and down at each end tag.
  int FOpenRoots = 0;
  // This pointer and the two below refer to objects held by the design; the reader does not free
  // them.
  TRpSource* FSource = nullptr;
  // The innermost field step still open, or null between paths.
  TRpField* FField = nullptr;
  // Null outside a column element.
  TRpGridColumn* FColumn = nullptr;
};

} // namespace

// The stored sort order is built from the grid's SortCols, not from the SortOrder member, so the
// columns sorted by at this moment are what gets saved. It sits on the root element, ahead of the
// grid, and the reader depends on that: it needs the text by the time the grid ends.
std::string ReportDataToXml(const TReportData& R) {
  std::string Out;
  TXmlOut X(Out);
  X.Open("reportdata")
      .Int("id", R.Id)
      .Raw("name", R.Name)
      .Raw("sortorder", SortOrderText(R.Grid))
      .Int("kind", R.Kind)
      .Int("datefield", R.DateField)
      .Int("datedetail", R.DateDetail)
      .Int("first", R.First)
      .Esc("filter", R.Filter)
      .EscKeepEntities("helptext", R.HelpText)
      .Esc("sql", R.SQL)
      .Bool("sqlmode", R.SqlMode)
      .Int("version", R.Version)
      .EndStart();

  X.Open("sources").EndStart();
  for (const auto& S : R.Sources) {
    X.Open("source")
        .Int("kind", S->Kind)
        .Int("id", S->Id)
        .Int("tid", S->TId)
        .Esc("filter", S->Filter);
    // The field paths are children of the source, so its start tag ends here and its closing tag
    // waits until they are written.
    X.EndStart();
    X.Open("fields").EndStart();
    for (const auto& F : S->Fields)
      WriteField(X, *F);
    X.Close("fields");
    X.Close("source");
  }
  X.Close("sources");

  X.Open("calcfields").EndStart();
  for (const auto& F : R.CalcFields)
    X.Open("calcfield")
        .Esc("name", F->Name)
        .Esc("expression", F->Expression)
        .Int("id", F->Id)
        .Int("tp", F->Tp)
        .Int("size", F->Size)
        .SelfClose();
  X.Close("calcfields");

  X.Open("totals").EndStart();
  for (const auto& T : R.Totals)
    X.Open("total")
        .Raw("caption", T->Caption)
        .Raw("field", T->FieldName)
        .Int("func", T->Func)
        .SelfClose();
  X.Close("totals");

  X.Open("coloring").EndStart();
  for (int I = 0; I < R.Coloring.Count(); ++I) {
    const TColoringData* C = R.Coloring.Items(I);
    X.Open("coloringdata")
        .Color("color", C->Color)
        .Esc("fieldname", C->FieldName)
        .Esc("expression", C->Expression)
        .SelfClose();
  }
  X.Close("coloring");

  WriteGrid(X, R.Grid);

  X.Open("templates").EndStart();
  for (const auto& T : R.Templates)
    X.Open("template").Esc("filename", T.Str).SelfClose();
  X.Close("templates");

  X.Open("printfields").EndStart();
  // Runs by index because the name and the value of a pair are fetched by position.
  for (int I = 0; I < R.PrintFields.Count(); ++I)
    X.Open("printfield")
        .Esc("name", R.PrintFields.Names(I))
        .Esc("value", R.PrintFields.ValueFromIndex(I))
        .SelfClose();
  X.Close("printfields");

  X.Open("sqlfields").EndStart();
  for (const auto& F : R.SQLFields)
    X.Open("sqlfield")
        .Esc("name", F->Name)
        .Esc("field", F->FieldNameDS)
        .Int("tp", F->Tp)
        .Esc("format", F->DisplayFormat)
        .SelfClose();
  X.Close("sqlfields");

  X.Close("reportdata");
  return Out;
}

void SaveReportToStream(const TReportData& Report, std::ostream& Stream) {
  // The whole text is built before anything goes out, so an exception while building leaves the
  // stream untouched.
  Stream << ReportDataToXml(Report);
}

void LoadReportFromXml(TReportData& Report, std::string_view Xml) {
  // One reader serves one document, since its open-element state starts empty and is not reset.
  TRpReader Reader(Report);
  Reader.Parse(Xml);
  Reader.CheckWhole();
}

void LoadReportFromStream(TReportData& Report, std::istream& Stream) {
  TRpReader Reader(Report);
  Reader.Parse(Stream);
  // Has to come after Parse: until the whole text is read, an open report is normal.
  Reader.CheckWhole();
}

} // namespace kx
