// The private form copy made from a loaded tree: for every form design of the
// fixtures and the demo it is what a fresh read of the design text gives,
// and a copy shares nothing with its source that either could change.
#include "model/FormCopy.h"
#include "FakeRecordSet.h"
#include "FormDump.h"
#include "SamplePictures.h"
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "model/ComponentCast.h"
#include "model/FormLayout.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"
#include "model/LfmParser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::DumpForm;

std::string Hex(std::string_view Bytes) {
  static const char D[] = "0123456789ABCDEF";
  std::string S;
  for (unsigned char C : Bytes) {
    S += D[C >> 4];
    S += D[C & 15];
  }
  return S;
}

// One form design: a file of the fixtures or the demo, or one form block of
// a file that holds several.
struct DesignCase {
  std::string Name;
  std::string Text;
};

void PrintTo(const DesignCase& C, std::ostream* Os) {
  *Os << C.Name;
}

std::string CaseName(const std::string& Path) {
  std::string N;
  for (char C : Path)
    N += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
  return N;
}

// Every .lfm below tests/ and demo/, split into its form blocks; the
// picture placeholders of the picture fixture filled with real pictures.
std::vector<DesignCase> AllDesigns() {
  std::vector<DesignCase> Result;
  const fs::path Root = KX_SOURCE_DIR;
  std::vector<fs::path> Files;
  for (const char* Top : {"tests", "demo"})
    for (const auto& E : fs::recursive_directory_iterator(Root / Top))
      if (E.is_regular_file() && E.path().extension() == ".lfm") Files.push_back(E.path());
  std::sort(Files.begin(), Files.end());
  for (const fs::path& F : Files) {
    std::string All = ReadFileText(F.string());
    const std::pair<std::string, std::string> Pictures[] = {
        {"@LOGO@", Hex(test::SolidPicture(2, 2))},
        {"@GLYPH@", Hex(std::string(4, '\0') + test::SolidPicture(3, 3))}};
    for (const auto& [From, To] : Pictures)
      for (size_t P; (P = All.find(From)) != std::string::npos;)
        All.replace(P, From.size(), To);
    const std::string Base = CaseName(fs::relative(F, Root).replace_extension().string());
    int Block = 0;
    for (size_t Start = 0; Start < All.size();) {
      size_t Next = All.find("\nobject ", Start);
      size_t End = Next == std::string::npos ? All.size() : Next + 1;
      Result.push_back({Base + (Block || Next != std::string::npos ? "_" + std::to_string(Block)
                                                                   : std::string()),
                        All.substr(Start, End - Start)});
      ++Block;
      Start = End;
    }
  }
  return Result;
}

fs::path ScratchDir(const char* What) {
  fs::path Dir = fs::path(getenv("KX_TEST_TMP") ? getenv("KX_TEST_TMP") : "/tmp") /
                 (std::string(What) + "-" + std::to_string(getpid()));
  fs::create_directories(Dir);
  return Dir;
}

// A design as the metadata loads it: read (pictures written once), its grid
// and tree taken out, scaled from a design density other than 96.
std::unique_ptr<TkxForm> Load(const std::string& Text, bool PicturesWritten) {
  static const fs::path Images = ScratchDir("form_copy");
  TLfmParser P;
  P.ImagesDir = Images.string() + "/";
  P.PicturesWritten = PicturesWritten;
  std::unique_ptr<TkxForm> Form = P.Parse(Text);
  if (!Form) return nullptr;
  Form->ExtractGridAndTree();
  ScaleFormDesign(*Form, 144);
  return Form;
}

class EveryDesign : public ::testing::TestWithParam<DesignCase> {};

TEST_P(EveryDesign, CopyIsWhatAFreshReadGives) {
  std::unique_ptr<TkxForm> Loaded = Load(GetParam().Text, false);
  ASSERT_TRUE(Loaded);
  const std::string Before = DumpForm(*Loaded);
  std::unique_ptr<TkxForm> Copy = CopyForm(*Loaded);
  std::unique_ptr<TkxForm> Fresh = Load(GetParam().Text, true);
  EXPECT_EQ(DumpForm(*Copy), DumpForm(*Fresh));
  EXPECT_EQ(DumpForm(*Loaded), Before);
  // A copy of a copy is the same again.
  EXPECT_EQ(DumpForm(*CopyForm(*Copy)), DumpForm(*Fresh));
}

