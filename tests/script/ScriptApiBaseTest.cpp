// The object roots, collections and graphics objects as scripts use them,
// and the general API in every kind of module.
#include "ScriptApiRun.h"

#include "base/Collections.h"
#include "model/KxGraphics.h"
#include "pascal/Compiler.h"
#include "pascal/HostObject.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(ScriptApiBase, Components) {
  // Each case gives a name, a script and the expected trace, one line per Trace call, with an
  // uncaught error as a last line starting with "! ". ClassName reports the class that was
  // created, not the variable's type, and with the Tkx name: TComponent.Create gives TkxComponent.
  // After C.Free the owner still counts 1, while reading C.Name raises the error.
  RunApiCases({
      {"OwnedComponents",
       "procedure Main; var O, C: TComponent; begin O := TComponent.Create(nil); "
       "C := TComponent.Create(O); C.Name := 'MixedCase'; Trace(O.ClassName); "
       "Trace(IntToStr(O.ComponentCount) + ' ' + O.Components[0].Name); "
       "if O.FindComponent('MIXEDCASE') = C then Trace('found'); "
       "if C.Owner = O then Trace('owner'); if O.FindComponent('x') = nil then Trace('nil'); "
       "C.Free; Trace(IntToStr(O.ComponentCount)); O.Free; Trace(C.Name); end;",
       "TkxComponent\n1 MixedCase\nfound\nowner\nnil\n1\n! Access to a freed object ('Name')"},
      {"VirtualConstructor",
       "procedure Main; var E: TComponent; begin E := TkxEdit.Create(nil); Trace(E.ClassName); "
       "Trace(TControl.Create(nil).ClassName); end;",
       "TkxEdit\nTkxControl"},
      {"NameIsNotChecked",
       "procedure Main; var C: TComponent; begin C := TComponent.Create(nil); C.Name := '1 2'; "
       "Trace(C.Name); end;",
       "1 2"},
      {"PlainObject",
       "procedure Main; var O: TObject; begin O := TObject.Create; Trace(O.ClassName); O.Free; "
       "end;",
       "TObject"},
  });
}

TEST(ScriptApiBase, Graphics) {
  // Size and Height convert at 96 dots per inch, with Height negative: size 12 gives -(12 * 96 /
  // 72) = -16, and height -20 gives 20 * 72 / 96 = 15. Colours keep red in the lowest byte, so
  // clRed is 255 and clAqua, green plus blue, prints as FFFF00.
  RunApiCases({
      {"FontDefaultsAndStyles",
       "procedure Main; var F, G: TFont; begin F := TFont.Create; "
       "if F.Color = clDefault then Trace('default colour'); F.Style := [fsUnderline]; "
       "if (fsUnderline in F.Style) and not (fsStrikeOut in F.Style) then Trace('underline'); "
       "F.Size := 12; Trace(IntToStr(F.Height)); F.Height := -20; Trace(IntToStr(F.Size)); "
       "F.Name := 'Arial'; G := TFont.Create; G.Assign(F); Trace(G.Name + IntToStr(G.Size)); "
       "Trace(G.ClassName); end;",
       "default colour\nunderline\n-16\n15\nArial15\nTkxFont"},
      {"PenAndBrush",
       "procedure Main; var P: TPen; B: TBrush; begin P := TPen.Create; P.Style := psClear; "
       "P.Width := 3; P.Color := clRed; if P.Style = psClear then Trace('clear'); "
       "Trace(IntToStr(P.Width) + ' ' + IntToStr(P.Color)); B := TBrush.Create; "
       "B.Style := bsCross; B.Color := clAqua; Trace(IntToStr(Ord(B.Style)) + ' ' + "
       "IntToHex(B.Color, 6)); Trace(P.ClassName + B.ClassName); end;",
       "clear\n3 255\n6 FFFF00\nTkxPenTkxBrush"},
      {"AssignOfAnotherClass", "procedure Main; begin TFont.Create.Assign(TPen.Create); end;",
       "! Cannot assign a TkxPen to a TkxFont"},
  });
}

