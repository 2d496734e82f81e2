/*
 * Prints a record set with its queries and sub-forms through a text template: markup is copied,
 * "[...]" becomes a value and "{...}" steers loops, groups and pivot tables. Init lists the
 * sources, Render walks the template, and RestorePositions moves the datasets back and drops the
 * list, so they run in that order. Loops are jumps in the template: TagEnd moves to the next
 * record and sets a repeat flag, and HandleMarkup seeks the parser back once the row or paragraph
 * has closed. The current source, the stack of outer loops and the last unit positions are shared
 * by the tag handlers. Field values ask the print handler first, then the role's visibility, then
 * the data.
 */
#include "render/XmlReport.h"
#include "render/PrintToTemplate.h"

#include "base/DateUtils.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DBObjectNames.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlSelect.h"
#include "db/Fields.h"
#include "expr/ExprEval.h"
#include "model/FieldStorage.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxReports.h"
#include "model/KxShapes.h"
#include "model/KxUsers.h"
#include "model/ModelMessages.h"
#include "render/PivotHtml.h"
#include "render/PrintMessages.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>

namespace kx {

namespace {

// Compares whole names, so an element "p" does not match "pre". The casts matter: tolower is
// undefined for a negative char, which a UTF-8 byte can be.
bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) !=
        std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

// Trims control characters as well as blanks. Without the cast the bytes of a UTF-8 letter could
// count as negative, hence below a space, and be cut off.
std::string TrimText(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ')
    ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ')
    --E;
  return std::string(S.substr(B, E - B));
}

std::string LowerAscii(std::string S) {
  for (char& C : S)
    C = char(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

// A record id held by a lookup column; false when the value is no whole number.
bool LinkedId(const Variant& V, int64_t& Id) {
  if (V.IsInteger()) {
    Id = V.GetInt();
    return true;
  }
  // 7.0 is taken as 7, while 7.5 and NaN fail the trunc test. The bound stays below the int64_t
  // limit of about 9.22e18, beyond which the cast would be undefined; it also turns infinity away.
  if (V.IsDouble() && std::trunc(V.GetDouble()) == V.GetDouble() &&
      std::fabs(V.GetDouble()) < 9e18) {
    Id = int64_t(V.GetDouble());
    return true;
  }
  return V.IsString() && TryStrToInt64(TrimText(V.GetString()), Id);
}

// The number written in a size attribute, "." as decimal separator.
std::string SizeNumber(double V, bool KeepFraction) {
  // Without fractions 12.5 is written as 12 and 13.5 as 14.
  if (!KeepFraction) V = std::nearbyint(V); // halves to even (the default rounding mode)
  TFormatSettings FS = ServerFormatSettings();
  FS.DecimalSeparator = '.';
  FS.ThousandSeparator = '\0';
  return FloatToStr(V, FS);
}

std::string NamePart(const std::string& Path) {
  return std::filesystem::path(Path).filename().string();
}

// The dot stays part of the result: "a.b.png" gives ".png", the form PrintPicture compares with
// and appends to its file names.
std::string ExtPart(const std::string& Path) {
  return std::filesystem::path(Path).extension().string();
}

// An open dataset with a current row (an empty one has no id to keep).
bool HasRow(TSsRecordSet& RS) {
  TDataSet& D = RS.Data();
  return D.Active() && !(D.Bof() && D.Eof());
}

} // namespace

// --- tokenizer ---

int TXmlParser::NextToken() {
  // Reads one token and leaves FPos behind it. FStart keeps the position of the token's first
  // character, which the loop tags store and later seek back to.
  FText.clear();
  FUnclosed = false;
  FStart = FPos;
  if (FPos >= FBuf.size()) return xtEnd;
  const char C = FBuf[FPos++];
  if (C == '<') {
    if (FBuf.substr(FPos, 3) == "!--") {
      const size_t End = FBuf.find("-->", FPos + 3);
      // The text keeps the closing "--" but not the ">", since Render writes the outer "<" and ">"
      // itself: "<!--x-->" gives "!--x--". Brackets and braces inside a comment are therefore
      // never taken for fields or tags.
      const size_t Stop = End == std::string_view::npos ? FBuf.size() : End + 2;
      FText.assign(FBuf.substr(FPos, Stop - FPos));
      FPos = End == std::string_view::npos ? FBuf.size() : End + 3;
      return xtComment;
    }
    // Inner angle brackets are balanced but left out of the text: "<a<b>c>" is one tag with the
    // text "abc".
    int Depth = 1;
    while (FPos < FBuf.size()) {
      const char D = FBuf[FPos++];
      if (D == '<') {
        ++Depth;
      } else if (D == '>') {
        if (--Depth == 0) return xtTag;
      } else {
        FText += D;
      }
    }
    // The buffer ended inside the tag: what was read so far still counts as one.
    return xtTag;
  }
  if (C == '[' || C == '{') {
    const char Close = C == '[' ? ']' : '}';
    // Brackets of the same kind nest and stay in the text: "[a[b]c]" gives "a[b]c". Markup inside
    // is kept here too; HandleField and HandleTag take it out with ExtractMarkup.
    int Depth = 1;
    while (FPos < FBuf.size()) {
      const char D = FBuf[FPos++];
      if (D == C) {
        ++Depth;
      } else if (D == Close && --Depth == 0) {
        return C == '[' ? xtField : xtBraces;
      }
      FText += D;
    }
    // The text now runs to the end of the template, so both handlers raise an error quoting its
    // beginning instead of printing it.
    FUnclosed = true;
    return C == '[' ? xtField : xtBraces;
  }
  // Plain text goes byte by byte, the byte itself being the token kind. Render tells such a token
  // from the xt kinds by value alone, so those must lie outside 0 to 255.
  FText.assign(1, C);
  return static_cast<unsigned char>(C);
}

// A closing tag keeps its slash ("/p"), which HandleMarkup relies on to tell the end of a unit
// from its start. Without white space E is npos and the whole text is the name.
std::string TXmlParser::TagName() const {
  size_t E = FText.find_first_of(" \t\r\n");
  return FText.substr(0, E);
}

// Moves each complete "<...>" out of Text and returns them joined: "Na<b>me</b>" leaves "Name" and
// returns "<b></b>". A field name split by formatting is thus read whole, and the caller can still
// write the elements so that they stay balanced. A "<" with no ">" after it remains text.
std::string ExtractMarkup(std::string& Text) {
  std::string Markup, Rest;
  size_t I = 0;
  while (I < Text.size()) {
    if (Text[I] == '<') {
      size_t E = Text.find('>', I);
      if (E != std::string::npos) {
        Markup.append(Text, I, E - I + 1);
        I = E + 1;
        continue;
      }
    }
    Rest += Text[I++];
  }
  Text = std::move(Rest);
  return Markup;
}

// Makes a value fit to stand in the template's markup. Only single ASCII bytes are replaced, so
// UTF-8 sequences pass unchanged.
std::string EscapePrintValue(std::string_view Value, bool KeepKxV, bool XmlText) {
  std::string Out;
  Out.reserve(Value.size());
  for (size_t I = 0; I < Value.size(); ++I) {
    const char C = Value[I];
    // Only a print handler (the author's script) may add markup; a stored
    // value is what a user typed and stays text.
    if (C == '<' && KeepKxV && Value.substr(I + 1, 4) == "kx:v") {
      size_t E = Value.find('>', I);
      // With no ">" the rest of the value is copied as it is; E is the last index, so the length E
      // - I + 1 reaches exactly to the end.
      if (E == std::string_view::npos) E = Value.size() - 1;
      Out.append(Value.substr(I, E - I + 1));
      I = E;
      continue;
    }
    switch (C) {
    case '&':
      Out += "&amp;";
      break;
    case '<':
      Out += "&lt;";
      break;
    case '>':
      Out += "&gt;";
      break;
    case '"':
      // Templates print fields inside attributes too (an HTML title, an
      // office field code): a bare quote would end the attribute there.
      Out += "&quot;";
      break;
    case '\'':
      // Likewise for an attribute in single quotes ("&#39;": HTML has no
      // "&apos;" of its own).
      Out += "&#39;";
      break;
    default:
      // XML 1.0 allows no C0 control but tab, LF and CR: such a character
      // makes the whole document unreadable.
      if (XmlText && static_cast<unsigned char>(C) < 0x20 && C != '\t' && C != '\n' && C != '\r')
        break;
      Out += C;
    }
  }
  return Out;
}

// A run of CR and LF gives one break: "a\r\n\r\nb" becomes "a", LineBreak, "b", so blank lines
// vanish. An empty LineBreak leaves the value's own line ends alone.
std::string ReplaceLineBreaks(std::string_view Value, std::string_view LineBreak) {
  if (LineBreak.empty()) return std::string(Value);
  std::string Out;
  bool AfterBreak = false;
  for (char C : Value) {
    if (C == '\r' || C == '\n') {
      if (!AfterBreak) Out += LineBreak;
      AfterBreak = true;
      continue;
    }
    AfterBreak = false;
    Out += C;
  }
  return Out;
}

// --- the engine ---

TXmlReport::TXmlReport() = default;
TXmlReport::~TXmlReport() = default;

// A loop meets the same faulty tag for each record, so a message is kept once. The line feed put
// before both texts makes whole lines compare: "bc" is not found within "abc".
void TXmlReport::AddError(const std::string& Msg) {
  const std::string Line = Msg + "\n";
  if (("\n" + Errors).find("\n" + Line) != std::string::npos) return;
  Errors += Line;
}

// The first match in list order wins, so with equal names the main form comes before its queries
// and sub-forms. The result stays owned by FSources and is valid until that list is cleared.
TDataRec* TXmlReport::FindSource(std::string_view Name) {
  for (auto& S : FSources)
    if (Utf8CompareText(S->Name, Name) == 0) return S.get();
  return nullptr;
}

// RecordSet is kept by address and must outlive the run. One without a form of its own adds no
// source, and Render then writes nothing.
void TXmlReport::Init(TSsRecordSet& RecordSet) {
  Errors.clear();
  FRecordSet = &RecordSet;
  FSources.clear();
  if (RecordSet.OwnForm()) AddSources(RecordSet, nullptr);
}

// With no record set or no metadata there are no roles to ask, and the control counts as visible.
bool TXmlReport::RoleMaySee(const TkxControl& Control) const {
  if (!FRecordSet) return true;
  TSession& S = FRecordSet->Session();
  return !S.MetaData() || IsShownToRole(S.GetUserMan(), S.RoleId, Control);
}

bool TXmlReport::RoleMaySeeForm(int32_t FormId) const {
  if (!FRecordSet) return true;
  TSession& S = FRecordSet->Session();
  return !S.MetaData() || S.GetUserMan().CheckFormVisible(S.RoleId, FormId);
}

void TXmlReport::AddSources(TSsRecordSet& RS, TDataRec* Parent) {
  // Adds the form, then its queries, then its sub-forms by recursion, so the printed form is
  // FSources.front(), on which the fallbacks elsewhere rely. Each source is held by its own
  // pointer, so Parent and FCurrent stay valid while the list grows.
  auto Form = std::make_unique<TDataRec>();
  Form->RecordSet = &RS;
  Form->Name = RS.OwnForm()->FormCaption;
  // A form with a non-zero PId hangs directly under the main form, however deep the recursion
  // found it.
  Form->Parent = RS.OwnForm()->PId != 0 && !FSources.empty() ? FSources.front().get() : Parent;
  // 0 stands for "no row to return to"; RestorePositions then goes to the first record.
  Form->SavedPos = HasRow(RS) ? RS.GetRecId() : 0;
  // A sub-form prints what its grid on the main record's page shows.
  if (Parent) {
    // Hiding is passed down: a source below a hidden one is hidden as well, whatever its own
    // rights say.
    const TkxForm* ParentForm = Parent->RecordSet ? Parent->RecordSet->OwnForm() : nullptr;
    const TkxGrid* Grid = ParentForm ? ParentForm->FindGrid(RS.OwnForm()->Id) : nullptr;
    Form->HiddenFromRole =
        Parent->HiddenFromRole || !RoleMaySeeForm(RS.OwnForm()->Id) || (Grid && !RoleMaySee(*Grid));
  }
  TDataRec* Own = Form.get();
  FSources.push_back(std::move(Form));
  for (int I = 0; I < RS.Queries().Count(); ++I) {
    TSsRecordSet* Q = RS.Queries().Items(I);
    if (!Q->Report() || Q->Report()->IsEmpty()) continue;
    auto Src = std::make_unique<TDataRec>();
    Src->RecordSet = Q;
    Src->IsQuery = true;
    Src->Name = Q->Report()->Name;
    Src->Parent = Own;
    // A query still waiting to be opened is not asked for a position.
    if (Q->NeedOpen() || !HasRow(*Q))
      Src->SavedPos = 0;
    else
      Src->SavedPos = Q->IsSimpleMode() ? Q->GetRecId() : Q->Data().RecNo();
    // Tells RestorePositions how to read SavedPos: as a record id to locate or as a record number
    // to move to.
    Src->SavedById = Q->IsSimpleMode();
    Src->HiddenFromRole = Own->HiddenFromRole || (Q->QueryGrid() && !RoleMaySee(*Q->QueryGrid()));
    FSources.push_back(std::move(Src));
  }
  for (int I = 0; I < RS.Forms().Count(); ++I)
    AddSources(*RS.Forms().Items(I), Own);
}

// Undoes the moves of the loops, so that the session finds its datasets on the records they had at
// Init. Sources without a record set (scripted ones) or with a closed dataset are passed over.
void TXmlReport::RestorePositions() {
  for (auto& S : FSources) {
    TSsRecordSet* RS = S->RecordSet;
    if (!RS || !RS->Data().Active()) continue;
    TDataSet& D = RS->Data();
    if (!S->IsQuery) {
      if (S->SavedPos == 0)
        D.First();
      else if (RS->GetRecId() != S->SavedPos)
        D.Locate("id", Variant(S->SavedPos));
    } else if (S->SavedPos == 0) {
      if (D.RecNo() > 1) D.First();
    } else if (S->SavedById) {
      // A query in simple mode kept its record id, which is no record number.
      if (RS->GetRecId() != S->SavedPos) D.Locate("id", Variant(S->SavedPos));
    } else if (D.RecNo() != S->SavedPos && D.RecordCount() >= S->SavedPos) {
      // MoveBy is relative: from record 7 back to a saved 3 it moves by -4. The RecordCount test
      // above keeps a dataset that has become shorter from being pushed past its end.
      D.MoveBy(int(S->SavedPos) - D.RecNo());
    }
  }
  // The pointers below refer into this list and are dropped with it. Another Render needs a new
  // Init.
  FSources.clear();
  FCurrent = nullptr;
  FStack.clear();
  FGroup = nullptr;
}

bool TXmlReport::DoPrint(int Action, const std::string& Source, const std::string& Field,
                         std::string& Value, bool Accept) {
  // Lets the form's print handler answer first. True means it took over: it runs the loop itself
  // (paBeginData), has another record (paNextData) or has put the field's text into Value
  // (paPrintField). Without a form the answer is false.
  TkxForm* Form = FRecordSet ? FRecordSet->OwnForm() : nullptr;
  if (!Form) return false;
  Form->DoPrint(TPrintActionType(Action), Source, Field, Value, Accept);
  return Accept;
}

// A template may name a source by its current name, its form's caption or its query's report name.
// TagFormGrid uses this to recognise the tag of the loop already running.
bool TXmlReport::IsNamed(TDataRec& Src, std::string_view Name) {
  if (Utf8CompareText(Src.Name, Name) == 0) return true;
  if (!Src.RecordSet) return false;
  if (TkxForm* F = Src.RecordSet->OwnForm(); F && Utf8CompareText(F->FormCaption, Name) == 0)
    return true;
  const TReportData* R = Src.RecordSet->Report();
  return R && Utf8CompareText(R->Name, Name) == 0;
}

// Resets the loop and picture state first, so a run that ended in an exception leaves nothing
// behind for the next one. The sources themselves are kept from Init.
void TXmlReport::Render() {
  FCurrent = nullptr;
  FStack.clear();
  FGroup = nullptr;
  FLastParagraph = FLastRow = 0;
  FFormRepeat = FGridRepeat = FGroupOpen = FFormDetail = FGridDetail = false;
  FSeeks = 0;
  FImageCounter = 1000;
  FImagePending = FFramePending = FExtPending = false;
  if (FSources.empty()) return;
  FParser = std::make_unique<TXmlParser>(Source);
  for (;;) {
    const int Kind = FParser->NextToken();
    if (Kind == xtEnd) break;
    switch (Kind) {
    case xtTag:
      HandleMarkup();
      break;
    case xtComment:
      *Output << '<' << FParser->Text() << '>';
      break;
    case xtField:
      HandleField();
      break;
    case xtBraces:
      HandleTag();
      break;
    default:
      *Output << FParser->Text();
      break;
    }
  }
}

void TXmlReport::HandleMarkup() {
  std::string Text = FParser->Text();
  const std::string Name = FParser->TagName();
  // The jump waits until the closing element has been written; made earlier, it would leave the
  // printed row or paragraph open.
  std::optional<size_t> Seek;
  if (SameAscii(Name, RowElem)) {
    FLastRow = FParser->Start();
    // The group's {end} has been passed, so this row is the first detail row: records of an
    // unchanged group restart here, below the group header.
    if (FGridDetail && FGroup) {
      FGroup->DetailPos = FLastRow;
      FGridDetail = false;
    }
  } else if (Name.size() == RowElem.size() + 1 && Name[0] == '/' &&
             SameAscii(Name.substr(1), RowElem)) {
    if (FCurrent && FGridRepeat) {
      Seek = RestartPos(*FCurrent);
      // Cleared at once, so that only the first closing row after {end} jumps; the next jump needs
      // a new {end}.
      FGridRepeat = false;
    }
  }
  // Not an "else": rows and paragraphs are tracked independently, and where both settings name the
  // same element both parts have to run.
  if (SameAscii(Name, ParagraphElem)) {
    FLastParagraph = FParser->Start();
    if (FFormDetail && FGroup) {
      FGroup->DetailPos = FLastParagraph;
      FFormDetail = false;
    }
  } else if (Name.size() == ParagraphElem.size() + 1 && Name[0] == '/' &&
             SameAscii(Name.substr(1), ParagraphElem)) {
    if (FFormRepeat && FCurrent) {
      Seek = RestartPos(*FCurrent);
      FFormRepeat = false;
    }
  }
  // PrintPicture ran for a field before this element; the first image element after it takes the
  // picture.
  if (FImagePending && SameAscii(Name, ImageElem)) {
    RewriteImageRef(Text);
    FImagePending = false;
  }
  if (FFramePending && SameAscii(Name, FrameElem)) {
    FFramePending = false;
    // Frame and extension each carry a size and are fitted separately. An extension element
    // without the width attribute leaves its flag set, so a later one can still be fitted.
    FitSize(Text);
  } else if (!ExtElem.empty() && FExtPending && SameAscii(Name, ExtElem) &&
             Text.find(WidthAttr) != std::string::npos) {
    FExtPending = false;
    FitSize(Text);
  }
  *Output << '<' << Text << '>';
  if (Seek) {
    FParser->Seek(*Seek);
    // Counts the passes. TagFormGrid compares it with EndPass to see whether a loop ended since
    // the last jump.
    ++FSeeks;
  }
}

void TXmlReport::HandleField() {
  // Outside a loop the fields are those of the main form.
  if (!FCurrent) FCurrent = FSources.front().get();
  std::string Field = FParser->Text();
  const bool Unclosed = FParser->Unclosed();
  // Formatting found between the brackets is written ahead of the value, so the elements stay
  // balanced even if the value is empty.
  std::string Markup = TrimText(ExtractMarkup(Field));
  if (Unclosed)
    throw Exception(Format(rsfieldwithoutclosingbracket.Text(), {Utf8Copy(Field, 1, 30) + "..."}));
  *Output << Markup;
  if (Field.empty()) return;
  WriteValue(GetFieldText(*FCurrent, Field));
}

// The mark goes out unescaped, before the text. Line breaks are replaced after escaping, because
// LineBreak may itself be markup and would otherwise be printed as text.
void TXmlReport::WriteValue(const TFieldText& V) {
  *Output << V.Mark
          << ReplaceLineBreaks(EscapePrintValue(V.Text, V.FromHandler, XmlText), LineBreak);
}

// Splits "{Form|Orders}" into the command "form", in any case, and the parameter "Orders". Markup
// from inside the braces is written after the command has run.
void TXmlReport::HandleTag() {
  const bool Unclosed = FParser->Unclosed();
  std::string Tag = TrimText(FParser->Text());
  const std::string Markup = ExtractMarkup(Tag);
  std::string Name = Tag, Param;
  if (size_t Bar = Tag.find('|'); Bar != std::string::npos) {
    Name = Tag.substr(0, Bar);
    Param = TrimText(Tag.substr(Bar + 1));
    // Characters, not bytes: a cut inside a character would name no source.
    Param = Utf8Copy(Param, 1, 255);
  }
  if (Unclosed) {
    std::string What = Name;
    if (Tag.find('|') != std::string::npos) What += "|" + Utf8Copy(Param, 1, 30);
    throw Exception(Format(rstagwithoutclosingbracket.Text(), {What + "..."}));
  }
  Name = LowerAscii(TrimText(Name));
  if (Name == "form" || Name == "grid")
    TagFormGrid(Name, Param);
  else if (Name == "end")
    TagEnd();
  else if (Name == "group")
    TagGroup(Param);
  else if (Name == "pivotgrid")
    TagPivot(Param);
  else
    AddError(Format(rsunknowntag.Text(), {Name}));
  *Output << Markup;
}

void TXmlReport::TagFormGrid(const std::string& Kind, const std::string& Param) {
  // After a jump back the parser meets the loop's own tag again. The loop is running already, and
  // starting it anew would return to the first record without end.
  if (FCurrent && !FCurrent->TagKind.empty() && IsNamed(*FCurrent, Param)) return;
  const size_t P = Kind == "form" ? FLastParagraph : FLastRow;
  // Two loops starting in one unit would share one restart position, so the second is refused.
  if (FCurrent && FCurrent->StartPos == P) {
    if (Kind == "form")
      throw Exception(Format(rsinvalidusetagform.Text(), {FCurrent->Name, Param}));
    throw Exception(Format(rsinvalidusetaggrid.Text(), {FCurrent->Name, Param}));
  }
  std::string Value;
  const bool Accepted = DoPrint(paBeginData, Param, "", Value, false);
  TDataRec* Src = FindSource(Param);
  if (!Src && Accepted) {
    // The handler announced a source that is not in the list. It has no record set: its records
    // and texts come from the handler alone. Kept in FSources, it is found again if the loop is
    // run once more.
    auto S = std::make_unique<TDataRec>();
    S->Scripted = true;
    S->Name = Param;
    Src = S.get();
    FSources.push_back(std::move(S));
  }
  if (!Src) {
    AddError(Format(rsformnotfound.Text(), {Param}));
    // Fields after an unknown source fall back to the main form.
    FCurrent = nullptr;
    return;
  }
  // The unit this loop would repeat holds the end of the source's previous
  // loop, met in this very pass: every repeat would finish that loop and
  // start this one anew, without end. Two loops over one source in one
  // paragraph (or row) are two tags in one unit.
  if (Src->EndPass == FSeeks && P <= Src->EndPos) {
    if (Kind == "form") throw Exception(Format(rsinvalidusetagform.Text(), {Src->Name, Param}));
    throw Exception(Format(rsinvalidusetaggrid.Text(), {Src->Name, Param}));
  }
  // No pass has this number, so the check above cannot match again until this run reaches its
  // {end}.
  Src->EndPass = UINT64_MAX;
  // A run learns its groups as it meets their tags: values kept from an
  // earlier run (an outer loop's previous row) would tell the first
  // records of this one that their group changed and print its header twice.
  for (const TGroupRec& G : Src->Groups)
    if (&G == FGroup) {
      // FGroup points into the list cleared below and would be left dangling.
      FGroup = nullptr;
      FFormDetail = FGridDetail = false;
    }
  Src->Groups.clear();
  // May be null when no field or loop came before; TagEnd then returns to the main form.
  FStack.push_back(FCurrent);
  FCurrent = Src;
  Src->StartPos = P;
  Src->TagKind = Kind;
  Src->Name = Param;
  // A loop taken over by the handler is not rewound here. An empty dataset is not skipped: its
  // unit prints once, and {end} closes the loop.
  if (!Accepted && Src->RecordSet) {
    Src->RecordSet->Open();
    if (Src->RecordSet->Data().Active()) Src->RecordSet->Data().First();
  }
}

void TXmlReport::TagEnd() {
  if (!FCurrent || FStack.empty()) {
    AddError(rsendwthbegin.Text());
    return;
  }
  // A repeat is already due, so further {end} tags in this unit are passed over. An outer loop
  // ending in the same unit thus moves on only after the inner one has finished.
  if (FFormRepeat || FGridRepeat) return;
  // The first {end} after {group|...} closes the group header only. It does not move the data; it
  // makes the next row or paragraph the start of the details.
  if (FGroupOpen) {
    if (FCurrent->TagKind == "grid")
      FGridDetail = true;
    else
      FFormDetail = true;
    FGroupOpen = false;
    return;
  }
  std::string Value;
  bool Next = DoPrint(paNextData, FCurrent->Name, "", Value, false);
  // The dataset moves only when the handler did not supply the next record.
  if (!Next && FCurrent->RecordSet) {
    TDataSet& D = FCurrent->RecordSet->Data();
    if (D.Active()) {
      D.Next();
      Next = !D.Eof();
    }
  }
  if (Next) {
    if (FCurrent->TagKind == "grid")
      FGridRepeat = true;
    else
      FFormRepeat = true;
    return;
  }
  // Place and pass of the end, for the check in TagFormGrid against a second loop over this source
  // in the same unit.
  FCurrent->EndPos = FParser->Start();
  FCurrent->EndPass = FSeeks;
  // A detail start still awaited by the finished loop's group belongs to no
  // unit now: the next unit (after the loop) would become that group's
  // detail start, and the loop's next run would jump forward to it.
  for (const TGroupRec& G : FCurrent->Groups)
    if (&G == FGroup) {
      FGroup = nullptr;
      FFormDetail = FGridDetail = false;
    }
  FCurrent = FStack.back();
  FStack.pop_back();
  if (!FCurrent) FCurrent = FSources.front().get();
}

void TXmlReport::TagGroup(const std::string& Param) {
  // A group belongs to a running loop; outside one it has no unit to repeat.
  if (!FCurrent || FCurrent->TagKind.empty()) return;
  TGroupRec* G = nullptr;
  for (auto& Item : FCurrent->Groups)
    if (Utf8CompareText(Item.Name, Param) == 0) G = &Item;
  // First meeting in this run: the group's value for the current record and the unit of its header
  // are remembered. On later meetings the known group is only opened again.
  if (!G) {
    const size_t P = FCurrent->TagKind == "form" ? FLastParagraph : FLastRow;
    for (auto& Item : FCurrent->Groups)
      if (Item.StartPos == P) throw Exception(rsinvalidusinggrouptag.Text());
    TGroupRec NewGroup;
    NewGroup.Name = Param;
    NewGroup.Value = GetFieldText(*FCurrent, Param).Text;
    NewGroup.StartPos = P;
    FCurrent->Groups.push_back(std::move(NewGroup));
    // Taken after the insertion, when the element is in its place; FGroup points to it from here
    // on.
    G = &FCurrent->Groups.back();
  }
  FGroup = G;
  FGroupOpen = true;
}

// The table bypasses WriteValue, so its markup is not escaped. An unknown grid or XML output adds
// a message and prints no table.
void TXmlReport::TagPivot(const std::string& Param) {
  if (!FCurrent) FCurrent = FSources.front().get();
  TSsRecordSet* RS = FCurrent->RecordSet;
  // A query source has no form: its printed form holds the pivot grids.
  if (!RS || !RS->OwnForm()) RS = FSources.front()->RecordSet;
  TkxPivotGrid* Grid = RS && RS->OwnForm() ? RS->OwnForm()->FindPivotGrid(Param) : nullptr;
  if (!Grid) {
    AddError(Format(rspivotgridnotfound.Text(), {Param}));
    return;
  }
  // The table is HTML, with attributes unquoted: inside an office
  // document's XML it would leave the whole document unreadable.
  if (XmlText) {
    AddError(Format(rspivotgridnothtml.Text(), {Param}));
    return;
  }
  *Output << ToHtml(*Grid);
}

// Chooses where the next record starts; TagEnd has already moved to it, so the texts read here are
// its own. With groups Country and City: if Country changed, all restarts at StartPos; if only
// City changed, at Country's detail start, where the City header stands; if neither, at City's
// detail start.
size_t TXmlReport::RestartPos(TDataRec& Src) {
  if (Src.Groups.empty()) return Src.StartPos;
  std::optional<size_t> Changed;
  for (size_t I = 0; I < Src.Groups.size(); ++I) {
    TGroupRec& G = Src.Groups[I];
    std::string Text = GetFieldText(Src, G.Name).Text;
    if (Text == G.Value) continue;
    // Each changed group takes its new value, even below the first change; a stale one would
    // report a change again at the next record.
    G.Value = std::move(Text);
    if (!Changed) Changed = I;
  }
  // A group whose header and details share one unit has no detail start:
  // its unit repeats whole. Seeking to an unset position would print the
  // template again from its top (a document's prolog in its middle).
  auto DetailOf = [](const TGroupRec& G) {
    return G.DetailPos != std::string::npos ? G.DetailPos : G.StartPos;
  };
  if (!Changed) return DetailOf(Src.Groups.back());
  return *Changed == 0 ? Src.StartPos : DetailOf(Src.Groups[*Changed - 1]);
}

// --- field texts ---

std::string CellMarkText(char Type, int Decimals) {
  // For type 'n' with 2 decimals this gives CellMark followed by "n2;".
  return std::string(1, CellMark) + Type + std::to_string(Decimals) + ";";
}

TXmlReport::TFieldText TXmlReport::Typed(std::string Text, char Type, int Decimals) const {
  TFieldText R(std::move(Text));
  // Empty texts get no mark, and outside spreadsheets none is written at all.
  if (IsSpreadsheet && !R.Text.empty() && Type != 0) R.Mark = CellMarkText(Type, Decimals);
  return R;
}

TXmlReport::TFieldText TXmlReport::VariantText(const Variant& V) const {
  if (V.IsEmptyOrNull()) return {};
  if (V.IsNumeric() || V.IsBoolean()) return Typed(V.AsString(), 'n', 0);
  if (V.IsDate()) {
    const double D = V.AsDateTime();
    // The whole part of a date value is the day, the fraction the time: 45000.5 is marked 't',
    // 45000.0 is marked 'd'.
    if (D != std::floor(D)) return Typed(V.AsString(), 't', 2);
    return Typed(V.AsString(), 'd', 0);
  }
  return V.AsString();
}

TXmlReport::TFieldText TXmlReport::GetFieldText(TDataRec& Src, const std::string& Field) {
  TFieldText R;
  std::string Value;
  // The handler is asked before the visibility test, so it can also supply texts for a hidden
  // source. FromHandler lets its "<kx:v" markup through EscapePrintValue.
  if (DoPrint(paPrintField, Src.Name, Field, Value, false)) {
    R.Text = std::move(Value);
    R.FromHandler = true;
    return R;
  }
  if (!Src.RecordSet || Src.HiddenFromRole) return R;
  if (Src.IsQuery) {
    // In a query ":Name" reads the field from the form the query belongs to, and "!Name" further
    // down reads it from the main form.
    if (!Field.empty() && Field[0] == ':' && Src.Parent && Src.Parent->RecordSet) {
      return FormFieldText(*Src.Parent, Field);
    }
    if (!Field.empty() && Field[0] == '!') {
      return FormFieldText(*FSources.front(), Field);
    }
    return QueryFieldText(Src, Field);
  }
  return FormFieldText(Src, Field);
}

// Finds the column by its caption. An unknown caption adds a message, while a closed dataset, a
// null or a hidden field just prints empty.
TXmlReport::TFieldText TXmlReport::QueryFieldText(TDataRec& Src, const std::string& Field) {
  TSsRecordSet& RS = *Src.RecordSet;
  std::string Column;
  if (!RS.FindColumnByCaption(Field, Column)) {
    AddError(Format(rsfieldnotfound.Text(), {Field}));
    return {};
  }
  if (!RS.Data().Active()) return {};
  TField* F = RS.Data().FindField(Column);
  if (!F) {
    AddError(Format(rsfieldnotfound.Text(), {Field}));
    return {};
  }
  if (F->IsNull()) return {};
  // A column of a form field the role may not see prints empty.
  if (const TReportData* Design = RS.Report();
      Design && Column.size() > 1 && (Column[0] == 'f' || Column[0] == 'F')) {
    // A column "f12" belongs to the form field with id 12. Names such as "full" fail the
    // conversion and are not checked against a field.
    int32_t Id = 0;
    if (TryStrToInt(Column.substr(1), Id)) {
      const auto* Behind = dynamic_cast<const TkxControl*>(
          GetRpFieldComponent(RS.Session().GetFormMan(), *Design, Id));
      if (Behind && !RoleMaySee(*Behind)) return {};
    }
  }
  const std::string& DF = F->DisplayFormat;
  if (IsNumericType(F->DataType())) {
    if (DF.empty()) return Typed(F->Value().AsString(), 'n', 0);
    // The decimals follow from the format's length: "0.00" gives 4 - 2 = 2, and ",0.00" gives 5 -
    // 2 - 1 = 2. For "0" the result is -1, which is raised to 0 below.
    int Dec = int(DF.size()) - 2;
    if (!DF.empty() && DF[0] == ',') --Dec;
    return Typed(FormatFloat(DF, F->AsFloat()), 'n', std::max(Dec, 0));
  }
  if (F->DataType() == TFieldType::ftTime) {
    const std::string Pattern = DF.empty() ? std::string("hh:nn:ss") : DF;
    // The length of the pattern selects the mark's number: "hh" gives 0, "hh:nn" 1, "hh:nn:ss" 2.
    const int Dec = Pattern.size() == 2   ? 0
                    : Pattern.size() == 5 ? 1
                    : Pattern.size() == 8 ? 2
                                          : int(Pattern.size());
    return Typed(FormatDateTime(Pattern, F->AsDateTime()), 't', Dec);
  }
  if (F->DataType() == TFieldType::ftDate)
    return Typed(FormatDateTime(DefaultFormatSettings()->ShortDateFormat, F->AsDateTime()), 'd', 0);
  return F->Value().AsString();
}

TXmlReport::TFieldText TXmlReport::FormFieldText(TDataRec& SrcIn, const std::string& FieldIn) {
  // Resolves a field or a path such as "Customer|City": each part but the last must be a lookup,
  // whose stored id leads to the record holding the next part. What the role may not see prints
  // empty without a message.
  TDataRec* Src = &SrcIn;
  std::string Field = FieldIn;
  if (!Field.empty() && Field[0] == '!') {
    Src = FSources.front().get();
    Field.erase(0, 1);
  } else if (!Field.empty() && Field[0] == ':') {
    // The caller has already passed the parent as the source, so the colon is only removed.
    Field.erase(0, 1);
  }
  TSsRecordSet* RS = Src->RecordSet;
  if (!RS || !RS->OwnForm()) return {};
  TkxForm& Form = *RS->OwnForm();

  Variant Calc;
  // The whole text is tried as a calculated field before it is split, so a "|" inside such an
  // expression is not taken for a path.
  if (EvalFormCalcField(*RS, Field, Calc)) return VariantText(Calc);

  TStringList PartList;
  SplitString(Field, "|", PartList);
  std::vector<std::string> Parts;
  for (int I = 0; I < PartList.Count(); ++I)
    Parts.push_back(PartList[I]);
  if (Parts.empty()) return {};
  const TkxField* C = Form.FindByFieldName(Parts[0]);
  if (!C) {
    if (Parts.size() == 1) {
      if (const TkxLabel* L = Form.FindLabelByFieldName(Parts[0], false))
        return RoleMaySee(*L) ? VariantText(L->Value) : std::string();
    }
    AddError(Format(rsfieldnotfound.Text(), {FieldIn}));
    return {};
  }
  if (!RS->Data().Active() || !RoleMaySee(*C)) return {};
  const TFormManager& Forms = RS->Session().GetFormMan();
  // Data is the dataset holding the current part: the form's own at first, then the one in Hop.
  TDataSet* Data = &RS->Data();
  std::unique_ptr<TkxDataSet> Hop; // each hop's dataset, freed on every way out
  for (size_t I = 0;; ++I) {
    const bool Last = I + 1 >= Parts.size();
    // Taken before C is replaced: an object field keeps its own column, while type, format and
    // rights also follow the component it shows.
    int32_t ColId = C->Id;
    if (auto* Obj = dynamic_cast<const TkxObjectField*>(C)) {
      const TkxComponent* Shown = GetObjectFieldComponent(Forms, *Obj);
      C = dynamic_cast<const TkxField*>(Shown);
      if (!C || !RoleMaySee(*C)) return {};
    }
    auto* Box = dynamic_cast<const TkxLookupComboBox*>(C);
    if (!Last && !Box) {
      AddError(rsnotobjfield.Text() + ": " + FieldIn);
      return {};
    }
    const std::string Col = FieldColumnName(ColId);
    if (auto* Image = dynamic_cast<const TkxDBImage*>(C)) {
      // Only a picture of the printed record itself is written to a file. One reached through a
      // lookup prints the text of its "src" column.
      if (I == 0) {
        PrintPicture(*RS, *Image);
        return {};
      }
      return Data->FieldByName(Col + "src").AsString();
    }
    if (dynamic_cast<const TkxFile*>(C)) return Data->FieldByName(Col + "d").Value().AsString();
    if (Box && !Last) {
      const Variant IdValue = Data->FieldByName(Col).Value();
      if (IdValue.IsEmptyOrNull()) return {};
      const TkxForm* SourceForm = Forms.FindForm(Box->SourceTId);
      if (!SourceForm) return {};
      const TkxField* Next = SourceForm->FindByFieldName(Parts[I + 1]);
      if (!Next || dynamic_cast<const TkxObjectField*>(Next)) {
        AddError(Format(rsfieldnotfound.Text(), {FieldIn}));
        return {};
      }
      if (!RoleMaySee(*Next)) return {};
      // The record already carries the text its lookup shows, so the commonest kind of path needs
      // no query. Longer paths have to go through the linked record.
      if (Next->Id == Box->SourceFId && Parts.size() == 2)
        return Data->FieldByName(Col + kLookupTextSuffix).Value().AsString();
      int64_t Linked = 0;
      if (!LinkedId(IdValue, Linked)) return {};
      // The id asked for is the link itself; no query is needed.
      if (dynamic_cast<const TkxRecordId*>(Next)) return std::to_string(Linked);
      std::string From = FormTableName(SourceForm->Id);
      if (std::string Tree = SqlObjectPath(*SourceForm, true); !Tree.empty())
        From = "(" + Tree + ")";
      // The linked id is a whole number written by us, never text from the
      // record: nothing of the stored value reaches the statement otherwise.
      Hop = RS->Session().DBase().OpenDataSet("select " + GetComponentColumnName(*Next) + " from " +
                                              From + " where id=" + std::to_string(Linked));
      // Assigning Hop has freed the dataset of the previous hop, so Data must be moved before it
      // is used again.
      Data = Hop.get();
      if (Data->Eof()) return {};
      C = Next;
      continue;
    }
    const TField& F = Data->FieldByName(dynamic_cast<const TkxRecordId*>(C) && Hop ? "id" : Col);
    // The box prints its checked text for "1" or true and its unchecked text for other values.
    if (auto* Check = dynamic_cast<const TkxCheckBox*>(C))
      return F.Value().AsString() == "1" || (F.Value().IsBoolean() && F.Value().AsBoolean())
                 ? Check->CheckedText
                 : Check->UnCheckedText;
    if (auto* Calc = dynamic_cast<const TkxCalcEdit*>(C)) {
      // A null prints empty; formatted as a number it could pass for a stored zero.
      if (F.IsNull()) return {};
      return Typed(FormatFloat(Calc->GetDisplayFormat(), F.AsFloat()), 'n', Calc->Precission);
    }
    if (dynamic_cast<const TkxCounter*>(C)) return Typed(F.Value().AsString(), 'n', 0);
    if (auto* Time = dynamic_cast<const TkxTimeEdit*>(C)) {
      if (F.IsNull()) return {};
      return Typed(FormatDateTime(Time->GetTimeFormatStr(), F.AsDateTime()), 't',
                   int(Time->TimeFormat));
    }
    if (dynamic_cast<const TkxDateEdit*>(C)) {
      if (F.IsNull()) return {};
      return Typed(FormatDateTime(DefaultFormatSettings()->ShortDateFormat, F.AsDateTime()), 'd',
                   0);
    }
    return F.Value().AsString();
  }
}

// --- pictures ---

void TXmlReport::PrintPicture(TSsRecordSet& RS, const TkxDBImage& Image) {
  // Writes the picture to ImagesDir and prints nothing itself. The pending flags make HandleMarkup
  // put the file's reference and size into the elements that follow.
  TDataSet& D = RS.Data();
  const std::string Stored = GetImageFileName(Image, D);
  std::unique_ptr<std::istream> Probe = GetImageStream(Image, D);
  const bool Has = Probe != nullptr;
  // The stream was opened only to see whether there is a picture; it is released before the data
  // is read again for saving.
  Probe.reset();
  std::string File;
  std::string Ext = ".png";
  bool Kept = false;
  if (!Has) {
    // Empty pictures share this one file.
    File = ImagesDir + "__blank__.png";
  } else {
    // Compared as written: a picture named in capitals is converted.
    const std::string E = ExtPart(Stored);
    // The semicolons make whole extensions match: ".jp" is not found, although ".jpg" is in the
    // list.
    Kept = !E.empty() &&
           std::string(";.jpg;.jpeg;.png;.tif;.tiff;").find(";" + E + ";") != std::string::npos;
    if (Kept) Ext = E;
    File = ImagesDir + "img" + std::to_string(FImageCounter) + Ext;
  }
  FImageFile = File;
  Images.push_back(File);
  // Set before the directory is checked, so the template's sample reference is replaced even when
  // no file can be written.
  FImagePending = FFramePending = true;
  FExtPending = !ExtElem.empty();
  // Raised for blank pictures too. RewriteImageRef therefore subtracts 1 to get the current
  // picture's number.
  ++FImageCounter;
  std::error_code Ec;
  std::filesystem::create_directories(ImagesDir, Ec);
  if (!std::filesystem::is_directory(ImagesDir, Ec)) return;
  if (!Has) {
    CreateEmptyImageFile(File);
    // A zero size tells FitSize to leave the template's frame as it is.
    FImageWidth = FImageHeight = 0;
    return;
  }
  if (Image.PrintSize < 1) {
    if (Kept)
      SaveImageToFile(File, Image, D);
    else
      ConvertImageToFile(File, Image, D);
  } else {
    SaveImageScaledToFile(File, Image.PrintSize, Image, D);
  }
  // Measured from the written file, so that scaling and conversion are included.
  GetImageDimensions(File, FImageWidth, FImageHeight);
}

void TXmlReport::RewriteImageRef(std::string& Tag) {
  // The leading space and the trailing =" keep the search from hitting the tail of a longer
  // attribute name.
  const std::string Key = " " + ImageAttr + "=\"";
  if (!LinkAttr.empty()) {
    if (size_t P = Tag.find(LinkAttr); P != std::string::npos) {
      // A picture inserted and linked has both: renamed, the link would be
      // a second attribute of one name, which no reader takes. It goes.
      size_t Q = Tag.compare(P + LinkAttr.size(), 2, "=\"") == 0
                     ? Tag.find('"', P + LinkAttr.size() + 2)
                     : std::string::npos;
      if (Tag.find(Key) != std::string::npos && Q != std::string::npos && P > 0 &&
          Tag[P - 1] == ' ')
        Tag.erase(P - 1, Q + 1 - (P - 1));
      else
        Tag.replace(P, LinkAttr.size(), ImageAttr);
    }
  }
  size_t P = Tag.find(Key);
  if (P == std::string::npos) return;
  P += Key.size();
  size_t E = Tag.find('"', P);
  if (E == std::string::npos) return;
  // For picture 1000 the counter stands at 1001 here, giving "rId1000". In the other form only the
  // file name is used, so the server's directory does not enter the document.
  const std::string Ref =
      UseRelIds ? "rId" + std::to_string(FImageCounter - 1) : ImagePrefix + NamePart(FImageFile);
  Tag.replace(P, E - P, Ref);
}

// Fits the template's frame to the picture's proportions, keeping one side: the width for a wide
// or square picture, the height for a tall one. A 400 x 200 picture in a 100 x 100 frame has ratio
// 2 and gets 100 x 50; a 200 x 400 one gets 50 x 100.
void TXmlReport::FitSize(std::string& Tag) {
  if (FImageWidth == 0 && FImageHeight == 0) return;
  // The number after a size attribute: its first run of digits and ".".
  auto Locate = [&](const std::string& Attr, size_t& B, size_t& E) {
    size_t P = Tag.find(Attr);
    if (P == std::string::npos) return false;
    P += Attr.size();
    if (HtmlSizes) {
      // In HTML the value must follow the name directly. Elsewhere the scan below skips whatever
      // stands between the name and its first digit.
      if (Tag.compare(P, 2, "=\"") != 0) return false;
      P += 2;
    }
    B = P;
    while (B < Tag.size() && !std::isdigit(static_cast<unsigned char>(Tag[B])) && Tag[B] != '.')
      ++B;
    E = B;
    while (E < Tag.size() && (std::isdigit(static_cast<unsigned char>(Tag[E])) || Tag[E] == '.'))
      ++E;
    // An attribute with no digits after it gives an empty run, and the tag is then left unchanged.
    return E > B;
  };
  size_t WB, WE, HB, HE;
  if (!Locate(WidthAttr, WB, WE) || !Locate(HeightAttr, HB, HE)) return;
  TFormatSettings FS = ServerFormatSettings();
  FS.DecimalSeparator = '.';
  double W = 0, H = 0;
  if (!TryStrToFloat(Tag.substr(WB, WE - WB), W, FS) ||
      !TryStrToFloat(Tag.substr(HB, HE - HB), H, FS))
    return;
  const double PW = FImageWidth, PH = FImageHeight;
  if (PW <= 0 || PH <= 0) return;
  const double Ratio = std::max(PW, PH) / std::min(PW, PH);
  if (PW < PH)
    W = H / Ratio;
  else
    H = W / Ratio;
  const std::string WText = SizeNumber(W, KeepFraction), HText = SizeNumber(H, KeepFraction);
  // The height first: replacing it cannot move the width when the width comes first.
  if (HB > WB) {
    Tag.replace(HB, HE - HB, HText);
    Tag.replace(WB, WE - WB, WText);
  } else {
    // Here the width stands later in the tag, so it goes first: shortening "100" to "50" would
    // shift what follows, and HB must still be right for the second replacement.
    Tag.replace(WB, WE - WB, WText);
    Tag.replace(HB, HE - HB, HText);
  }
}

} // namespace kx
