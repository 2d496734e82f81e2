// The property applier of the form design reader: converts each accepted
// property value of the design text and sets it on the component, then
// reads the list and collection values (string lists, grid columns, lookup
// list fields, pivot fields) and writes the design's pictures.
#include "base/Colors.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "model/ComponentCast.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"
#include "model/LfmParser.h"
#include "model/Pictures.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace kx {

namespace {

// The ordinal of Name among Names; Default when it is none of them.
template <class T>
T Ordinal(std::string_view Name, std::initializer_list<const char*> Names, T Default) {
  // The result is the position in the list, counted from 0 and cast to T, so the names must stand
  // in the order of the enumeration's values. Case matters in the comparison.
  int I = 0;
  for (const char* N : Names) {
    if (Name == N) return T(I);
    ++I;
  }
  return Default;
}

// An unknown name, or an empty one, means left alignment; no error is raised.
TAlignment ToAlignment(std::string_view S) {
  if (S == "taRightJustify") return taRightJustify;
  if (S == "taCenter") return taCenter;
  return taLeftJustify;
}

std::string Trim(std::string_view S) {
  size_t B = 0, E = S.size();
  // The cast keeps bytes from 128 up, such as those of UTF-8 letters, from being negative where
  // char is signed and trimmed as if they were blanks. A text of blanks alone ends with B equal to
  // E and gives an empty string.
  while (B < E && uint8_t(S[B]) <= 32)
    ++B;
  while (E > B && uint8_t(S[E - 1]) <= 32)
    --E;
  return std::string(S.substr(B, E - B));
}

// Items are trimmed, so both "fsBold,fsItalic" and "fsBold, fsItalic" set two bits. Unknown items
// are ignored, and a text without a known item gives 0, the plain style.
TFontStyles ToFontStyles(std::string_view Set) {
  TFontStyles Result = 0;
  TStringList Items;
  SplitString(Set, ",", Items);
  for (int I = 0; I < Items.Count(); ++I) {
    std::string Item = Trim(Items[I]);
    if (Item == "fsBold") Result |= FontStyleBit(fsBold);
    if (Item == "fsItalic") Result |= FontStyleBit(fsItalic);
    if (Item == "fsStrikeOut") Result |= FontStyleBit(fsStrikeOut);
    if (Item == "fsUnderline") Result |= FontStyleBit(fsUnderline);
  }
  return Result;
}

// Split at ", " exactly, without trimming: the builder always writes the
// blank, and "a,b" names no button.
TGridButtonSet ToGridButtons(std::string_view Set) {
  // The index of a name is cast to TGridButtonType, so the order must match that enumeration:
  // "gbnDelete" stands for value 2. The loop bound of 9 below is the length of this list and has
  // to change with it.
  static const char* const Names[] = {"gbnAppend",    "gbnEdit",     "gbnDelete",
                                      "gbnDuplicate", "gbnShopping", "gbnMoveUp",
                                      "gbnMoveDown",  "gbnRefresh",  "gbnGoto"};
  TGridButtonSet Result = 0;
  TStringList Items;
  SplitString(Set, ", ", Items);
  for (int I = 0; I < Items.Count(); ++I)
    for (int B = 0; B < 9; ++B)
      if (Items[I] == Names[B]) Result |= GridButtonBit(TGridButtonType(B));
  return Result;
}

// "Font.Height" -> ("Font", "Height"); no dot: empty prefix.
bool SplitFontName(std::string_view Name, std::string_view Prefix, std::string_view& Part) {
  // True only for the prefix, a dot and at least one more character. The length test comes first
  // because it makes the access behind the prefix valid. "Font.Height" with prefix "Font" gives
  // "Height"; "Font." is too short, and "FixedFont.Name" fails because the comparison starts at
  // the first character. Part is a view into Name and lives no longer than it.
  if (Name.size() <= Prefix.size() + 1 || Name.substr(0, Prefix.size()) != Prefix ||
      Name[Prefix.size()] != '.')
    return false;
  Part = Name.substr(Prefix.size() + 1);
  return true;
}

// The field rules (FieldRules.h) of whichever class carries them.
template <class Rule, class Fn>
bool SetRule(TkxComponent& C, Fn&& Set) {
  // The result tells whether the component carries the rule. Set runs only if it does, so a value
  // is converted, and can raise, just for a component that uses it.
  auto* R = ComponentCast<Rule>(&C);
  if (R) Set(*R);
  return R != nullptr;
}

// False means either that the name is no rule or that this component does not carry it;
// ApplyProperty then goes on to the class branches with the same token.
bool ApplyFieldRule(TkxComponent& C, const std::string& Name, const std::string& V) {
  if (Name == "Expression") return SetRule<TExpressionRule>(C, [&](auto& R) { R.Expression = V; });
  if (Name == "DefaultValue")
    return SetRule<TDefaultValueRule>(C, [&](auto& R) { R.DefaultValue = V; });
  if (Name == "CheckExpression")
    return SetRule<TCheckExpressionRule>(C, [&](auto& R) { R.CheckExpression = V; });
  if (Name == "Required")
    return SetRule<TRequiredRule>(C, [&](auto& R) { R.Required = LfmBoolean(V); });
  if (Name == "Editable")
    return SetRule<TEditableRule>(C, [&](auto& R) { R.Editable = LfmBoolean(V); });
  if (Name == "FieldSize")
    return SetRule<TFieldSizeRule>(C, [&](auto& R) { R.FieldSize = LfmInteger(V); });
  return false;
}

} // namespace

