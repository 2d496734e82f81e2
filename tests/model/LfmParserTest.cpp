/*
 * Checks, with GoogleTest, that the text of a form design becomes the right tokens, values,
 * components and picture files. The first tests drive the tokenizer and the conversion functions
 * alone; the later ones hand a whole text to TLfmParser::Parse and inspect the form it returns.
 * Longer designs come from fixture files, short ones stand in the tests themselves. CustomerForm
 * parses its design anew for each test, while LfmPictures fills a template with freshly encoded
 * PNGs and prepares an empty directory. ImagesDir and PicturesWritten have to be set on a parser
 * before Parse, because they decide what that call writes.
 */
#include "model/LfmParser.h"
#include "base/FileText.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"
#include "model/Pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <gd.h>
#include <unistd.h>

namespace kx {
namespace {

std::string Fixture(const char* Name) {
  return ReadFileText(std::string(KX_TEST_DATA_DIR) + "/" + Name);
}

// The cast makes this a check of the class as well as the name: a component that exists under the
// name but has another class comes back as null, just like a name that is not found.
template <class T>
T* Find(TkxForm& F, std::string_view Name) {
  return dynamic_cast<T*>(F.FindComponent(Name));
}

// --- tokens ---

struct TStringCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* Name;
  // Source text for the tokenizer. A "\n" here is a real line feed in that text, whereas #10 is
  // the two-digit code the tokenizer has to interpret.
  const char* Text;
  const char* Expected;
};

// A string's quoted texts are taken as written, '#' included; the codes
// between them give #13 and #10 as line ends and keep the rest as written.
class LfmStrings : public ::testing::TestWithParam<TStringCase> {};

// Reads a single token per case, so a string that wrongly ended early, say at the first quote of a
// doubled pair, shows up as a shortened Token.
TEST_P(LfmStrings, ReadAsTheDesignerWroteThem) {
  TLfmTokenizer T;
  T.Reset(GetParam().Text);
  T.Next();
  EXPECT_EQ(T.Kind, ltkString);
  EXPECT_EQ(T.Token, GetParam().Expected);
}

// The rows pair up cases that differ only in where the '#' stands. In 'it''s #1'#10'x' the doubled
// quote does not end the string, so #1 stays as text, while #10 stands after the closing quote and
// turns into a line feed: it's #1, line feed, x.
const TStringCase StringCases[] = {
    {"DoubledQuoteIsAQuote", "'it''s'\n", "it's"},
    {"CodesBetweenQuotesAreLineEnds", "'a'#13#10'b'\n", "a\r\nb"},
    {"LineFeedBetweenQuotes", "'a'#10'b'\n", "a\nb"},
    {"HashInsideQuotesIsLiteral", "'Room #101'\n", "Room #101"},
    {"CodeInsideQuotesIsLiteral", "'a#10b'\n", "a#10b"},
    {"HashAfterDoubledQuoteIsLiteral", "'it''s #1'#10'x'\n", "it's #1\nx"},
    {"XmlCharacterReferenceIsKept", "'<a t=\"x&#10;y\"/>'\n", "<a t=\"x&#10;y\"/>"},
    {"OtherCodesStayAsWritten", "'tab'#9'x'\n", "tab#9x"},
    {"TextAfterAClosingQuoteJoins", "'ab' + 'cd'\n", "ab + cd"},
    {"LineEndCodesAtTheStart", "#13#10'x'", "\r\nx"},
    {"UnterminatedReachesTheEnd", "'unterminated", "unterminated"},
    {"UnterminatedEndsAtItsLine", "'open #1\nnext", "open #1"},
    {"Empty", "''\n", ""},
};

// The last argument names each case after its row; without it GoogleTest would number them, and a
// failure would not tell which rule broke.
INSTANTIATE_TEST_SUITE_P(Tokens, LfmStrings, ::testing::ValuesIn(StringCases),
                         [](const testing::TestParamInfo<TStringCase>& I) {
                           return std::string(I.param.Name);
                         });

TEST(LfmTokenizer, Kinds) {
  TLfmTokenizer T;
  // One text holds a sample of the token kinds in sequence, so the test also shows that each token
  // stops where the next begins. The dot belongs to the identifier Font.Height, and sign, point
  // and exponent all belong to the number -1.5E+3.
  T.Reset("Font.Height = -1.5E+3 [fsBold, fsItalic] {0A 0B\n0C} ( < > : x_1");
  // Sets and binary data are expected without their brackets but with their inner text untouched,
  // line feed included; numbers stay text until a conversion function reads them.
  struct {
    TLfmTokenKind Kind;
    const char* Token;
  } Expected[] = {{ltkIdentifier, "Font.Height"},
                  {ltkSymbol, "="},
                  {ltkNumber, "-1.5E+3"},
                  {ltkSet, "fsBold, fsItalic"},
                  {ltkBinary, "0A 0B\n0C"},
                  {ltkSymbol, "("},
                  {ltkSymbol, "<"},
                  {ltkSymbol, ">"},
                  {ltkSymbol, ":"},
                  {ltkIdentifier, "x_1"},
                  {ltkEnd, ""}};
  // The order of the table is the order of the text, as each Next moves the same tokenizer on by
  // one token. The final row expects ltkEnd with an empty Token.
  for (auto& E : Expected) {
    T.Next();
    EXPECT_EQ(T.Kind, E.Kind) << E.Token;
    EXPECT_EQ(T.Token, E.Token);
  }
}

TEST(LfmValues, Conversions) {
  // Only the exact spelling "True" counts as true; another case of the same word gives false and
  // raises nothing.
  EXPECT_TRUE(LfmBoolean("True"));
  EXPECT_FALSE(LfmBoolean("true"));
  EXPECT_FALSE(LfmBoolean("TRUE"));
  EXPECT_DOUBLE_EQ(LfmFloat("-1000.5"), -1000.5);
  EXPECT_DOUBLE_EQ(LfmFloat("1E6"), 1e6);
  // The decimal separator is a point whatever the user's habits: a comma is an error, not a silent
  // 1.
  EXPECT_THROW(LfmFloat("1,5"), EConvertError);
  EXPECT_THROW(LfmFloat(""), EConvertError);
  EXPECT_THROW(LfmInteger("12x"), EConvertError);
  // Blanks and line feeds between the pairs are skipped and both cases of digit are accepted: 41,
  // 42 and 4a are the characters A, B and J.
  EXPECT_EQ(LfmHexToBytes("41 42\n4a"), "ABJ");
  EXPECT_THROW(LfmHexToBytes("4G"), EConvertError);
}

// --- the customer form ---

class CustomerForm : public ::testing::Test {
protected:
  // The parser is a local and is gone before the test body runs, so the form has to stand on its
  // own after Parse. A failed assertion here makes GoogleTest skip the body, which may therefore
  // use Form without checking it.
  void SetUp() override {
    TLfmParser P;
    Form = P.Parse(Fixture("customers.lfm"));
    ASSERT_TRUE(Form);
  }
  // Owns the whole form; the raw pointers the tests obtain from Find are valid only as long as
  // this lives.
  std::unique_ptr<TkxForm> Form;
};

TEST_F(CustomerForm, FormProperties) {
  TkxForm& F = *Form;
  EXPECT_EQ(F.Name, "Customers");
  EXPECT_EQ(F.Id, 12);
  EXPECT_EQ(F.FormCaption, "Customers");
  EXPECT_EQ(F.Caption(), "Customers");
  EXPECT_EQ(F.RecordsCaption, "All customers");
  EXPECT_EQ(F.RecordCaption, "Customer");
  EXPECT_EQ(F.ViewType, vtGridTop);
  EXPECT_TRUE(F.AutoOpen);
  EXPECT_TRUE(F.ConfirmSaveRecord);
  EXPECT_FALSE(F.ConfirmCancelEditing); // written in lower case
  EXPECT_EQ(F.LockMode, lmPessimistic);
  EXPECT_EQ(F.Index, 3);
  EXPECT_EQ(F.ActionOnCreate, "<actions/>");
  EXPECT_EQ(F.Left(), 10);
  EXPECT_EQ(F.Width(), 640);
  EXPECT_EQ(F.Font().Name(), "Verdana");
  EXPECT_EQ(F.Font().Size(), 13);
  // Compares the whole style mask, so an extra italic or underline would fail as well as a lost
  // bold.
  EXPECT_EQ(F.Font().Style(), FontStyleBit(fsBold));
  ASSERT_EQ(F.CalcFields.Count(), 1);
  EXPECT_EQ(F.CalcFields[0], "Total=[Orders].Sum(Amount)");
  ASSERT_EQ(F.Templates.Count(), 2);
  EXPECT_EQ(F.Templates[1], "letter.docx");
  EXPECT_EQ(F.Filters[0], "Active=FILTER: [Active] = 1");
  ASSERT_EQ(F.Coloring.Count(), 2);
  EXPECT_EQ(F.Coloring.Items(0)->Color, clRed);
  EXPECT_EQ(F.Coloring.Items(0)->Expression, "[Debt] > 1000");
  EXPECT_EQ(F.Coloring.Items(1)->Color, 0x00FF00);
  EXPECT_EQ(F.Coloring.Items(1)->FieldName, "");
}

TEST_F(CustomerForm, FieldsAndFonts) {
  TkxForm& F = *Form;
  auto* Title = Find<TkxLabel>(F, "lblTitle");
  ASSERT_TRUE(Title);
  // A label's text is held in FieldName, the member that holds the name of the field for an edit
  // such as edName below.
  EXPECT_EQ(Title->FieldName, "Customer card");
  EXPECT_EQ(Title->Alignment, taCenter);
  EXPECT_EQ(Title->Font().Style(), FontStyleBit(fsBold)); // takes the form's font

  auto* Name = Find<TkxEdit>(F, "edName");
  ASSERT_TRUE(Name);
  EXPECT_EQ(Name->Id, 1);
  EXPECT_EQ(Name->FieldName, "Name");
  EXPECT_TRUE(Name->Required);
  EXPECT_EQ(Name->FieldSize, 100);
  EXPECT_EQ(Name->Parent(), &F);
  // ParentFont False without Font.Style: the inherited bold is dropped.
  EXPECT_EQ(Name->Font().Style(), 0);
  // Only the style is reset; the font name is still the one the form has, so ParentFont False does
  // not start from a blank font.
  EXPECT_EQ(Name->Font().Name(), "Verdana");

  auto* Debt = Find<TkxCalcEdit>(F, "edDebt");
  ASSERT_TRUE(Debt);
  EXPECT_EQ(Debt->Precission, 2);
  EXPECT_DOUBLE_EQ(Debt->MinValue, -1000.5);
  EXPECT_DOUBLE_EQ(Debt->MaxValue, 1e6);
  EXPECT_TRUE(Debt->GroupDigits && Debt->PadZeros);
  EXPECT_EQ(Debt->Expression, "[Orders].Sum(Amount)");

  auto* City = Find<TkxLookupComboBox>(F, "cbCity");
  ASSERT_TRUE(City);
  EXPECT_EQ(City->SourceTId, 20);
  EXPECT_EQ(City->SourceFId, 21);
  EXPECT_EQ(City->Filter, "[Country] = 'FR'");
  ASSERT_EQ(City->InsertedValues.Count(), 2);
  EXPECT_EQ(City->InsertedValues.Items(0)->SrcField, 22);
  EXPECT_EQ(City->InsertedValues.Items(0)->DestField, 4);
  EXPECT_EQ(City->InsertedValues.Items(1)->DestField, 0);
  EXPECT_EQ(City->ListWidthExtra, 30);
  EXPECT_TRUE(City->HideList && City->HideButton);
  EXPECT_EQ(City->Style, csDropDownList);
  ASSERT_EQ(City->ListFields.Count(), 1);
  EXPECT_EQ(City->ListFields.Items(0)->FieldId, 22);
  EXPECT_TRUE(City->ListFields.Items(0)->Searchable);

  auto* Country = Find<TkxObjectField>(F, "ofCountry");
  ASSERT_TRUE(Country);
  EXPECT_EQ(Country->ObjId, 3);
  EXPECT_EQ(Country->FieldId, 22);

  auto* Kind = Find<TkxComboBox>(F, "cbKind");
  ASSERT_TRUE(Kind);
  ASSERT_EQ(Kind->Items.Count(), 2);
  EXPECT_EQ(Kind->Items[1], "Company");
  EXPECT_EQ(Kind->DropDownCount, 12);
  EXPECT_EQ(Kind->Style, csDropDown);

  auto* Since = Find<TkxDateEdit>(F, "deSince");
  // The pointer is tested first in the same expression, so an absent component fails the test
  // instead of crashing it.
  EXPECT_TRUE(Since && Since->DateNow && Since->HideButton);
  auto* Call = Find<TkxTimeEdit>(F, "teCall");
  ASSERT_TRUE(Call);
  EXPECT_EQ(Call->TimeFormat, ttHHMM);
  EXPECT_TRUE(Call->CurTime);
  auto* Active = Find<TkxCheckBox>(F, "chActive");
  ASSERT_TRUE(Active);
  EXPECT_EQ(Active->CheckedText, "yes");
  EXPECT_TRUE(Active->Editable);
  EXPECT_EQ(Find<TkxMemo>(F, "mmNotes")->FieldSize, 2000);
  EXPECT_TRUE(Find<TkxCounter>(F, "cnNo")->ReadOnly);
  EXPECT_EQ(Find<TkxRecordId>(F, "riId")->Id, 11);

  auto* Photo = Find<TkxDBImage>(F, "imPhoto");
  ASSERT_TRUE(Photo);
  EXPECT_EQ(Photo->StorageFolder, "photos/customers/");
  EXPECT_EQ(Photo->StorageType, 1);
  EXPECT_EQ(Photo->ThumbSize, 64);
  EXPECT_TRUE(Photo->ShowThumbnail);
  auto* Contract = Find<TkxFile>(F, "flContract");
  EXPECT_EQ(Contract->StorageFolder, "docs/");
  EXPECT_EQ(Contract->FieldSize, 150);
}

TEST_F(CustomerForm, ContainersGridsAndButtons) {
  TkxForm& F = *Form;
  auto* Pages = Find<TkxPageControl>(F, "Pages");
  ASSERT_TRUE(Pages);
  EXPECT_EQ(Pages->PageCount(), 2);
  EXPECT_EQ(Pages->ActivePageIndex(), 1);
  auto* Orders = Find<TkxGrid>(F, "gOrders");
  ASSERT_TRUE(Orders);
  // Compares addresses: the grid's parent must be the very tab sheet object found by name, which
  // shows that nested objects are attached to the object enclosing them and not to the form.
  EXPECT_EQ(Orders->Parent(), Find<TkxTabSheet>(F, "tsOrders"));
  EXPECT_EQ(Orders->Id, 15);
  // The mask must match exactly, so a button that was not listed in the design fails this too.
  EXPECT_EQ(Orders->VisibleButtons,
            GridButtonBit(gbnAppend) | GridButtonBit(gbnEdit) | GridButtonBit(gbnDelete));
  ASSERT_EQ(Orders->SortCols.Count(), 2);
  EXPECT_EQ(Orders->SortCols.Items(0)->ColIndex, 1);
  EXPECT_TRUE(Orders->SortCols.Items(0)->Desc);
  EXPECT_FALSE(Orders->SortCols.Items(1)->Desc);
  EXPECT_EQ(Orders->ButtonSize, 24);
  EXPECT_EQ(Orders->ButtonFont.Size(), 11);
  EXPECT_EQ(Orders->AlignmentButtons, taRightJustify);
  ASSERT_EQ(Orders->Columns.Count(), 2);
  TkxColumn* C0 = Orders->Columns.Columns(0);
  EXPECT_EQ(C0->Id, 16);
  EXPECT_EQ(C0->Width, 90);
  EXPECT_EQ(C0->Caption, "Date");
  EXPECT_EQ(C0->Alignment, taCenter);
  EXPECT_EQ(C0->Layout, tlCenter);
  EXPECT_FALSE(C0->AutoAlignment);
  EXPECT_FALSE(C0->AutoLayout);

  auto* Street = Find<TkxEdit>(F, "edStreet");
  EXPECT_EQ(Street->Parent(), Find<TkxGroupBox>(F, "gbAddress"));
  EXPECT_EQ(Street->Font().Color(), clNavy);

  auto* Payments = Find<TkxQueryGrid>(F, "qgPayments");
  ASSERT_TRUE(Payments);
  EXPECT_TRUE(Payments->ManualRefresh);
  EXPECT_EQ(Payments->VisibleButtons, 0); // "a,b" without the blank names no button

  auto* Print = Find<TkxButton>(F, "bnPrint");
  EXPECT_EQ(Print->ActionOnClick, "<actions><print/></actions>");
  EXPECT_EQ(Print->ImageName, "printer");
  EXPECT_FALSE(Print->HasGlyph);

  auto* Badge = Find<TkxShape>(F, "shBadge");
  ASSERT_TRUE(Badge);
  EXPECT_EQ(Badge->Shape(), stRoundRect);
  EXPECT_EQ(Badge->Brush().Color(), clYellow);
  EXPECT_EQ(Badge->Pen().Width(), 2);
  EXPECT_EQ(Badge->Pen().Style(), psDash);
  EXPECT_FALSE(Badge->PictureChanged);
  EXPECT_TRUE(Find<TkxChart>(F, "chSales"));

  // An unknown class is a plain control that takes only control properties.
  TkxComponent* Xyz = F.FindComponent("xyz");
  ASSERT_TRUE(Xyz);
  EXPECT_STREQ(Xyz->ClassName(), "TkxControl");
  // The static cast relies on the class name checked just above.
  EXPECT_EQ(static_cast<TkxControl*>(Xyz)->Left(), 5);

  // Comes last in the test, since it works on the form as a whole and F.Grid is looked at only
  // after it. The one column expected there tells this grid from gOrders, which has two.
  F.ExtractGridAndTree();
  ASSERT_TRUE(F.Grid);
  EXPECT_EQ(F.Grid->Columns.Count(), 1);
}

TEST_F(CustomerForm, PivotGrid) {
  auto* P = Find<TkxPivotGrid>(*Form, "pgSales");
  ASSERT_TRUE(P);
  EXPECT_EQ(P->Id, 7);
  EXPECT_EQ(P->GrandTotalCaption, "Total");
  EXPECT_TRUE(P->ShowGrandTotalX && P->ShowGrandTotalY && P->WordWrap);
  EXPECT_EQ(P->DataDelimiter, " / ");
  EXPECT_EQ(P->GrandTotalWidth, 70);
  EXPECT_EQ(P->Indent, 12);
  EXPECT_EQ(P->CornerColor, clSilver);
  EXPECT_EQ(P->GrandTotalColor, 0xEEEEEE);
  EXPECT_EQ(P->GrandTotalFixedColor, clGray);
  EXPECT_EQ(P->FixedFont.Name(), "Arial");
  EXPECT_EQ(P->FixedFont.Size(), 12);
  // Two styles from one set value are combined as bits, so both must be present and no other.
  EXPECT_EQ(P->FixedFont.Style(), FontStyleBit(fsItalic) | FontStyleBit(fsUnderline));
  EXPECT_EQ(P->SelectedFont.Color(), clBlue);
  EXPECT_EQ(P->GrandTotalFont.Size(), 14);
  EXPECT_EQ(P->GrandTotalFixedFont.Name(), "Tahoma");
  EXPECT_EQ(P->Colors.FixedCellBkGnd, clWhite);
  EXPECT_EQ(P->Colors.CellBkGnd, clCream);
  EXPECT_EQ(P->Colors.FixedCellLines, clBlack);
  EXPECT_EQ(P->Colors.CellLines, clGray);
  EXPECT_EQ(P->ColCount(), 4);
  EXPECT_EQ(P->RowCount(), 3);
  ASSERT_EQ(P->RowFields.Count(), 1);
  TFieldItem* R = P->RowFields.GetItem(0);
  // Each field item carries its own caption, sizes, colours and two fonts, separate from the pivot
  // grid's settings checked above.
  EXPECT_EQ(R->FieldName, "f22");
  EXPECT_EQ(R->Caption, "Country");
  EXPECT_TRUE(R->ShowTotal);
  EXPECT_EQ(R->TotalCaption, "Sum");
  EXPECT_EQ(R->Width, 100);
  EXPECT_EQ(R->Height, 24);
  EXPECT_EQ(R->TotalWidth, 90);
  EXPECT_EQ(R->FixedColor, clSilver);
  EXPECT_EQ(R->Font.Size(), 10);
  EXPECT_EQ(R->TotalFont.Style(), FontStyleBit(fsBold));
  EXPECT_EQ(R->VAlign, valBottom);
  EXPECT_EQ(R->HAlign, halRight);
  EXPECT_EQ(R->DataType, flText);
  ASSERT_EQ(P->ColFields.Count(), 1);
  EXPECT_EQ(P->ColFields.GetItem(0)->DataType, flDate);
  ASSERT_EQ(P->DataFields.Count(), 2);
  EXPECT_EQ(P->DataFields.GetItem(0)->Func, tfSum);
  EXPECT_EQ(P->DataFields.GetItem(0)->HAlign, halLeft); // unknown name keeps the value
  EXPECT_EQ(P->DataFields.GetItem(1)->Func, tfCount);
}

// --- structure and errors ---

TEST(LfmParser, NoFormUnlessTextBeginsWithObject) {
  // These texts give a null form and no exception. The keyword must be the very first thing and in
  // lower case: a byte order mark in front of it, or OBJECT, is enough for Parse to return null.
  TLfmParser P;
  for (const char* Text : {"", "   ", "inherited X: TkxForm\nend",
                           "\xEF\xBB\xBFobject F: TkxForm\nend", "OBJECT F: TkxForm\nend"})
    EXPECT_EQ(P.Parse(Text), nullptr) << Text;
}

TEST(LfmParser, UnnamedObjectAndReuse) {
  TLfmParser P;
  // With no colon after the first identifier, that identifier is the class and the name stays
  // empty, for the form and for its child alike.
  auto F = P.Parse("object TkxForm\n  object TkxEdit\n    Id = 4\n  end\nend\n");
  ASSERT_TRUE(F);
  EXPECT_EQ(F->Name, "");
  ASSERT_EQ(F->ControlCount(), 1);
  EXPECT_EQ(F->Controls(0)->Name, "");
  // The same parser takes a second text while the first form is still alive, so nothing may carry
  // over between calls. The class name matches in any case here, unlike the keyword object.
  auto G = P.Parse("object G: tkxform\nend");
  ASSERT_TRUE(G);
  EXPECT_EQ(G->Name, "G");
}

struct TErrorCase {
  const char* Text;
  int Code; // -1: not an ELfmParserError
  // Compared only if not empty when Code is -1; for an ELfmParserError the text must always match.
  const char* Message;
};

TEST(LfmParser, Errors) {
  // Code 0 goes with an unknown token, 2 with the end of the text and 3 with a property that lacks
  // its "=". In "Id = 1x2" the number ends at the x, so x2 is taken for the next property, and the
  // "end" after it stands where "=" was due. END in capitals likewise counts as a property name.
  const TErrorCase Cases[] = {
      {"object", 2, "Unexpected end of file"},
      {"object 'x'", 0, "Unknown token"},
      {"object F: 12\nend", 0, "Unknown token"},
      {"object F:", 2, "Unexpected end of file"},
      {"object F: TkxForm\n  Id = 1\n", 2, "Unexpected end of file"},
      {"object F: TkxForm\n  Id 1\nend", 3, "Property assignment expected"},
      {"object F: TkxForm\nEND", 3, "Property assignment expected"},
      {"object F: TkxForm\n  Id =", 2, "Unexpected end of file"},
      {"object F: TkxForm\n  Templates.Strings = (\n    'a')\n  Id = 1\nend", 0, "Unknown token"},
      {"object F: TkxForm\n  Templates.Strings = (\n    'a'\n", 2, "Unexpected end of file"},
      {"object F: TkxForm\n  Other = <\n  item\n", 2, "Unexpected end of file"},
      {"object F: TkxForm\n  object G: TkxGrid\n    Columns = <\n      item\n        Tag 5\n", 3,
       "Property assignment expected"},
      {"object F: TkxForm\n  Id = 1x2\nend", 3, "Property assignment expected"},
      {"object F: TkxForm\n  ViewType = vtDefault\nend", -1, "Unknown view type: vtDefault"},
      {"object E: TkxEdit\nend", -1, ""},
  };
  for (auto& C : Cases) {
    // A new parser for each case, so the state left by one failure cannot influence the next.
    TLfmParser P;
    try {
      P.Parse(C.Text);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error for: " << C.Text;
    } catch (const ELfmParserError& E) {
      EXPECT_EQ(E.Code, C.Code) << C.Text;
      EXPECT_STREQ(E.what(), C.Message) << C.Text;
    } catch (const Exception& E) {
      // Exceptions of other classes land here, for instance for an unknown view type or a root
      // object that is no form; they are accepted only where the case says -1.
      EXPECT_EQ(C.Code, -1) << C.Text << ": " << E.what();
      if (*C.Message) {
        EXPECT_STREQ(E.what(), C.Message);
      }
    }
  }
}

TEST(LfmParser, MalformedNumberIsAConversionError) {
  TLfmParser P;
  // An error in converting a value leaves Parse as EConvertError and is not turned into an
  // ELfmParserError. The second text checks the same for a float property of a nested object,
  // whose exponent has no digits.
  EXPECT_THROW(P.Parse("object F: TkxForm\n  Left = 1.5.5\nend"), EConvertError);
  EXPECT_THROW(
      P.Parse("object F: TkxForm\n  object C: TkxCalcEdit\n    MinValue = 1.5e+\n  end\nend"),
      EConvertError);
}

TEST(LfmParser, MostNegativeFontHeightGivesLargestSize) {
  TLfmParser P;
  // The magnitude of this height is 2147483648, one more than a 32-bit signed int can hold, so
  // plain negation would overflow; the size is expected to stop at 2147483647.
  auto F = P.Parse("object F: TkxForm\n  Font.Height = -2147483648\nend");
  ASSERT_TRUE(F);
  EXPECT_EQ(F->Font().Size(), 2147483647);
}

TEST(LfmParser, DeepNestingIsRefused) {
  // No box is closed, so each one opens inside the one before it: with the form, 1001 levels.
  std::string Text;
  for (int I = 0; I < 1000; ++I)
    Text += "object TkxGroupBox\n";
  TLfmParser P;
  EXPECT_THROW(P.Parse("object TkxForm\n" + Text), Exception);
}

TEST(LfmParser, ListValueClosingOnItsLineIsPartOfTheItem) {
  TLfmParser P;
  // The ")" belongs to the string, so the list goes on and the ")" on the
  // next line closes it.
  auto F = P.Parse("object F: TkxForm\n  Templates.Strings = (\n    'a')\n  )\nend");
  ASSERT_TRUE(F);
  ASSERT_EQ(F->Templates.Count(), 1);
  EXPECT_EQ(F->Templates[0], "a)");
}

// An action list's XML as a designer's XML writer leaves it: a line break
// in an attribute is "&#10;", inside the quoted value.
TEST(LfmParser, ActionListKeepsItsCharacterReferences) {
  // The attributes use double quotes and the text has no apostrophe, so it can be put between
  // single quotes in the design without doubling anything.
  const std::string Xml = "<actions><action type=\"10\" title=\"Customer\" "
                          "message=\"Mark this customer inactive?&#10;It stays.\" "
                          "msgtype=\"3\"/></actions>";
  TLfmParser P;
  auto F = P.Parse("object F: TkxForm\n  object B: TkxButton\n    ActionOnClick = '" + Xml +
                   "'\n  end\nend\n");
  ASSERT_TRUE(F);
  auto* B = Find<TkxButton>(*F, "B");
  ASSERT_TRUE(B);
  // Comparing the whole text shows that "&#10;" was neither decoded to a line feed nor cut at its
  // '#'.
  EXPECT_EQ(B->ActionOnClick, Xml);
}

// --- pictures ---

std::string TinyPng(int W, int H, int R, int G, int B) {
  gdImagePtr Im = gdImageCreateTrueColor(W, H);
  // Both corners of gd's rectangle are included, hence W - 1 and H - 1.
  gdImageFilledRectangle(Im, 0, 0, W - 1, H - 1, gdTrueColor(R, G, B));
  int Size = 0;
  void* P = gdImagePngPtr(Im, &Size);
  // Copies the bytes by length, because PNG data contains zero bytes. The buffer belongs to gd and
  // must be released with gdFree, after the copy.
  std::string S(static_cast<char*>(P), size_t(Size));
  gdFree(P);
  gdImageDestroy(Im);
  return S;
}

// Writes bytes the way a design holds binary data: two digits each, high half first, so that
// LfmHexToBytes turns them back into the same bytes.
std::string Hex(std::string_view Bytes) {
  static const char* D = "0123456789ABCDEF";
  std::string S;
  for (size_t I = 0; I < Bytes.size(); ++I) {
    // Without the cast, a byte above 127 could be a negative char and index before the table. The
    // first byte of a PNG, 0x89, gives 8 here and 9 on the next line.
    S += D[uint8_t(Bytes[I]) >> 4];
    S += D[uint8_t(Bytes[I]) & 15];
    // Breaks after the 32nd byte, index 31, and so on, which also makes the parser read binary
    // values that span lines.
    if (I % 32 == 31) S += "\n      ";
  }
  return S;
}

// Replaces the first occurrence only. From must be present: otherwise find returns npos and
// replace throws std::out_of_range, so a template that lost its marker stops the test.
void Replace(std::string& S, const std::string& From, const std::string& To) {
  S.replace(S.find(From), From.size(), To);
}

class LfmPictures : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = std::filesystem::path(getenv("KX_TEST_TMP") ? getenv("KX_TEST_TMP") : "/tmp") /
          ("lfm_pictures-" + std::to_string(getpid())); // tests run in parallel processes
    // Clears what an earlier test of this process, or an earlier run with the same process id,
    // left behind; the tests count the files in here or expect none.
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    // Kept as a member because a test compares the written file with these very bytes.
    Logo = TinyPng(2, 2, 255, 0, 0);
    // Three pixels wide against the logo's two, so the size read back tells which picture ended up
    // in a file.
    std::string Glyph = TinyPng(3, 3, 0, 0, 255);
    Text = Fixture("orders_pictures.lfm");
    Replace(Text, "@LOGO@", Hex(Logo));
    // A glyph's data has four bytes ahead of the picture itself. They are built by count, as a
    // "\0" literal would make an empty string.
    Replace(Text, "@GLYPH@", Hex(std::string(4, '\0') + Glyph));
  }
  std::filesystem::path Dir;
  std::string Logo, Text;
};

