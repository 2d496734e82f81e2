// Shapes and images: which changes report "bitmap", where pictures live, the
// image's script operations on files and streams, and colouring rules.
#include "model/KxShapes.h"
#include "FakeRecordSet.h"
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace kx {
namespace {

using test::FakeRecordSet;
using test::FakeSession;
using test::RecordingSink;

// Every case gets a fresh shape and its own sink, so reports left by one case cannot be counted in
// the next. The count is compared exactly, so a change that reports twice where once is expected
// fails too.
TEST(KxShapesTest, ShapeChangesReportBitmap) {
  struct Case {
    const char* What;
    std::function<void(TkxShape&)> Act;
    size_t Reports;
  };
  // SetShape compares first and stays silent when a new shape is given stRectangle, but the brush
  // setter reports even an equal colour, and assigning a whole brush gives two reports.
  const Case Cases[] = {
      {"same shape", [](TkxShape& S) { S.SetShape(stRectangle); }, 0},
      {"other shape", [](TkxShape& S) { S.SetShape(stTriangle); }, 1},
      {"same brush colour", [](TkxShape& S) { S.Brush().SetColor(0xFFFFFF); }, 1},
      {"pen width", [](TkxShape& S) { S.Pen().SetWidth(1); }, 1},
      {"brush assigned", [](TkxShape& S) { S.SetBrush(TkxBrush()); }, 2},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TkxShape S;
    RecordingSink Sink;
    S.SetOnPropertyChange(&Sink);
    C.Act(S);
    EXPECT_EQ(Sink.Changes.size(), C.Reports);
    for (auto& [Ctl, Name] : Sink.Changes)
      EXPECT_EQ(Name, "bitmap");
    EXPECT_EQ(S.PictureChanged, C.Reports > 0);
  }
}

// A form copy (form 12, current record 7) holding a shape and an image.
struct Pictures {
  // Members are built in declaration order, and RS takes references to Form and Session, so it has
  // to stay below both.
  FakeSession Session;
  TkxForm Form;
  FakeRecordSet RS{Form, Session};
  TkxShape* Shape;
  TkxImage* Image;
  RecordingSink Sink;
  std::filesystem::path Dir;

  Pictures() {
    Form.Id = 12;
    Shape = Form.CreateComponent<TkxShape>();
    Shape->Name = "Sh";
    Image = Form.CreateComponent<TkxImage>();
    Image->Name = "Img";
    // Only the image is attached to the sink; changes to Shape leave Sink.Changes untouched.
    Image->SetOnPropertyChange(&Sink);
    const char* Tmp = std::getenv("KX_TEST_TMP");
    Dir = std::filesystem::path(Tmp ? Tmp : "/tmp") /
          ("kx_model_pictures-" + std::to_string(getpid())); // tests run in parallel
    // An earlier process with the same id may have left its directory behind, and stale pictures
    // would upset the file count.
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir / "cache");
    // The closing slash matters: file names such as "12-7-Img.jpg" are appended directly to this
    // text.
    Session.Cache = (Dir / "cache").string() + "/";
  }
  ~Pictures() { std::filesystem::remove_all(Dir); }
  std::string Write(const std::string& Name, const std::string& Content) {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is returned.
    std::ofstream(Dir / Name, std::ios::binary) << Content;
    return (Dir / Name).string();
  }
};

// An unchanged shape uses the design picture, form id plus name (12 and "Sh"). Once changed, it
// uses the session cache, where the record number is added: "12-7-Sh.png". Passing true gives the
// same kind of path as a URL.
TEST(KxShapesTest, PicturePaths) {
  Pictures P;
  EXPECT_EQ(P.Shape->GetImagePath(false), "/cache/m/eimg/12Sh.png");
  P.Shape->SetShape(stCircle);
  EXPECT_EQ(P.Shape->GetImagePath(true), "url:" + P.Session.Cache + "12-7-Sh.png");

  EXPECT_EQ(P.Image->GetImagePath(false), ""); // no picture at all
  P.Image->ImageExt = "jpg";
  EXPECT_EQ(P.Image->GetImagePath(true), "url:/cache/m/eimg/12Img.jpg");
  // From here the name takes precedence over ImageExt: although "jpg" is still set, an unknown
  // name gives an empty path rather than the design picture.
  P.Image->SetImageName("logo");
  EXPECT_EQ(P.Image->GetImagePath(false), ""); // names no application image
  P.Session.AppImages["logo"] = "gif";
  EXPECT_EQ(P.Image->GetImagePath(false), "/cache/m/img/logo.gif");
  EXPECT_EQ(P.Sink.Names(), std::vector<std::string>{"bitmap"});
  P.Image->SetImageName("logo");
  EXPECT_EQ(P.Sink.Changes.size(), 1u);
}

TEST(KxShapesTest, ImageLoadsPicturesIntoTheSessionCache) {
  Pictures P;
  // A name is set first so that the load has to drop it; otherwise the path would still be looked
  // up among the application images.
  P.Image->SetImageName("logo");
  P.Image->LoadFromFile(P.Write("photo.jpg", "JPEGDATA"));
  EXPECT_EQ(P.Image->ImageName(), "");
  EXPECT_EQ(P.Image->ImageExt, "jpg");
  EXPECT_TRUE(P.Image->PictureChanged);
  std::string Stored = P.Session.Cache + "12-7-Img.jpg";
  EXPECT_EQ(P.Image->GetImagePath(false), Stored);
  EXPECT_EQ(ReadFileText(Stored), "JPEGDATA");

  std::stringstream Out;
  P.Image->SaveToStream(Out);
  EXPECT_EQ(Out.str(), "JPEGDATA");
  std::string Copy = (P.Dir / "copy.bin").string();
  P.Image->SaveToFile(Copy);
  EXPECT_EQ(ReadFileText(Copy), "JPEGDATA");

  std::stringstream In("PNGBYTES");
  In.get(); // the whole stream is copied, from its start
  P.Image->LoadFromStream(In);
  // A stream carries no file name, so the extension becomes "png" whatever the bytes are.
  EXPECT_EQ(P.Image->ImageExt, "png");
  EXPECT_EQ(ReadFileText(P.Session.Cache + "12-7-Img.png"), "PNGBYTES");

  P.Image->LoadFromFile((P.Dir / "missing.gif").string()); // a failed copy is not reported
  // The extension changes even though nothing was copied, so the image now points at a cache file
  // that does not exist, and saving it raises the open error.
  EXPECT_EQ(P.Image->ImageExt, "gif");
  EXPECT_THROW(P.Image->SaveToStream(Out), EFOpenError);

  P.Image->Clear();
  EXPECT_EQ(P.Image->ImageExt, "");
  EXPECT_EQ(P.Image->GetImagePath(false), "");
  for (auto& Name : P.Sink.Names())
    EXPECT_EQ(Name, "bitmap");
}

// The picture in the session cache is served by URL while a script may
// replace it: a download that has begun goes on reading the whole earlier
// picture, never the new one cut in half.
TEST(KxShapesTest, ReplacedPictureNeverShowsPartOfTheNewOne) {
  Pictures P;
  auto ReadOpened = [](std::ifstream& F) {
    return std::string(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
  };
  std::stringstream First("FIRST-PICTURE");
  P.Image->LoadFromStream(First);
  // Both streams are stored as png, so the second load replaces the file at this very path while
  // Reader holds it open. Writing into the file in place would let Reader see the new bytes.
  const std::string Stored = P.Image->GetImagePath(false);
  std::ifstream Reader(Stored, std::ios::binary);
  std::stringstream Second("SECOND");
  P.Image->LoadFromStream(Second);
  EXPECT_EQ(ReadOpened(Reader), "FIRST-PICTURE");
  EXPECT_EQ(ReadFileText(Stored), "SECOND");

  P.Image->LoadFromFile(P.Write("a.gif", "GIF-ONE-LONGER"));
  std::ifstream Reader2(P.Image->GetImagePath(false), std::ios::binary);
  P.Image->LoadFromFile(P.Write("b.gif", "GIF-TWO"));
  EXPECT_EQ(ReadOpened(Reader2), "GIF-ONE-LONGER");
  EXPECT_EQ(ReadFileText(P.Image->GetImagePath(false)), "GIF-TWO");
  // No temporary file is left beside the pictures.
  size_t Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(P.Session.Cache)) {
    (void)E;
    ++Files;
  }
  // The two are the png from the streams and the gif from the files; loading under another
  // extension leaves the earlier picture in place.
  EXPECT_EQ(Files, 2u);
}

TEST(KxShapesTest, FieldStorageGoesToTheRecordSet) {
  Pictures P;
  auto* Img = P.Form.CreateComponent<TkxDBImage>();
  Img->Id = 5;
  Img->FieldName = "Photo";
  auto* Doc = P.Form.CreateComponent<TkxFile>();
  Doc->Id = 6;
  Doc->FieldName = "Doc";
  // Keys are "f", the control's id and a suffix, so Img with id 5 reads "f5c" and "f5src". Its "c"
  // value went from 0 to 1, which counts as changed; for id 6 it stayed 0.
  P.RS.DS.Values = {{"f5c", Variant(1)},
                    {"f5src", Variant("a.png")},
                    {"f6c", Variant(0)},
                    {"f6d", Variant("contract")},
                    {"f6dest", Variant("7_6_c.pdf")}};
  P.RS.DS.OldValues = {{"f5c", Variant(0)}, {"f6c", Variant(0)}};
  EXPECT_TRUE(Img->WasChanged());
  EXPECT_FALSE(Doc->WasChanged());
  EXPECT_EQ(Img->SourceFileName(), "a.png");
  EXPECT_EQ(Doc->Description(), "contract");
  EXPECT_EQ(Doc->StoredFileName(), "7_6_c.pdf");
  Img->Clear();
  Doc->LoadFromFile("/x/y.pdf");
  // A non-empty LoadError makes the fake record set fail the load, and the control has to turn
  // that text into an exception.
  P.RS.LoadError = "Could not create folder: /x/";
  try {
    Img->LoadFromFile("/x/z.png");
    ADD_FAILURE() << "a failed load must raise its error text";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Could not create folder: /x/");
  }
  P.RS.LoadError.clear();
  std::ostringstream Out;
  Img->SaveToStream(Out);
  // Comparing the whole log also shows that the failed load did reach the record set and that the
  // property reads above added no entries.
  EXPECT_EQ(P.RS.Log, (std::vector<std::string>{
                          "ClearFieldData Photo", "LoadFieldFromFile Doc /x/y.pdf",
                          "LoadFieldFromFile Photo /x/z.png", "SaveFieldToStream Photo"}));
  // This form has no record set, so a field operation has nowhere to go and must throw.
  TkxForm Design;
  auto* Lonely = Design.CreateComponent<TkxDBImage>();
  EXPECT_THROW(Lonely->Clear(), Exception);
}

TEST(KxShapesTest, ColouringRules) {
  TStringList Lines;
  Lines.Add("clRed;[Sum] > 10");
  // Only the first semicolon separates colour from expression, so "[a];[b]" stays whole. A line
  // without one still adds a rule, with clNone and an empty expression.
  Lines.Add("255;[a];[b]");
  Lines.Add("nonsense");
  TColoringList L;
  L.AddFromLines(Lines);
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Items(0)->Color, clRed);
  EXPECT_EQ(L.Items(0)->Expression, "[Sum] > 10");
  EXPECT_EQ(L.Items(0)->FieldName, "");
  EXPECT_EQ(L.Items(1)->Color, 255);
  EXPECT_EQ(L.Items(1)->Expression, "[a];[b]");
  EXPECT_EQ(L.Items(2)->Color, clNone);
  EXPECT_EQ(L.Items(2)->Expression, "");

  struct Parsed : TParsedExpression {};
  L.Items(0)->Expr = std::make_unique<Parsed>();
  L.Items(0)->FieldName = "f3";
  TColoringList Copy;
  Copy.Add()->Expression = "kept";
  // Assign appends instead of replacing: one rule kept plus three copied gives 4.
  Copy.Assign(L);
  ASSERT_EQ(Copy.Count(), 4);
  EXPECT_EQ(Copy.Items(0)->Expression, "kept");
  EXPECT_EQ(Copy.Items(1)->FieldName, "f3");
  EXPECT_EQ(Copy.Items(1)->Expr, nullptr); // the parsed expression stays with its rule
  // Assigning a list to itself doubles it from 3 to 6. The copying must stop at the count held at
  // the start, or it would chase its own additions.
  L.Assign(L);
  EXPECT_EQ(L.Count(), 6);
}

} // namespace
} // namespace kx