void TLfmParser::ApplyFontPart(TkxFont& Font, std::string_view Part, const std::string& Value) {
  if (Part == "Name") Font.SetName(Value);
  // The design stores a height while the font takes a size, so the number is converted before it
  // is set. A part that matches none of the four names changes nothing.
  if (Part == "Height") Font.SetSize(FontSizeOfStoredHeight(LfmInteger(Value)));
  if (Part == "Color") Font.SetColor(StringToColor(Value));
  if (Part == "Style") Font.SetStyle(ToFontStyles(Value));
}

// Entered with the first value token current. The order is control, field, rules, class, and the
// first part that takes the name ends the call. The result of the last step is ignored, so a name
// nobody takes is dropped silently.
void TLfmParser::ApplyProperty(TkxComponent& C, const std::string& Name) {
  // No class below takes a name the control or field part took.
  if (auto* Ctl = ComponentCast<TkxControl>(&C))
    if (ApplyControlProperty(*Ctl, Name)) return;
  if (auto* F = ComponentCast<TkxField>(&C)) {
    // This Id is that of a field. Grids, forms and pivot grids set their own Id in their class
    // branches, so the test has to stay inside the field check.
    if (Name == "Id") {
      F->Id = LfmInteger(FTok.Token);
      return;
    }
    if (Name == "FieldName") {
      F->FieldName = FTok.Token;
      return;
    }
  }
  if (ApplyFieldRule(C, Name, FTok.Token)) return;
  ApplyClassProperty(C, Name);
}