TEST_F(LfmPictures, WrittenIntoImagesDir) {
  TLfmParser P;
  P.ImagesDir = Dir.string() + "/";
  auto F = P.Parse(Text);
  ASSERT_TRUE(F);
  auto* Logo1 = dynamic_cast<TkxImage*>(F->FindComponent("imLogo"));
  ASSERT_TRUE(Logo1);
  EXPECT_EQ(Logo1->ImageExt, "png");
  EXPECT_TRUE(Logo1->Center && Logo1->Proportional && Logo1->Stretch && Logo1->KeepSize);
  // File names are put together from 15, the component's name and the picture's extension.
  EXPECT_EQ(ReadFileText((Dir / "15imLogo.png").string()), Logo); // written unchanged
  auto* Noise = dynamic_cast<TkxImage*>(F->FindComponent("imNoise"));
  // This image ends up without an extension and adds no file to the three counted at the end, yet
  // the parse goes on.
  EXPECT_EQ(Noise->ImageExt, "");
  auto* Ok = dynamic_cast<TkxButton*>(F->FindComponent("bnOk"));
  EXPECT_TRUE(Ok->HasGlyph);
  std::string GlyphPng = ReadFileText((Dir / "15bnOk.png").string());
  uint32_t W = 0, H = 0;
  // Sets W and H only through its reference parameters, so the result is asserted before they are
  // read.
  ASSERT_TRUE(ReadPictureSize(GlyphPng, W, H));
  EXPECT_EQ(W, 3u);
  // The shape's picture is a file too, 9 by 9 pixels, though the design was given only the logo
  // and the glyph by this fixture.
  std::string Dot = ReadFileText((Dir / "15shDot.png").string());
  ASSERT_TRUE(ReadPictureSize(Dot, W, H));
  EXPECT_EQ(W, 9u);
  EXPECT_EQ(H, 9u);
  // Only the three pictures: no temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), {}), 3);
}

