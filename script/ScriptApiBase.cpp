// The object roots, collections and the graphics objects of the script API.
#include "base/Collections.h"
#include "base/StringList.h"
#include "base/Utf8.h"
#include "model/ClassRegistry.h"
#include "model/KxComponent.h"
#include "model/KxGraphics.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptStringList.h"

#include <cmath>

namespace kx {

using namespace api;
using pascal::CreateObject;
using pascal::Method;
using pascal::ObjectArg;
using pascal::SelfOf;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

// A component made by Create(AOwner) called on a script class: the class of
// that name, the bases by their own C++ classes.
std::unique_ptr<TkxComponent> NewComponent(const std::string& ScriptClass) {
  // These base names are settled before the registry is asked, so a class registered under one of
  // them would not be used. SameText ignores case, as Pascal does with identifiers.
  if (SameText(ScriptClass, "TComponent")) return std::make_unique<TkxComponent>();
  if (SameText(ScriptClass, "TControl")) return std::make_unique<TkxControl>();
  if (SameText(ScriptClass, "TWinControl")) return std::make_unique<TkxWinControl>();
  if (TkxClassRegistry::Instance().IsRegistered(ScriptClass))
    return TkxClassRegistry::Instance().Create(ScriptClass);
  // A name that is neither a base nor registered gives a plain TkxComponent, not an error, so
  // Create still hands the script a usable object.
  return std::make_unique<TkxComponent>();
}

// Script font styles are (fsBold, fsItalic, fsUnderline, fsStrikeOut); the
// model's own order differs, so each style goes by its name.
constexpr TFontStyle ScriptFontStyles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
TFontStyles FontStylesFromScript(uint64_t Bits) {
  TFontStyles R = 0;
  for (int I = 0; I < 4; ++I)
    if (Bits & (1u << I)) R |= FontStyleBit(ScriptFontStyles[I]);
  return R;
}
// The inverse of FontStylesFromScript over the same table, so a set that went in through one comes
// back unchanged through the other. A model bit with no entry in the table is dropped.
uint64_t FontStylesToScript(TFontStyles S) {
  uint64_t R = 0;
  for (int I = 0; I < 4; ++I)
    if (S & FontStyleBit(ScriptFontStyles[I])) R |= 1u << I;
  return R;
}
// Script pen styles: (psSolid, psDash, psDot, psDashDot, psDashDotDot,
// psClear, psInsideFrame).
constexpr TPenStyle ScriptPenStyles[] = {psSolid,      psDash,  psDot,        psDashDot,
                                         psDashDotDot, psClear, psInsideFrame};
// The script's ordinal is the index into ScriptPenStyles, so 5 gives psClear. The check must come
// first: -1 or 7 would read outside the seven entries.
TPenStyle PenStyleFromScript(int64_t V) {
  if (V < 0 || V > 6) throw ERangeError("Pen style out of range");
  return ScriptPenStyles[V];
}
int64_t PenStyleToScript(TPenStyle S) {
  for (int I = 0; I < 7; ++I)
    if (ScriptPenStyles[I] == S) return I;
  // A model style that is not in the table reads as 0, which scripts see as psSolid.
  return 0;
}

// The font height in pixels of a point size at the 96 dots per inch of the
// pages, negative as the desktop library gives it.
int32_t FontHeightOfSize(int32_t Size) {
  // 96 / 72 pixels go to a point: size 9 gives exactly -12, while size 10 gives 13.33 and so -13.
  return -int32_t(std::lround(Size * 96.0 / 72.0));
}
// The sign is dropped, so -13 and 13 both mean 9.75 points and round to 10. Halves round away from
// zero: 14 pixels are 10.5 points and become 11.
int32_t FontSizeOfHeight(int32_t Height) {
  return int32_t(std::lround(std::abs(Height) * 72.0 / 96.0));
}

// Assign is bound once, here, for the descendants too. It tries pairs of C++ classes in turn, and
// the first pair that fits both Self and Source does the copy and returns.
void DeclarePersistent(pascal::Compiler& C) {
  C.DeclareClass("TPersistent", "TObject");
  C.DeclareMethod("TPersistent", "procedure Assign(Source: TPersistent)", [](HostCall& H) {
    HostObject* Self = pascal::ObjectOf(*H.Self, "Self");
    HostObject* Src = pascal::ObjectOf(H.Arg(0), "Source");
    // Tested before the casts because the error at the end reads the source's class name and needs
    // a real object.
    if (!Src) throw EConvertError("Cannot assign nil");
    // Both sides must be fonts. A font assigned to a brush fails this test and the ones after it
    // and ends in the error below; the other pairs work the same way.
    if (auto* F = dynamic_cast<TkxFont*>(Self); F && dynamic_cast<TkxFont*>(Src))
      return F->Assign(*dynamic_cast<TkxFont*>(Src));
    if (auto* B = dynamic_cast<TkxBrush*>(Self); B && dynamic_cast<TkxBrush*>(Src))
      return B->Assign(*dynamic_cast<TkxBrush*>(Src));
    if (auto* P = dynamic_cast<TkxPen*>(Self); P && dynamic_cast<TkxPen*>(Src))
      return P->Assign(*dynamic_cast<TkxPen*>(Src));
    // Texts is working space for ItemsFrom. It is declared in this block so that it is still alive
    // while Assign reads the list that ItemsFrom returned.
    if (auto* L = dynamic_cast<TScriptStrings*>(Self); L && dynamic_cast<TScriptStrings*>(Src)) {
      TStringList Texts;
      return L->List().Assign(L->ItemsFrom(*dynamic_cast<TScriptStrings*>(Src), Texts));
    }
    // Any two components pass, even of different classes; what is copied between them is up to the
    // target's Assign.
    if (auto* K = dynamic_cast<TkxComponent*>(Self); K && dynamic_cast<TkxComponent*>(Src))
      return K->Assign(*dynamic_cast<TkxComponent*>(Src));
    throw EConvertError("Cannot assign a " + std::string(Src->ImplClassName()) + " to a " +
                        std::string(Self->ImplClassName()));
  });
}

void DeclareComponent(pascal::Compiler& C) {
  C.DeclareClass<TkxComponent>("TComponent", "TPersistent");
  C.DeclareMethod("TComponent", "function FindComponent(AName: string): TComponent",
                  Method<TkxComponent>([](TkxComponent& K, HostCall& H) {
                    SetResultObject(H, K.FindComponent(StrArg(H, 0)));
                  }));
  // One binding serves the classes that inherit this constructor: H.Class is the class the script
  // called it on, and NewComponent picks the C++ class by its name.
  C.DeclareMethod("TComponent", "constructor Create(AOwner: TComponent); virtual", [](HostCall& H) {
    TkxComponent* Owner = ObjectArg<TkxComponent>(H, 0);
    std::unique_ptr<TkxComponent> New = NewComponent(H.Class ? H.Class->Name : "");
    if (!Owner) {
      // The plain pointer is taken first because New is empty once Adopt has it. With no owner the
      // script run takes the object over, so it does not leak when the script drops it.
      TkxComponent* Raw = New.get();
      H.Run.Adopt(std::move(New));
      SetResultObject(H, Raw);
      return;
    }
    // The owner frees it: the script's Free of it does nothing.
    SetResultObject(H, Owner->InsertComponent(std::move(New)));
  });
  C.DeclareProperty(
      "TComponent", "Owner", "TComponent", A::ReadOnly,
      Method<TkxComponent>([](TkxComponent& K, HostCall& H) { SetResultObject(H, K.Owner()); }));
  C.DeclareProperty("TComponent", "Components", "TComponent Integer", A::ReadOnly,
                    Method<TkxComponent>([](TkxComponent& K, HostCall& H) {
                      SetResultObject(H, K.Components(int(IntArg(H, 0))));
                    }));
  C.DeclareProperty(
      "TComponent", "ComponentCount", "Integer", A::ReadOnly,
      Method<TkxComponent>([](TkxComponent& K, HostCall& H) { ResultInt(H, K.ComponentCount()); }));
  // Name is a plain member: a write stores the text as given, with no check here for an empty or
  // duplicate name.
  C.DeclareProperty(
      "TComponent", "Name", "string", A::ReadWrite,
      Method<TkxComponent>([](TkxComponent& K, HostCall& H) { ResultStr(H, K.Name); }),
      Method<TkxComponent>([](TkxComponent& K, HostCall& H) { K.Name = StrArg(H, 0); }));
}

// Both classes are declared before any member, since they refer to each other: Items returns a
// TCollectionItem and Collection takes a TCollection.
void DeclareCollections(pascal::Compiler& C) {
  C.DeclareClass<TCollection>("TCollection", "TPersistent");
  C.DeclareClass<TCollectionItem>("TCollectionItem", "TPersistent");
  C.DeclareMethod("TCollection", "procedure Clear",
                  Method<TCollection>([](TCollection& L, HostCall&) { L.Clear(); }));
  C.DeclareProperty(
      "TCollection", "Count", "Integer", A::ReadOnly,
      Method<TCollection>([](TCollection& L, HostCall& H) { ResultInt(H, L.Count()); }));
  // Declared writable, bound for reading only: an assignment compiles and
  // fails when it runs.
  C.DeclareProperty("TCollection", "Items", "TCollectionItem Integer", A::ReadWrite,
                    Method<TCollection>([](TCollection& L, HostCall& H) {
                      SetResultObject(H, L.Items(int(IntArg(H, 0))));
                    }));
  C.DeclareProperty("TCollectionItem", "Collection", "TCollection", A::ReadWrite,
                    Method<TCollectionItem>([](TCollectionItem& I, HostCall& H) {
                      SetResultObject(H, I.Collection());
                    }),
                    Method<TCollectionItem>([](TCollectionItem& I, HostCall& H) {
                      // ObjectArg lets nil through, so assigning nil reaches SetCollection as a
                      // null pointer.
                      I.SetCollection(ObjectArg<TCollection>(H, 0));
                    }));
  C.DeclareProperty(
      "TCollectionItem", "Index", "Integer", A::ReadWrite,
      Method<TCollectionItem>([](TCollectionItem& I, HostCall& H) { ResultInt(H, I.Index()); }),
      Method<TCollectionItem>(
          [](TCollectionItem& I, HostCall& H) { I.SetIndex(int(IntArg(H, 0))); }));
}

} // namespace