// Returns false for a name it does not know, which lets ApplyProperty try the next part. V refers
// to the tokenizer's own string; that is fine here because no branch reads another token.
bool TLfmParser::ApplyControlProperty(TkxControl& C, const std::string& Name) {
  const std::string& V = FTok.Token;
  std::string_view Part;
  if (Name == "Left")
    C.SetLeft(LfmInteger(V));
  else if (Name == "Top")
    C.SetTop(LfmInteger(V));
  else if (Name == "Width")
    C.SetWidth(LfmInteger(V));
  else if (Name == "Height")
    C.SetHeight(LfmInteger(V));
  else if (Name == "Color")
    C.SetColor(StringToColor(V));
  else if (SplitFontName(Name, "Font", Part)) {
    ApplyFontPart(C.Font(), Part, V);
    // Tells ReadObject at the end of the block that the style was given, so it is kept instead of
    // being reset to plain. An empty style set counts as given too.
    if (Part == "Style") C.FontStyleSet = true;
  } else if (Name == "TabOrder")
    C.TabOrder = LfmInteger(V);
  else if (Name == "StopTab")
    C.TabStop = LfmBoolean(V);
  else if (Name == "ParentFont")
    C.SetParentFont(LfmBoolean(V));
  else if (Name == "Caption") {
    C.SetCaption(V);
    // A label's FieldName follows its caption, so both are set from the one line.
    if (auto* L = ComponentCast<TkxLabel>(&C)) L->FieldName = V;
  } else
    return false;
  return true;
}

// The properties of each class branch below, one line each.
#define KX_TEXT(Prop)                                                                              \
  if (Name == #Prop) {                                                                             \
    X->Prop = V;                                                                                   \
    return true;                                                                                   \
  }                                                                                                \
  static_assert(true)
// Like its neighbours, this macro needs Name, V and X in scope and returns from the function that
// uses it. The member's name is also the property name in the design, so renaming a member changes
// which property is read. The closing static_assert takes the semicolon written after each use.
#define KX_BOOL(Prop)                                                                              \
  if (Name == #Prop) {                                                                             \
    X->Prop = LfmBoolean(V);                                                                       \
    return true;                                                                                   \
  }                                                                                                \
  static_assert(true)
// A text that is no integer raises from LfmInteger and ends the whole parse.
#define KX_INT(Prop)                                                                               \
  if (Name == #Prop) {                                                                             \
    X->Prop = LfmInteger(V);                                                                       \
    return true;                                                                                   \
  }                                                                                                \
  static_assert(true)

