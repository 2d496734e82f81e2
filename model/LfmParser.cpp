/*
 * Reads a form design by recursive descent: Parse loads the text into the tokenizer, ReadObject
 * makes the component of an "object" block and calls itself for nested blocks, and ReadProperty
 * hands a value to the property applier or skips it. They share the tokenizer's current token,
 * FCurrent (the component whose block is open) and FRoot (the form), so each step must stop on the
 * last token of what it read. The names a component accepts come from a table of classes, turned
 * into bit masks that are compared with one AND.
 */
#include "model/LfmParser.h"

#include "base/SysUtils.h"
#include "model/ClassRegistry.h"
#include "model/ComponentCast.h"
#include "model/FieldRules.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"
#include "model/Pictures.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace kx {

namespace {

// Deeper nesting does not occur in designs; the limit keeps a hostile text
// from exhausting the stack of the request thread.
constexpr int MaxObjectDepth = 256;

using TNameSet = std::set<std::string, std::less<>>;

TNameSet Words(std::string_view List) {
  TNameSet Result;
  size_t P = 0;
  while (P < List.size()) {
    size_t E = List.find(' ', P);
    if (E == std::string_view::npos) E = List.size();
    if (E > P) Result.emplace(List.substr(P, E - P));
    // Steps over the blank. After the last word P passes the end, which stops the loop: "Id PId"
    // gives P = 3, then 7 with a size of 6.
    P = E + 1;
  }
  return Result;
}

struct TAcceptEntry {
  bool (*IsA)(const TkxComponent&);
  TNameSet Names;
};

template <class T>
bool IsA(const TkxComponent& C) {
  return ComponentCast<const T>(&C) != nullptr;
}

// The accepted property lists, one per class of the design vocabulary; an
// object accepts the union of the lists of every class it is an instance of.
const std::vector<TAcceptEntry>& AcceptTable() {
  // The position of a row is its bit number in TEntryMask, and NameEntries keeps views into these
  // strings, so the table must stay unchanged once built. A name added here also needs a branch in
  // the applier; if its value is a list, that branch must read to the closing symbol, or
  // ReadObject takes the rest for properties.
  static const std::vector<TAcceptEntry> Table = {
      // The field rules, for whichever class carries them (FieldRules.h).
      {IsA<TExpressionRule>, Words("Expression")},
      {IsA<TDefaultValueRule>, Words("DefaultValue")},
      {IsA<TCheckExpressionRule>, Words("CheckExpression")},
      {IsA<TRequiredRule>, Words("Required")},
      {IsA<TEditableRule>, Words("Editable")},
      {IsA<TFieldSizeRule>, Words("FieldSize")},
      {IsA<TkxControl>, Words("Left Top Width Height Color Font.Name Font.Height Font.Color "
                              "Font.Style TabOrder StopTab ParentFont Caption")},
      {IsA<TkxField>, Words("Id FieldName")},
      {IsA<TkxCustomComboBox>,
       Words("Items.Strings SourceTId SourceFId Filter Style DropDownCount")},
      {IsA<TkxCustomGrid>,
       Words("Id Columns SortCols AllowChangeSort AlignmentButtons ShowButtons VisibleButtons "
             "ButtonSize ButtonFont.Name ButtonFont.Height ButtonFont.Color ButtonFont.Style "
             "ShowRowDeleteButton")},
      {IsA<TkxLabel>, Words("Alignment")},
      {IsA<TkxCalcEdit>, Words("Precission MinValue MaxValue GroupDigits PadZeros")},
      {IsA<TkxDateEdit>, Words("DateNow HideButton")},
      {IsA<TkxCheckBox>, Words("CheckedText UnCheckedText")},
      {IsA<TkxLookupComboBox>,
       Words("InsertedValues ListFields ListWidthExtra HideList HideButton")},
      {IsA<TkxImage>, Words("Data Center Proportional Stretch KeepSize ImageName")},
      {IsA<TkxDBImage>, Words("StorageType StorageFolder ThumbSize PrintSize ShowThumbnail")},
      {IsA<TkxShape>, Words("Brush.Color Pen.Color Pen.Style Pen.Width Shape")},
      {IsA<TkxFile>, Words("StorageType StorageFolder")},
      {IsA<TkxPageControl>, Words("TabIndex")},
      {IsA<TkxForm>,
       Words("Id PId FormCaption CalcFields.Strings Templates.Strings Filters.Strings "
             "Coloring.Strings ParentField LevelCount ViewType AutoOpen Index ConfirmSaveRecord "
             "ConfirmCancelEditing ActionOnCreate RecordsCaption RecordCaption LockMode")},
      {IsA<TkxQueryGrid>, Words("ManualRefresh")},
      {IsA<TkxObjectField>, Words("ObjId FieldId")},
      {IsA<TkxTimeEdit>, Words("CurTime TimeFormat HideButton")},
      {IsA<TkxCounter>, Words("ReadOnly")},
      {IsA<TkxButton>, Words("ImageName Glyph.Data ActionOnClick")},
      {IsA<TkxPivotGrid>,
       Words("RowFields ColFields DataFields GrandTotalFixedColor GrandTotalColor "
             "GrandTotalFixedFont.Name GrandTotalFixedFont.Height GrandTotalFixedFont.Color "
             "GrandTotalFixedFont.Style GrandTotalFont.Name GrandTotalFont.Height "
             "GrandTotalFont.Color GrandTotalFont.Style GrandTotalWidth CornerColor WordWrap "
             "GrandTotalCaption ShowGrandTotalX ShowGrandTotalY Id FixedFont.Name "
             "FixedFont.Height FixedFont.Color FixedFont.Style SelectedFont.Name "
             "SelectedFont.Height SelectedFont.Color SelectedFont.Style DataDelimiter Indent "
             "Colors.FixedCellBkGnd Colors.CellBkGnd Colors.FixedCellLines Colors.CellLines "
             "ColCount RowCount")},
  };
  return Table;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

} // namespace

int32_t LfmInteger(std::string_view S) {
  return StrToInt(S);
}

// Any other spelling, "true" or an empty text included, counts as false without an error.
bool LfmBoolean(std::string_view S) {
  return S == "True";
}

double LfmFloat(std::string_view S) {
  double V = 0;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  // from_chars stops at the first character it cannot use, so the End test is what rejects a tail:
  // "1,5" converts to 1 and stops at the comma.
  if (S.empty() || Ec != std::errc() || End != S.data() + S.size())
    throw EConvertError("'" + std::string(S) + "' is not a valid floating point value");
  return V;
}

// Blanks and line breaks may stand between pairs but not inside one: "42 4D" gives two bytes, "4
// 2" raises.
std::string LfmHexToBytes(std::string_view Block) {
  std::string Bytes;
  Bytes.reserve(Block.size() / 2);
  for (size_t P = 0; P < Block.size();) {
    if (uint8_t(Block[P]) < 33) {
      ++P;
      continue;
    }
    if (P + 1 >= Block.size()) break; // a lone last digit makes no byte
    int Hi = HexDigit(Block[P]), Lo = HexDigit(Block[P + 1]);
    if (Hi < 0 || Lo < 0)
      throw EConvertError("Picture data: '" + std::string(Block.substr(P, 2)) + "' at offset " +
                          std::to_string(P) + " is not a hexadecimal byte");
    // The first digit is the high half: "4D" gives 4 * 16 + 13 = 77.
    Bytes += char(Hi << 4 | Lo);
    P += 2;
  }
  return Bytes;
}

std::unique_ptr<TkxForm> TLfmParser::Parse(std::string_view Text) {
  FTok.Reset(Text);
  FCurrent = nullptr;
  FRoot = nullptr;
  FTok.Next();
  if (FTok.Token != "object") return nullptr;
  std::unique_ptr<TkxForm> Root;
  // ReadObject stores the form in Root as soon as it exists, so an error later in the text still
  // frees it. The pointer refers to a local variable and must be cleared on both ways out.
  FRootHolder = &Root;
  try {
    ReadObject(0);
  } catch (...) {
    FRootHolder = nullptr;
    FRoot = nullptr;
    FCurrent = nullptr;
    throw;
  }
  FRootHolder = nullptr;
  FRoot = nullptr;
  FCurrent = nullptr;
  // Text after the "end" of the root block is not read.
  return Root;
}

// Entered with "object" as the current token and left with the matching "end". Depth counts the
// enclosing blocks, so the root has 0 and the block at depth 256 raises.
void TLfmParser::ReadObject(int Depth) {
  if (Depth >= MaxObjectDepth)
    throw Exception("Form design: objects nested deeper than " + std::to_string(MaxObjectDepth));
  FTok.NextRequired();
  if (FTok.Kind != ltkIdentifier) throw ELfmParserError(0);
  std::string First = FTok.Token;
  // The name is optional: "object Logo: TkxImage" or "object TkxImage". Without a colon the token
  // just read already belongs to the body, so the position saved here is restored to read it
  // again.
  size_t After = FTok.Position();
  std::string Name, ClassName;
  FTok.Next();
  if (FTok.IsSymbol(':')) {
    FTok.NextRequired();
    if (FTok.Kind != ltkIdentifier) throw ELfmParserError(0);
    Name = First;
    ClassName = FTok.Token;
  } else {
    FTok.SetPosition(After);
    ClassName = First;
  }

  TkxComponent* Obj = nullptr;
  TkxComponent* Enclosing = FCurrent;
  if (!FRoot) {
    std::unique_ptr<TkxComponent> C = CreateComponent(ClassName);
    auto* Form = ComponentCast<TkxForm>(C.get());
    if (!Form)
      throw Exception("Form design: the first object is of class " + ClassName + ", not a form");
    // Ownership moves to Parse's result after the class check, so an object of a wrong class is
    // still freed by C when the error is raised.
    C.release();
    FRootHolder->reset(Form);
    FRoot = Form;
    Obj = Form;
  } else {
    Obj = CreateComponent(ClassName, *FRoot);
  }
  Obj->Name = Name;

  auto* Ctl = ComponentCast<TkxControl>(Obj);
  if (Enclosing && Ctl) {
    // Only containers hold children; a block nested in another control
    // joins that control's container.
    auto* EnclosingCtl = ComponentCast<TkxControl>(Enclosing);
    TkxWinControl* Container = ComponentCast<TkxWinControl>(Enclosing);
    if (!Container && EnclosingCtl) Container = EnclosingCtl->Parent();
    if (Container) {
      Ctl->SetParent(Container);
      // Done before the body is read, so that the block's own Font lines are applied over the
      // inherited font.
      Ctl->SetFont(Container->FindInheritedFont());
    }
  }
  FCurrent = Obj;

  for (;;) {
    FTok.NextRequired();
    if (FTok.Token == "end") break;
    if (FTok.Token == "object") {
      ReadObject(Depth + 1);
      continue;
    }
    std::string Name = FTok.Token; // the token moves on to the value
    ReadProperty(Name);
  }

  // Waits for the end of the block because Font.Style and ParentFont may come in any order. In a
  // bold container, a control with ParentFont = False and no Font.Style line ends up with a plain
  // style; the other font parts stay.
  if (Ctl && Ctl->Parent() && !Ctl->FontStyleSet && !Ctl->ParentFont()) Ctl->Font().SetStyle(0);
  if (auto* Shape = ComponentCast<TkxShape>(Obj)) {
    // Drawn once, with every property of the block read: the file is the
    // same as drawing after each property, and it is never half-drawn.
    if (!ImagesDir.empty() && !PicturesWritten)
      SaveShapeImage(*Shape, PicturePrefix() + Shape->Name + ".png");
    Shape->PictureChanged = false;
  }
  // Later properties of the enclosing block must reach that component again.
  FCurrent = Enclosing;
}

// Entered with the property name as the current token; the next one must be "=". Acceptance is
// decided with the first value token already read, which is where both SkipValue and the applier
// start.
void TLfmParser::ReadProperty(const std::string& Name) {
  FTok.Next();
  if (!FTok.IsSymbol('=')) throw ELfmParserError(3);
  FTok.NextRequired();
  if (!IsAccepted(*FCurrent, Name)) {
    SkipValue();
    return;
  }
  ApplyProperty(*FCurrent, Name);
}

// Drops the value of a property that is not accepted: a list up to ")", a
// collection up to its matching ">", else the one token already read.
void TLfmParser::SkipValue() {
  if (FTok.IsSymbol('(')) {
    do
      FTok.NextRequired();
    while (!FTok.IsSymbol(')'));
    return;
  }
  if (!FTok.IsSymbol('<')) return;
  // Counts open brackets, so an inner collection does not end the skip: "< < > >" goes 1, 2, 1, 0.
  int Level = 1;
  while (Level > 0) {
    FTok.NextRequired();
    if (FTok.IsSymbol('<')) ++Level;
    if (FTok.IsSymbol('>')) --Level;
  }
}

namespace {

// Bit I stands for entry I of the accept table.
using TEntryMask = uint32_t;

// Every accepted name with the entries that list it; made once, read only.
const std::unordered_map<std::string_view, TEntryMask>& NameEntries() {
  // The keys are views into the strings of the static accept table, which outlives them. A name
  // listed by several rows collects several bits: "Id" gets those of the field, grid, form and
  // pivot grid rows.
  static const auto Map = [] {
    std::unordered_map<std::string_view, TEntryMask> M;
    const auto& Table = AcceptTable();
    // A shift by the full width of the mask or more would be undefined.
    if (Table.size() > sizeof(TEntryMask) * 8) throw std::logic_error("accept table too long");
    for (size_t I = 0; I < Table.size(); ++I)
      for (const std::string& N : Table[I].Names)
        M[N] |= TEntryMask(1) << I;
    return M;
  }();
  return Map;
}

// The entries a class is an instance of, found once per class and thread
// (the last class asked about without a lookup: a block sets many
// properties in a row on one object).
TEntryMask ClassEntries(const TkxComponent& C) {
  struct TMemo {
    const std::type_info* Last = nullptr;
    TEntryMask LastMask = 0;
    std::unordered_map<const std::type_info*, TEntryMask> Known;
  };
  thread_local TMemo Memo;
  // The key is the actual class of the object, not the declared one. Should one class have two
  // type_info addresses, the cost is a second entry with the same mask.
  const std::type_info* Type = &typeid(C);
  if (Type == Memo.Last) return Memo.LastMask;
  auto It = Memo.Known.find(Type);
  if (It == Memo.Known.end()) {
    TEntryMask Mask = 0;
    const auto& Table = AcceptTable();
    for (size_t I = 0; I < Table.size(); ++I)
      if (Table[I].IsA(C)) Mask |= TEntryMask(1) << I;
    It = Memo.Known.emplace(Type, Mask).first;
  }
  Memo.Last = Type;
  Memo.LastMask = It->second;
  return It->second;
}

} // namespace

// One common bit is enough: a name with bits 7 and 9 (0x280) and a class with bits 6 and 9 (0x240)
// share 0x200, so the name is accepted.
bool TLfmParser::IsAccepted(const TkxComponent& C, const std::string& Name) const {
  const auto& Names = NameEntries();
  auto It = Names.find(Name);
  return It != Names.end() && (It->second & ClassEntries(C)) != 0;
}

// Entered on "(" and left on ")". The old lines are cleared first, so a repeated property replaces
// the list rather than extending it.
void TLfmParser::ReadStringList(TStringList& List) {
  List.Clear();
  for (;;) {
    FTok.NextRequired();
    if (FTok.IsSymbol(')')) return;
    if (FTok.Kind != ltkString) throw ELfmParserError(0);
    List.Add(FTok.Token);
  }
}

// Uses the form's Id as read so far, so the Id line has to come before any block or property that
// writes a picture. Id 12 and a component named Logo give a file name starting with "12Logo".
std::string TLfmParser::PicturePrefix() const {
  return ImagesDir + IntToStr(FRoot ? FRoot->Id : 0);
}

} // namespace kx