INSTANTIATE_TEST_SUITE_P(Designs, EveryDesign, ::testing::ValuesIn(AllDesigns()),
                         [](const auto& Info) { return Info.param.Name; });

// --- a copy and its source stay apart ---

// A form with a control of nearly every class, in containers, with a list
// grid, a sub-form grid, a query grid and a pivot table.
std::string CustomersDesign() {
  return ReadFileText(std::string(KX_TEST_DATA_DIR) + "/customers.lfm");
}

template <class T>
T& First(TkxForm& Form) {
  for (const auto& C : Form.ComponentList())
    if (auto* X = ComponentCast<T>(C.get())) return *X;
  throw Exception("the fixture has no component of the class");
}

struct ChangeCase {
  const char* Name;
  std::function<void(TkxForm&)> Change;
};

TEST(FormCopy, ChangingTheCopyLeavesTheSourceAlone) {
  const ChangeCase Cases[] = {
      {"CaptionAndBounds",
       [](TkxForm& F) {
         First<TkxLabel>(F).SetCaption("Other");
         First<TkxLabel>(F).SetBounds(1, 2, 3, 4);
       }},
      {"FormFontReachesOnlyTheCopysChildren", [](TkxForm& F) { F.Font().SetName("Courier"); }},
      {"GroupBoxFont", [](TkxForm& F) { First<TkxGroupBox>(F).Font().SetSize(31); }},
      {"ComboItems", [](TkxForm& F) { First<TkxComboBox>(F).Items.Add("extra"); }},
      {"LookupLists",
       [](TkxForm& F) {
         First<TkxLookupComboBox>(F).ListFields.Add()->FieldId = 9;
         First<TkxLookupComboBox>(F).InsertedValues.Add()->SrcField = 9;
       }},
      {"ListGridColumnsAndSort",
       [](TkxForm& F) {
         F.Grid->Columns.Add()->Caption = "extra";
         F.Grid->ChangeSortCols([](TkxSortColList& L) { L.AddCol()->Desc = true; });
       }},
      {"SubFormGridColumns", [](TkxForm& F) { First<TkxGrid>(F).Columns.Columns(0)->Width = 1; }},
      {"ShapeBrush", [](TkxForm& F) { First<TkxShape>(F).Brush().SetColor(clRed); }},
      {"QueryGrid", [](TkxForm& F) { First<TkxQueryGrid>(F).ManualRefresh ^= true; }},
      {"PivotFields", [](TkxForm& F) { First<TkxPivotGrid>(F).RowFields.AddField()->Width = 1; }},
      {"HiddenTabSheet", [](TkxForm& F) { First<TkxTabSheet>(F).SetTabVisible(false); }},
      {"FormLists",
       [](TkxForm& F) {
         F.Coloring.Add()->Expression = "1";
         F.Filter.AddField()->FieldId = 1;
         F.CalcFields.Add("x");
         F.Msgs.Add("error");
         F.Params.SetValues("p", Variant(1));
       }},
      {"NewControlInACopiedContainer",
       [](TkxForm& F) { F.CreateComponent<TkxEdit>()->SetParent(&First<TkxGroupBox>(F)); }},
      {"ControlTakenOutOfItsContainer",
       [](TkxForm& F) { First<TkxCheckBox>(F).SetParent(nullptr); }},
      {"ControlFreed", [](TkxForm& F) { F.ExtractComponent(&First<TkxDateEdit>(F)).reset(); }},
  };
  std::unique_ptr<TkxForm> Source = Load(CustomersDesign(), false);
  ASSERT_TRUE(Source);
  // The source reports every property change it would see.
  test::RecordingSink Sink;
  Source->SetOnPropertyChange(&Sink);
  for (const auto& C : Source->ComponentList())
    if (auto* Ctl = ComponentCast<TkxControl>(C.get())) Ctl->SetOnPropertyChange(&Sink);
  const std::string Before = DumpForm(*Source);
  for (const ChangeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The copy takes the change as a fresh read of the design does (fonts
    // handed down, pictures marked changed), and the source not at all.
    std::unique_ptr<TkxForm> Copy = CopyForm(*Source);
    std::unique_ptr<TkxForm> Fresh = Load(CustomersDesign(), true);
    Case.Change(*Copy);
    Case.Change(*Fresh);
    EXPECT_EQ(DumpForm(*Copy), DumpForm(*Fresh));
    EXPECT_NE(DumpForm(*Copy), Before);
    EXPECT_EQ(DumpForm(*Source), Before);
    EXPECT_TRUE(Sink.Changes.empty());
    Sink.Changes.clear();
  }
}

// What scripts and the record set put on a form at run time goes with the
// copy too, except the links to the record set, its data and its sink.
TEST(FormCopy, RunTimeStateIsCopiedButNotTheLinks) {
  std::unique_ptr<TkxForm> Source =
      Load(ReadFileText(std::string(KX_TEST_DATA_DIR) + "/pivot_sales.lfm"), false);
  ASSERT_TRUE(Source);
  auto& Pivot = First<TkxPivotGrid>(*Source);
  auto* Button = Source->CreateComponent<TkxButton>();
  auto* Label = Source->CreateComponent<TkxLabel>();
  auto* Image = Source->CreateComponent<TkxImage>();
  auto* Query = Source->CreateComponent<TkxQueryGrid>();
  auto* Lookup = Source->CreateComponent<TkxLookupComboBox>();
  for (TkxControl* C : std::initializer_list<TkxControl*>{Button, Label, Image, Query, Lookup})
    C->SetParent(Source.get());

  Source->ActionResult = Variant("done");
  Source->CustomFilter = "[Region] = 'North'";
  Source->Msgs.AddObject("Field 7 is wrong", reinterpret_cast<void*>(intptr_t(7)));
  Source->Params.SetValues("Limit", Variant(10));
  Source->Params.OnGetParam = [](TParamList&, const std::string&) {};
  Source->UseSelectCondition = true;
  Source->OnAfterPost = [](TkxComponent*) {};
  Source->OnValidate = [](TkxComponent*, bool&) {};
  Source->Filter.AddField()->Values.Add("North");
  Button->OnClick = [](TkxComponent*) {};
  Label->Value = Variant(12.5);
  Image->PictureChanged = true;
  Query->OnAfterScroll = [](TkxComponent*) {};
  Lookup->OnCreateForm = [](TkxComponent*, TkxForm*) {};
  Pivot.Cells.Cell(0, 0).Item =
      Pivot.DataFields.Count() > 0 ? Pivot.DataFields.GetItem(0) : nullptr;
  Pivot.Cells.Cell(0, 0).Text = "Sum";
  ASSERT_TRUE(Pivot.Cells.Cell(0, 0).Item);
  const std::string State = DumpForm(*Source);

  test::FakeSession Session;
  test::FakeRecordSet Rs(*Source, Session); // the form's RecordSet
  test::FakeQuery Qs;
  test::RecordingSink Sink;
  Query->RecordSet = &Qs;
  Pivot.DataSet = reinterpret_cast<TDataSet*>(&Qs); // only compared, never used
  Label->SetOnPropertyChange(&Sink);
  std::unique_ptr<TkxForm> Copy = CopyForm(*Source);
  EXPECT_EQ(DumpForm(*Copy), State);
}

class TkxNoClone : public TkxEdit {
public:
  const char* ClassName() const override { return "TkxNoClone"; }
};

TEST(FormCopy, AClassWithoutItsOwnCloneIsRefused) {
  TkxForm Form;
  Form.CreateComponent<TkxNoClone>()->Name = "Odd1";
  try {
    CopyForm(Form);
    FAIL() << "no error";
  } catch (const EInvalidOperation& E) {
    EXPECT_NE(E.Message().find("Odd1"), std::string::npos) << E.Message();
  }
}

} // namespace
} // namespace kx