// The first class that matches ends the search, and its branch returns true even for a name it
// does not handle. A derived class therefore has to be treated inside the branch of its base, as
// the lookup combo box and the query grid are, or be tested before it.
bool TLfmParser::ApplyClassProperty(TkxComponent& C, const std::string& Name) {
  // Read only before the token moves on: each list or collection reader
  // ends its branch.
  const std::string& V = FTok.Token;
  if (auto* X = ComponentCast<TkxLabel>(&C)) {
    if (Name == "Alignment") X->Alignment = ToAlignment(V);
    return true;
  }
  if (auto* X = ComponentCast<TkxCalcEdit>(&C)) {
    KX_INT(Precission);
    KX_BOOL(GroupDigits);
    KX_BOOL(PadZeros);
    // Read with LfmFloat, which expects "." whatever the locale; the values of the other names in
    // this branch are integers or booleans.
    if (Name == "MinValue") X->MinValue = LfmFloat(V);
    if (Name == "MaxValue") X->MaxValue = LfmFloat(V);
    return true;
  }
  if (auto* X = ComponentCast<TkxDateEdit>(&C)) {
    KX_BOOL(DateNow);
    KX_BOOL(HideButton);
    return true;
  }
  if (auto* X = ComponentCast<TkxCheckBox>(&C)) {
    KX_TEXT(CheckedText);
    KX_TEXT(UnCheckedText);
    return true;
  }
  if (auto* X = ComponentCast<TkxCustomComboBox>(&C)) {
    KX_INT(SourceTId);
    KX_INT(SourceFId);
    KX_INT(DropDownCount);
    KX_TEXT(Filter);
    if (Name == "Items.Strings") {
      // A value that does not open a list leaves the items as they were. After the call the token,
      // and V with it, is ")", hence the return right behind it.
      if (FTok.IsSymbol('(')) ReadStringList(X->Items);
      return true;
    }
    if (Name == "Style") {
      // Any style name but "csDropDownList" gives csDropDown.
      X->Style = V == "csDropDownList" ? csDropDownList : csDropDown;
      return true;
    }
    // The names below belong to the lookup combo box alone; for another combo box there is nothing
    // left to set.
    auto* L = ComponentCast<TkxLookupComboBox>(X);
    if (!L) return true;
    if (Name == "InsertedValues") L->InsertedValues.AddFromText(V);
    if (Name == "ListWidthExtra") L->ListWidthExtra = LfmInteger(V);
    if (Name == "HideList") L->HideList = LfmBoolean(V);
    if (Name == "HideButton") L->HideButton = LfmBoolean(V);
    if (Name == "ListFields" && FTok.IsSymbol('<')) {
      // Shared by the two functions passed below: the first points it at the item just added, the
      // second fills that item. ReadCollection calls the first before any property of an item, so
      // the pointer is set by the time it is used.
      TLCbxListField* Item = nullptr;
      ReadCollection([&] { Item = L->ListFields.Add(); },
                     [&](const std::string& N, const std::string& IV) {
                       if (N == "FieldId") Item->FieldId = LfmInteger(IV);
                       if (N == "Width") Item->Width = LfmInteger(IV);
                       if (N == "Searchable") Item->Searchable = LfmBoolean(IV);
                     });
    }
    return true;
  }
  // Setting a property here draws nothing; ReadObject draws the shape once its block is complete.
  if (auto* X = ComponentCast<TkxShape>(&C)) {
    if (Name == "Brush.Color") X->Brush().SetColor(StringToColor(V));
    if (Name == "Pen.Color") X->Pen().SetColor(StringToColor(V));
    if (Name == "Pen.Width") X->Pen().SetWidth(LfmInteger(V));
    if (Name == "Pen.Style") {
      // The ordinal is taken as an int so that -1 can mark an unknown name, in which case the pen
      // keeps its style. "psDashDot" gives 3.
      int S = Ordinal<int>(V,
                           {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot",
                            "psInsideFrame", "psPattern", "psClear"},
                           -1);
      if (S >= 0) X->Pen().SetStyle(TPenStyle(S));
    }
    // Unlike the pen style, an unknown shape name does change the component: it becomes a
    // rectangle. "stEllipse" gives 4.
    if (Name == "Shape")
      X->SetShape(Ordinal<TShapeType>(V,
                                      {"stRectangle", "stSquare", "stRoundRect", "stRoundSquare",
                                       "stEllipse", "stCircle", "stSquaredDiamond", "stDiamond",
                                       "stTriangle"},
                                      stRectangle));
    return true;
  }
  if (auto* X = ComponentCast<TkxImage>(&C)) {
    KX_BOOL(Center);
    KX_BOOL(Proportional);
    KX_BOOL(Stretch);
    KX_BOOL(KeepSize);
    if (Name == "ImageName") X->SetImageName(V);
    // Hexadecimal picture data arrives as one binary token, so nothing further has to be read. A
    // value of another kind is ignored.
    if (Name == "Data" && FTok.Kind == ltkBinary) WriteImageData(*X, V);
    return true;
  }
  if (auto* X = ComponentCast<TkxDBImage>(&C)) {
    KX_INT(StorageType);
    KX_INT(ThumbSize);
    KX_INT(PrintSize);
    KX_BOOL(ShowThumbnail);
    if (Name == "StorageFolder") {
      X->StorageFolder = V;
      // Stored folders may use either separator; afterwards the path has "/" alone, so
      // "docs\scans" becomes "docs/scans".
      std::replace(X->StorageFolder.begin(), X->StorageFolder.end(), '\\', '/');
    }
    return true;
  }
  if (auto* X = ComponentCast<TkxFile>(&C)) {
    KX_INT(StorageType);
    if (Name == "StorageFolder") {
      X->StorageFolder = V;
      // The same change of separators as for the database image, so that both kinds of storage
      // folder have one form.
      std::replace(X->StorageFolder.begin(), X->StorageFolder.end(), '\\', '/');
    }
    return true;
  }
  if (auto* X = ComponentCast<TkxCustomGrid>(&C)) {
    KX_INT(Id);
    KX_BOOL(AllowChangeSort);
    KX_BOOL(ShowButtons);
    KX_BOOL(ShowRowDeleteButton);
    KX_INT(ButtonSize);
    std::string_view Part;
    // The grid's ordinary Font lines were taken by ApplyControlProperty; just the separate font of
    // its buttons is left for this branch.
    if (SplitFontName(Name, "ButtonFont", Part)) ApplyFontPart(X->ButtonFont, Part, V);
    if (Name == "AlignmentButtons") X->AlignmentButtons = ToAlignment(V);
    // Each line replaces the whole set, so buttons not named in it are off.
    if (Name == "VisibleButtons") X->VisibleButtons = ToGridButtons(V);
    if (Name == "SortCols") X->SortCols.AddFromText(V);
    // Listed in the accept table for query grids alone, so the cast is expected to succeed there;
    // other grids do not get this far with the name.
    if (Name == "ManualRefresh")
      if (auto* Q = ComponentCast<TkxQueryGrid>(X)) Q->ManualRefresh = LfmBoolean(V);
    if (Name == "Columns" && FTok.IsSymbol('<')) {
      // The column being filled. It is replaced at each "item", and the property function below
      // writes through it.
      TkxColumn* Col = nullptr;
      ReadCollection(
          [&] { Col = X->Columns.Add(); },
          [&](const std::string& N, const std::string& IV) {
            // The design keeps the column's id under the name "Tag"; there is no "Id" line for a
            // column here.
            if (N == "Tag") Col->Id = LfmInteger(IV);
            if (N == "Width") Col->Width = LfmInteger(IV);
            if (N == "Visible") Col->Visible = LfmBoolean(IV);
            if (N == "Title.Caption") Col->Caption = IV;
            if (N == "Alignment") Col->Alignment = ToAlignment(IV);
            if (N == "Layout")
              Col->Layout = IV == "tlTop" ? tlTop : IV == "tlCenter" ? tlCenter : tlBottom;
            if (N == "AutoAlignment") Col->AutoAlignment = LfmBoolean(IV);
            if (N == "AutoLayout") Col->AutoLayout = LfmBoolean(IV);
          });
    }
    return true;
  }
  // A group box has no properties beyond those of a control. Returning true ends the search before
  // the branches that follow.
  if (ComponentCast<TkxGroupBox>(&C)) return true;
  if (auto* X = ComponentCast<TkxPageControl>(&C)) {
    if (Name == "TabIndex") X->SetActivePageIndex(LfmInteger(V));
    return true;
  }
  // As with the group box, what a tab sheet accepts was handled before this function was called.
  if (ComponentCast<TkxTabSheet>(&C)) return true;
  if (auto* X = ComponentCast<TkxForm>(&C)) {
    KX_INT(Id);
    KX_INT(PId);
    KX_INT(ParentField);
    KX_INT(LevelCount);
    KX_INT(Index);
    KX_TEXT(FormCaption);
    KX_TEXT(ActionOnCreate);
    KX_TEXT(RecordsCaption);
    KX_TEXT(RecordCaption);
    KX_BOOL(AutoOpen);
    KX_BOOL(ConfirmSaveRecord);
    KX_BOOL(ConfirmCancelEditing);
    // For these lists a value that does not start with "(" is ignored and the present lines stay.
    // Once a list is read V shows ")", but the tests that follow compare Name, which is the
    // caller's own copy.
    if (Name == "CalcFields.Strings" && FTok.IsSymbol('(')) ReadStringList(X->CalcFields);
    if (Name == "Templates.Strings" && FTok.IsSymbol('(')) ReadStringList(X->Templates);
    if (Name == "Filters.Strings" && FTok.IsSymbol('(')) ReadStringList(X->Filters);
    if (Name == "Coloring.Strings" && FTok.IsSymbol('(')) {
      // The lines are gathered first because the coloring rules are built from the complete list,
      // not line by line.
      TStringList Lines;
      ReadStringList(Lines);
      X->Coloring.AddFromLines(Lines);
    }
    if (Name == "ViewType") {
      int T = Ordinal<int>(V,
                           {"vtGridTop", "vtGridBottom", "vtGridLeft", "vtGridRight", "vtGridOnly",
                            "vtWithoutGrid", "vtSimpleForm"},
                           -1);
      // An unknown view type stops the parse, where most other enumerations fall back to a default
      // or keep their value. A known one gives its position: "vtGridOnly" is 4.
      if (T < 0) throw Exception("Unknown view type: " + V);
      X->ViewType = TViewType(T);
    }
    // An unknown lock mode leaves the form's present one.
    if (Name == "LockMode") {
      if (V == "lmNoLock") X->LockMode = lmNoLock;
      if (V == "lmPessimistic") X->LockMode = lmPessimistic;
    }
    return true;
  }
  if (auto* X = ComponentCast<TkxObjectField>(&C)) {
    KX_INT(ObjId);
    KX_INT(FieldId);
    return true;
  }
  if (auto* X = ComponentCast<TkxTimeEdit>(&C)) {
    KX_BOOL(CurTime);
    KX_BOOL(HideButton);
    // An unknown format falls back to ttHH; "ttHHMM" gives position 1.
    if (Name == "TimeFormat")
      X->TimeFormat = Ordinal<TkxTimeFormat>(V, {"ttHH", "ttHHMM", "ttHHMMSS"}, ttHH);
    return true;
  }
  if (auto* X = ComponentCast<TkxCounter>(&C)) {
    KX_BOOL(ReadOnly);
    return true;
  }
  if (auto* X = ComponentCast<TkxButton>(&C)) {
    KX_TEXT(ImageName);
    KX_TEXT(ActionOnClick);
    // Taken only as binary data, like the image's Data; the text properties of the button have
    // already returned above.
    if (Name == "Glyph.Data" && FTok.Kind == ltkBinary) WriteGlyph(*X, V);
    return true;
  }
  // The pivot grid comes last. Its false result, for a component of none of these classes, becomes
  // the result of this function.
  return ApplyPivotProperty(C, Name);
}