TEST_F(LfmPictures, NothingWrittenWithoutImagesDir) {
  // ImagesDir keeps its default here. The components then must not claim a picture either, or they
  // would name files that do not exist.
  TLfmParser P;
  auto F = P.Parse(Text);
  ASSERT_TRUE(F);
  EXPECT_EQ(dynamic_cast<TkxImage*>(F->FindComponent("imLogo"))->ImageExt, "");
  EXPECT_FALSE(dynamic_cast<TkxButton*>(F->FindComponent("bnOk"))->HasGlyph);
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
}

// A form copy of a loaded design: the pictures are there already, the
// components still name them, and no file is touched.
TEST_F(LfmPictures, WrittenBeforeOnlyNamed) {
  TLfmParser P;
  P.ImagesDir = Dir.string() + "/";
  // Set together with ImagesDir, so it is this flag that keeps the directory empty, in contrast to
  // the first test.
  P.PicturesWritten = true;
  auto F = P.Parse(Text);
  ASSERT_TRUE(F);
  EXPECT_EQ(dynamic_cast<TkxImage*>(F->FindComponent("imLogo"))->ImageExt, "png");
  EXPECT_EQ(dynamic_cast<TkxImage*>(F->FindComponent("imNoise"))->ImageExt, "");
  EXPECT_TRUE(dynamic_cast<TkxButton*>(F->FindComponent("bnOk"))->HasGlyph);
  EXPECT_FALSE(dynamic_cast<TkxShape*>(F->FindComponent("shDot"))->PictureChanged);
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
}

TEST_F(LfmPictures, BadGlyphRaises) {
  // Reads the template again, because SetUp has already filled the markers in Text.
  std::string Bad = Fixture("orders_pictures.lfm");
  Replace(Bad, "@LOGO@", "00");
  // Eight bytes: the four leading ones, then 01 02 03 04, which are no picture. Unlike imNoise,
  // which is passed over, a glyph that cannot be read ends the parse with EPictureError.
  Replace(Bad, "@GLYPH@", "0000000001020304");
  TLfmParser P;
  P.ImagesDir = Dir.string() + "/";
  EXPECT_THROW(P.Parse(Bad), EPictureError);
}

} // namespace
} // namespace kx