// Needs to run before the other groups that derive from TPersistent, such as the fonts, brushes
// and pens of DeclareGraphicsApi.
void DeclareBaseClassesApi(pascal::Compiler& C) {
  C.DeclareType("TPoint", "record X,Y: LongInt; end");
  // The field order is a contract: the BoundsRect property of TControl fills and reads this record
  // by position, as Left, Top, Right, Bottom.
  C.DeclareType("TRect", "record Left, Top, Right, Bottom: Integer; end");
  // Comes first of the three because TComponent and the collections name TPersistent as their
  // parent.
  DeclarePersistent(C);
  DeclareComponent(C);
  DeclareCollections(C);
}

// TPersistent must already be declared. TColor and the style types come before the classes whose
// properties use them.
void DeclareGraphicsApi(pascal::Compiler& C) {
  C.DeclareType("TColor", "Integer");
  // The values are Pascal hex literals handed to the compiler as text, with blue in the high byte
  // and red in the low one: clRed is $0000FF and clBlue $FF0000. clNone and clDefault lie above
  // the 24 colour bits, so they are markers and not colours.
  static const std::pair<const char*, const char*> Colours[] = {
      {"clBlack", "$000000"},   {"clMaroon", "$000080"},    {"clGreen", "$008000"},
      {"clOlive", "$008080"},   {"clNavy", "$800000"},      {"clPurple", "$800080"},
      {"clTeal", "$808000"},    {"clGray", "$808080"},      {"clSilver", "$C0C0C0"},
      {"clRed", "$0000FF"},     {"clLime", "$00FF00"},      {"clYellow", "$00FFFF"},
      {"clBlue", "$FF0000"},    {"clFuchsia", "$FF00FF"},   {"clAqua", "$FFFF00"},
      {"clLtGray", "$C0C0C0"},  {"clDkGray", "$808080"},    {"clWhite", "$FFFFFF"},
      {"clNone", "$1FFFFFFF"},  {"clDefault", "$20000000"}, {"clMoneyGreen", "$C0DCC0"},
      {"clSkyBlue", "$F0CAA6"}, {"clCream", "$F0FBFF"},     {"clMedGray", "$A4A0A0"}};
  for (auto& [Name, V] : Colours)
    C.DeclareConst(Name, "Integer", V);
  // The order here decides the bit numbers in a TFontStyles value, so it must stay the order of
  // ScriptFontStyles.
  C.DeclareType("TFontStyle", "(fsBold, fsItalic, fsUnderline, fsStrikeOut)");
  C.DeclareType("TFontStyles", "set of TFontStyle");
  // Same order and length as ScriptPenStyles, which PenStyleFromScript indexes with these
  // ordinals; a new style needs its entry in both and a wider range check.
  C.DeclareType("TPenStyle",
                "(psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)");
  // Brush styles have no translation table: the ordinals pass straight to TBrushStyle, so both
  // lists must keep one order.
  C.DeclareType("TBrushStyle", "(bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, "
                               "bsBDiagonal, bsCross, bsDiagCross)");

  C.DeclareClass<TkxFont>("TFont", "TPersistent");
  C.DeclareMethod("TFont", "constructor Create", [](HostCall& H) { CreateObject<TkxFont>(H); });
  C.DeclareProperty(
      "TFont", "Color", "TColor", A::ReadWrite,
      Method<TkxFont>([](TkxFont& F, HostCall& H) { ResultInt(H, F.Color()); }),
      Method<TkxFont>([](TkxFont& F, HostCall& H) { F.SetColor(TColor(IntArg(H, 0))); }));
  // Only the size is stored, and the height is worked out from it both ways. Writing -16 stores 12
  // points and reads back -16, but writing 14 stores 11 points and reads back -15.
  C.DeclareProperty(
      "TFont", "Height", "Integer", A::ReadWrite,
      Method<TkxFont>([](TkxFont& F, HostCall& H) { ResultInt(H, FontHeightOfSize(F.Size())); }),
      Method<TkxFont>(
          [](TkxFont& F, HostCall& H) { F.SetSize(FontSizeOfHeight(int32_t(IntArg(H, 0)))); }));
  C.DeclareProperty("TFont", "Name", "string", A::ReadWrite,
                    Method<TkxFont>([](TkxFont& F, HostCall& H) { ResultStr(H, F.Name()); }),
                    Method<TkxFont>([](TkxFont& F, HostCall& H) { F.SetName(StrArg(H, 0)); }));
  C.DeclareProperty(
      "TFont", "Size", "Integer", A::ReadWrite,
      Method<TkxFont>([](TkxFont& F, HostCall& H) { ResultInt(H, F.Size()); }),
      Method<TkxFont>([](TkxFont& F, HostCall& H) { F.SetSize(int32_t(IntArg(H, 0))); }));
  C.DeclareProperty("TFont", "Style", "TFontStyles", A::ReadWrite,
                    Method<TkxFont>([](TkxFont& F, HostCall& H) {
                      // The set is returned as a new value, so a script changes the style by
                      // assigning a whole set to the property.
                      H.Result = SetValue(FontStylesToScript(F.Style()));
                    }),
                    Method<TkxFont>([](TkxFont& F, HostCall& H) {
                      F.SetStyle(FontStylesFromScript(SetArg(H, 0)));
                    }));

  C.DeclareClass<TkxBrush>("TBrush", "TPersistent");
  C.DeclareMethod("TBrush", "constructor Create", [](HostCall& H) { CreateObject<TkxBrush>(H); });
  C.DeclareProperty(
      "TBrush", "Color", "TColor", A::ReadWrite,
      Method<TkxBrush>([](TkxBrush& B, HostCall& H) { ResultInt(H, B.Color()); }),
      Method<TkxBrush>([](TkxBrush& B, HostCall& H) { B.SetColor(TColor(IntArg(H, 0))); }));
  C.DeclareProperty("TBrush", "Style", "TBrushStyle", A::ReadWrite,
                    Method<TkxBrush>([](TkxBrush& B, HostCall& H) { ResultInt(H, B.Style()); }),
                    Method<TkxBrush>([](TkxBrush& B, HostCall& H) {
                      int64_t V = IntArg(H, 0);
                      // Checked before the cast, because any integer can arrive here and the cast
                      // would turn it into a style that does not exist. bsDiagCross must remain
                      // the last one.
                      if (V < 0 || V > bsDiagCross) throw ERangeError("Brush style out of range");
                      B.SetStyle(TBrushStyle(V));
                    }));

  C.DeclareClass<TkxPen>("TPen", "TPersistent");
  C.DeclareMethod("TPen", "constructor Create", [](HostCall& H) { CreateObject<TkxPen>(H); });
  C.DeclareProperty(
      "TPen", "Color", "TColor", A::ReadWrite,
      Method<TkxPen>([](TkxPen& P, HostCall& H) { ResultInt(H, P.Color()); }),
      Method<TkxPen>([](TkxPen& P, HostCall& H) { P.SetColor(TColor(IntArg(H, 0))); }));
  // Goes through the table in both directions, unlike the brush style, so the model's order of pen
  // styles may differ from the script's.
  C.DeclareProperty(
      "TPen", "Style", "TPenStyle", A::ReadWrite,
      Method<TkxPen>([](TkxPen& P, HostCall& H) { ResultInt(H, PenStyleToScript(P.Style())); }),
      Method<TkxPen>([](TkxPen& P, HostCall& H) { P.SetStyle(PenStyleFromScript(IntArg(H, 0))); }));
  C.DeclareProperty(
      "TPen", "Width", "Integer", A::ReadWrite,
      Method<TkxPen>([](TkxPen& P, HostCall& H) { ResultInt(H, P.Width()); }),
      Method<TkxPen>([](TkxPen& P, HostCall& H) { P.SetWidth(int32_t(IntArg(H, 0))); }));
}

} // namespace kx