bool TLfmParser::ApplyPivotProperty(TkxComponent& C, const std::string& Name) {
  auto* X = ComponentCast<TkxPivotGrid>(&C);
  if (!X) return false;
  // A copy, not a reference as in the functions above: ReadPivotFields moves the token on to ">",
  // and the lines after it still use V.
  const std::string V = FTok.Token;
  // After the collection is read the remaining tests fail on Name, so the call simply runs through
  // to the final return.
  if (Name == "RowFields") ReadPivotFields(X->RowFields);
  if (Name == "ColFields") ReadPivotFields(X->ColFields);
  if (Name == "DataFields") ReadPivotFields(X->DataFields);
  if (Name == "GrandTotalFixedColor") X->GrandTotalFixedColor = StringToColor(V);
  if (Name == "GrandTotalColor") X->GrandTotalColor = StringToColor(V);
  if (Name == "CornerColor") X->CornerColor = StringToColor(V);
  std::string_view Part;
  // The four font prefixes are compared from the first character and need a dot right behind them.
  // "GrandTotalFixedFont.Name" therefore matches neither "GrandTotalFont" nor "FixedFont", and the
  // order of these lines does not matter.
  if (SplitFontName(Name, "GrandTotalFixedFont", Part))
    ApplyFontPart(X->GrandTotalFixedFont, Part, V);
  if (SplitFontName(Name, "GrandTotalFont", Part)) ApplyFontPart(X->GrandTotalFont, Part, V);
  if (SplitFontName(Name, "FixedFont", Part)) ApplyFontPart(X->FixedFont, Part, V);
  if (SplitFontName(Name, "SelectedFont", Part)) ApplyFontPart(X->SelectedFont, Part, V);
  // From here the macros return at once on a match, so code that must run for every name has to
  // stand above them.
  KX_INT(GrandTotalWidth);
  KX_INT(Indent);
  KX_INT(Id);
  KX_BOOL(WordWrap);
  KX_BOOL(ShowGrandTotalX);
  KX_BOOL(ShowGrandTotalY);
  KX_TEXT(GrandTotalCaption);
  KX_TEXT(DataDelimiter);
  // The dotted names are compared whole, since the part after the dot is a member of Colors and
  // not a font part.
  if (Name == "Colors.FixedCellBkGnd") X->Colors.FixedCellBkGnd = StringToColor(V);
  if (Name == "Colors.CellBkGnd") X->Colors.CellBkGnd = StringToColor(V);
  if (Name == "Colors.FixedCellLines") X->Colors.FixedCellLines = StringToColor(V);
  if (Name == "Colors.CellLines") X->Colors.CellLines = StringToColor(V);
  // Counts go through setters rather than plain assignment, so they are kept apart from the KX_INT
  // lines.
  if (Name == "ColCount") X->SetColCount(LfmInteger(V));
  if (Name == "RowCount") X->SetRowCount(LfmInteger(V));
  return true;
}