// The styles reach the model's objects by name, whatever its own order.
TEST(ScriptApiBase, StylesReachTheModelByName) {
  // Both objects belong to this test and live on its stack. The script calls HostFont.Free all the
  // same, so Free must leave a host's object alone; Font is read again afterwards.
  TkxFont Font;
  TkxPen Pen;
  auto Extra = [&](pascal::Compiler& C) {
    C.DeclareFunction("function HostFont: TFont",
                      [&](pascal::HostCall& H) { pascal::SetResultObject(H, &Font); });
    C.DeclareFunction("function HostPen: TPen",
                      [&](pascal::HostCall& H) { pascal::SetResultObject(H, &Pen); });
  };
  // An empty result means that nothing was traced and no error was raised, the Free included.
  EXPECT_EQ(RunApiScript("procedure Main; begin HostFont.Style := [fsUnderline]; "
                         "HostPen.Style := psClear; HostFont.Free; end;",
                         skWebMain, Extra),
            "");
  // Compares the whole style set, so a style mapped by its position to the wrong bit, or an extra
  // one, fails here.
  EXPECT_EQ(Font.Style(), FontStyleBit(fsUnderline));
  EXPECT_EQ(Pen.Style(), psClear);
}

// The two classes are empty because only their type differs: a collection is created for one item
// type and checks it.
class TItemA : public TCollectionItem {};
class TItemB : public TCollectionItem {};

TEST(ScriptApiBase, Collections) {
  // As and As2 take the same item type, so an item may move between them, while Bs must refuse it.
  TCollection As(typeid(TItemA)), Bs(typeid(TItemB)), As2(typeid(TItemA));
  As.Add(std::make_unique<TItemA>());
  As.Add(std::make_unique<TItemA>());
  Bs.Add(std::make_unique<TItemB>());
  auto Extra = [&](pascal::Compiler& C) {
    // The index goes straight into the array, so scripts may pass only 0, 1 or 2.
    C.DeclareFunction("function Coll(I: Integer): TCollection", [&](pascal::HostCall& H) {
      TCollection* L[] = {&As, &Bs, &As2};
      pascal::SetResultObject(H, L[H.Arg(0).I]);
    });
  };
  // The second of two items moves to the front, which traces 0. Moving it to the other collection
  // leaves one item in each, so "11" is two counts side by side. The last move fails on the item's
  // class.
  EXPECT_EQ(RunApiScript("procedure Main; var I: TCollectionItem; begin I := Coll(0).Items[1]; "
                         "I.Index := 0; Trace(IntToStr(I.Index)); I.Collection := Coll(2); "
                         "Trace(IntToStr(Coll(0).Count) + IntToStr(Coll(2).Count)); "
                         "I.Collection := Coll(1); end;",
                         skWebMain, Extra),
            "0\n11\n! The collection does not hold items of this class");
  // The collections keep their state between these scripts: both still hold one item here, so the
  // error comes from the assignment and not from a missing element.
  EXPECT_EQ(RunApiScript("procedure Main; begin Coll(0).Items[0] := Coll(1).Items[0]; end;",
                         skWebMain, Extra),
            "! 'TCollection.Items' is declared but not bound to the host");
  // Bs still has its item, as neither script above managed to change it. Clear brings the count to
  // 0, after which index 0 is out of range.
  EXPECT_EQ(RunApiScript("procedure Main; begin Coll(1).Clear; Trace(IntToStr(Coll(1).Count)); "
                         "Trace(IntToStr(Coll(1).Items[0].Index)); end;",
                         skWebMain, Extra),
            "0\n! List index (0) out of bounds");
}

// The general API compiles and runs in every kind of module the server loads.
TEST(ScriptApiBase, EveryModuleKind) {
  // Creates one object of each general class and joins their empty states: "{}" with the line
  // break that L.Text adds, 0 rows, an empty template, size 0 and the node name "#document".
  const char* Source =
      "procedure Main; var L: TStringList; J: TJSONObject; X: TXmlDocument; C: TCsvData; "
      "T: TTemplate; M: TMemoryStream; begin L := TStringList.Create; J := TJSONObject.Create; "
      "X := TXmlDocument.Create; C := TCsvData.Create; T := TTemplate.Create; "
      "M := TMemoryStream.Create; L.Add(J.AsJSON); Trace(L.Text + IntToStr(C.RowCount) + "
      "T.GetContent + IntToStr(M.Size) + X.NodeName); end;";
  // The same source and the same result for each kind; the message names the kind, as a failure
  // would otherwise look alike for all three.
  for (TScriptKind K : {skWebMain, skWebForm, skWebExpr})
    EXPECT_EQ(RunApiScript(Source, K), "{}\n00#document") << "kind " << int(K);
}

} // namespace
} // namespace kx::test