#undef KX_TEXT
#undef KX_BOOL
#undef KX_INT

// The three pivot collections are read whatever the value token is: the
// builder always writes "<" there.
void TLfmParser::ReadPivotFields(TFieldCollection& Fields) {
  // Set by the first function below at each "item" and used by the second. Both capture it by
  // reference, so they work on the same field.
  TFieldItem* Item = nullptr;
  ReadCollection(
      [&] { Item = Fields.AddField(); },
      [&](const std::string& N, const std::string& V) {
        // N and V hold one property of the item. The tests are independent, and a name that
        // matches none of them is ignored, which lets a design carry item properties this reader
        // does not know.
        std::string_view Part;
        if (N == "FieldName") Item->FieldName = V;
        if (N == "Caption") Item->Caption = V;
        if (N == "TotalCaption") Item->TotalCaption = V;
        if (N == "Width") Item->Width = LfmInteger(V);
        if (N == "Height") Item->Height = LfmInteger(V);
        if (N == "TotalWidth") Item->TotalWidth = LfmInteger(V);
        if (N == "ShowTotal") Item->ShowTotal = LfmBoolean(V);
        if (N == "FixedColor") Item->FixedColor = StringToColor(V);
        if (N == "TotalFixedColor") Item->TotalFixedColor = StringToColor(V);
        if (N == "Color") Item->Color = StringToColor(V);
        if (N == "TotalColor") Item->TotalColor = StringToColor(V);
        // As in the grid itself, a prefix has to match from the start: "TotalFixedFont.Color" fits
        // its own line and not "FixedFont" or "Font".
        if (SplitFontName(N, "FixedFont", Part)) ApplyFontPart(Item->FixedFont, Part, V);
        if (SplitFontName(N, "TotalFixedFont", Part)) ApplyFontPart(Item->TotalFixedFont, Part, V);
        if (SplitFontName(N, "Font", Part)) ApplyFontPart(Item->Font, Part, V);
        if (SplitFontName(N, "TotalFont", Part)) ApplyFontPart(Item->TotalFont, Part, V);
        // Unknown names keep the item's value, as the other
        // enumeration readers of the design keep theirs.
        if (N == "Func")
          Item->Func =
              Ordinal<TRpTotalFunc>(V,
                                    {"tfNone", "tfSum", "tfAvg", "tfMax", "tfMin", "tfCount",
                                     "tfProfit", "tfDistCount", "tfMergeAll", "tfMerge"},
                                    Item->Func);
        // Passing the present value as the default is what keeps it: "valCenter" gives 1, while an
        // unknown name assigns the old value back.
        if (N == "VAlign")
          Item->VAlign = Ordinal<TKVAlign>(V, {"valTop", "valCenter", "valBottom"}, Item->VAlign);
        if (N == "HAlign")
          Item->HAlign = Ordinal<TKHAlign>(V, {"halLeft", "halCenter", "halRight", "halJustify"},
                                           Item->HAlign);
        // The list must follow the order of TRpFieldType, because the position is the value:
        // "flDate" gives 3.
        if (N == "DataType")
          Item->DataType =
              Ordinal<TRpFieldType>(V,
                                    {"flNone", "flText", "flNumber", "flDate", "flBool", "flObject",
                                     "flTime", "flCounter", "flFile", "flRecId"},
                                    Item->DataType);
      });
}

// Entered with the opening token current and left on ">". For "< item Width = 40 end >" it calls
// Begin once, then Item with "Width" and "40". The template is defined in this source file, so its
// callers have to be here too.
template <class TBegin, class TItem>
void TLfmParser::ReadCollection(TBegin Begin, TItem Item) {
  for (;;) {
    FTok.NextRequired();
    if (FTok.IsSymbol('>')) return;
    // Tokens between items that are not "item" are passed over without an error.
    if (FTok.Token != "item") continue;
    Begin();
    for (;;) {
      FTok.NextRequired();
      if (FTok.Token == "end") break;
      // Copied because the name would be lost when the token moves on to "=" and the value.
      std::string Name = FTok.Token;
      FTok.Next();
      if (!FTok.IsSymbol('=')) throw ELfmParserError(3);
      FTok.NextRequired();
      // The value is one token, and Item must not read further. A list or collection as an item's
      // value is not supported: its next token would be taken for a property name, and the test
      // for "=" would raise.
      Item(Name, FTok.Token);
    }
  }
}

void TLfmParser::WriteImageData(TkxComponent& Image, const std::string& Block) {
  // With no folder the data is not even decoded, so faulty digits raise nothing and ImageExt keeps
  // its value.
  if (ImagesDir.empty()) return;
  // The caller reaches this with a component already found to be a TkxImage, which the cast relies
  // on.
  auto& X = static_cast<TkxImage&>(Image);
  std::string Bytes = LfmHexToBytes(Block);
  // The format comes from the bytes themselves. Data of an unknown format is dropped without an
  // error, with no file and no extension set.
  TPictureFormat F = DetectPictureFormat(Bytes);
  if (F == pfUnknown) return;
  std::string Ext = PictureFormatExt(F);
  // The data is decoded even when the files exist, because the extension depends on it; just the
  // writing is left out. Form 12 and an image named Logo with the extension "png" give
  // "12Logo.png". The name is there already, as ReadObject sets it before the properties.
  if (!PicturesWritten) WriteFileReplacing(PicturePrefix() + X.Name + "." + Ext, Bytes);
  X.ImageExt = Ext;
}

void TLfmParser::WriteGlyph(TkxComponent& Button, const std::string& Block) {
  if (ImagesDir.empty()) return;
  auto& X = static_cast<TkxButton&>(Button);
  // A glyph is stored as PNG whatever it was before, so its file name is known without decoding
  // and the flag is all that is needed.
  if (PicturesWritten) {
    X.HasGlyph = true;
    return;
  }
  std::string Bytes = LfmHexToBytes(Block);
  // The builder stores the glyph behind a four-byte length.
  std::string_view Picture = std::string_view(Bytes).substr(std::min<size_t>(4, Bytes.size()));
  std::string Png = ConvertPictureToPng(Picture);
  WriteFileReplacing(PicturePrefix() + X.Name + ".png", Png);
  // Set after conversion and writing, so an error in either leaves the button without a glyph.
  X.HasGlyph = true;
}

} // namespace kx
