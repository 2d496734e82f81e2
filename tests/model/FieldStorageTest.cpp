// The picture and name helpers of image and file fields that need no stored
// record: scaling, conversion, dimensions, placeholders, storage names and
// copies into storage folders. (Storing into records and reading them back
// is tested through real record sets with the data layer.)
#include "model/FieldStorage.h"
#include "SamplePictures.h"
#include "base/FileText.h"
#include "base/Utf8.h"
#include "model/Pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gd.h>

namespace kx {
namespace {

namespace fs = std::filesystem;

// Deletes whatever an earlier run left under this name and hands back an empty folder, below
// KX_TEST_TMP if that is set and below /tmp if not. Each test needs its own Name: with a shared
// one, tests running side by side would delete each other's files.
fs::path TmpDir(const char* Name) {
  auto D = fs::path(getenv("KX_TEST_TMP") ? getenv("KX_TEST_TMP") : "/tmp") / Name;
  fs::remove_all(D);
  fs::create_directories(D);
  return D;
}

using test::SolidPicture;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// call can read the file. Binary mode keeps picture bytes from being altered as line ends.
void WriteFile(const fs::path& P, const std::string& Bytes) {
  std::ofstream(P, std::ios::binary) << Bytes;
}

// Size is the side of the square that the W by H picture must fit. Name becomes part of the test's
// name, so it has to be unique and made of letters and digits.
struct ScaleCase {
  const char* Name;
  int W, H, Size;
  uint32_t ExpectW, ExpectH;
};

class ScalePictureTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScalePictureTest, FitsTheSquareKeepingProportions) {
  const ScaleCase& C = GetParam();
  std::string Out = ScalePicture(SolidPicture(C.W, C.H), C.Size, pfPng);
  uint32_t W = 0, H = 0;
  // A failed read ends the test here, as comparing the preset zeros would only add misleading
  // failures.
  ASSERT_TRUE(ReadPictureSize(Out, W, H));
  EXPECT_EQ(W, C.ExpectW);
  EXPECT_EQ(H, C.ExpectH);
}

// The longer side decides the factor: 400 x 200 into 100 is scaled by 1/4 to 100 x 50. A picture
// that already fits is not enlarged, and a side that would vanish is held at one pixel: 1000 x 2
// gives a height of 0.2, which becomes 1.
INSTANTIATE_TEST_SUITE_P(
    FieldStorage, ScalePictureTest,
    testing::Values(ScaleCase{"WideToHundred", 400, 200, 100, 100, 50},
                    ScaleCase{"TallToHundred", 200, 400, 100, 50, 100},
                    ScaleCase{"SmallIsKept", 80, 60, 100, 80, 60},
                    // 100 * 3 / 8 = 37.5 rounds to the even 38; 100 * 5 / 8 = 62.5 to 62.
                    ScaleCase{"HalfRoundsToEvenUp", 300, 800, 100, 38, 100},
                    ScaleCase{"HalfRoundsToEvenDown", 500, 800, 100, 62, 100},
                    ScaleCase{"ThinKeepsOnePixel", 1000, 2, 100, 100, 1}),
    [](const testing::TestParamInfo<ScaleCase>& I) { return std::string(I.param.Name); });

// The output format comes from the argument and not from the source bytes, so a JPEG goes in and a
// GIF comes out. The extension is matched without regard to case, and a dot in a folder name does
// not count as one: "a.b/noext" has no format. An unknown target and bytes that are no picture
// both raise EPictureError.
TEST(FieldStorage, ScaledAndConvertedPicturesTakeTheTargetsFormat) {
  std::string Jpeg = SolidPicture(40, 20, pfJpeg);
  EXPECT_EQ(DetectPictureFormat(ScalePicture(Jpeg, 10, pfGif)), pfGif);
  EXPECT_EQ(DetectPictureFormat(ConvertPicture(Jpeg, PictureFormatOfFileName("x/y.PNG"))), pfPng);
  EXPECT_EQ(PictureFormatOfFileName("photo.jpeg"), pfJpeg);
  EXPECT_EQ(PictureFormatOfFileName("a.b/noext"), pfUnknown);
  EXPECT_THROW(ConvertPicture(Jpeg, pfUnknown), EPictureError);
  EXPECT_THROW(ScalePicture("not a picture", 10, pfPng), EPictureError);
}

TEST(FieldStorage, ImageDimensionsSwallowEveryError) {
  auto D = TmpDir("storage_dims");
  WriteFile(D / "ok.gif", SolidPicture(31, 17, pfGif));
  std::string Broken = SolidPicture(31, 17);
  // With a whole header the size 31 x 17 could still be read, so the expected 0 x 0 shows that the
  // picture data has to be good as well.
  Broken.resize(Broken.size() / 2); // the header is whole, the data is not
  WriteFile(D / "broken.png", Broken);
  WriteFile(D / "text.png", "hello");
  struct {
    const char* File;
    int32_t W, H;
  } Cases[] = {{"ok.gif", 31, 17}, {"broken.png", 0, 0}, {"text.png", 0, 0}, {"missing.png", 0, 0}};
  for (auto& C : Cases) {
    // Starting from -1 shows that a failure really writes zeros and does not just leave the
    // arguments untouched.
    int32_t W = -1, H = -1;
    GetImageDimensions((D / C.File).string(), W, H);
    EXPECT_EQ(W, C.W) << C.File;
    EXPECT_EQ(H, C.H) << C.File;
  }
  // The cap outlives this test, so the old value is put back right after the call, before anything
  // is checked. The GIF has 31 * 17 = 527 pixels, well over the 100 allowed here.
  uint64_t Old = MaxPicturePixels();
  SetMaxPicturePixels(100);
  int32_t W = -1, H = -1;
  GetImageDimensions((D / "ok.gif").string(), W, H);
  SetMaxPicturePixels(Old);
  EXPECT_EQ(W, 0) << "over the pixel cap";
}

// The extension of the file name picks the format, so a name such as "e.txt" raises an error.
// Transparency is checked for the PNG alone, since JPEG has no alpha channel.
TEST(FieldStorage, EmptyImageFileIsTwoByTwoTransparent) {
  auto D = TmpDir("storage_empty");
  for (const char* Name : {"e.png", "e.gif", "e.webp", "e.jpg"}) {
    std::string File = (D / Name).string();
    CreateEmptyImageFile(File);
    int32_t W = 0, H = 0;
    GetImageDimensions(File, W, H);
    EXPECT_EQ(W, 2) << Name;
    EXPECT_EQ(H, 2) << Name;
  }
  gdImagePtr Im = gdImageCreateFromFile((D / "e.png").c_str());
  ASSERT_NE(Im, nullptr);
  // Reading through gdImageGetTrueColorPixel gives an alpha value for palette and true-colour
  // images alike, so the check does not depend on how the PNG was stored.
  EXPECT_EQ(gdTrueColorGetAlpha(gdImageGetTrueColorPixel(Im, 1, 1)), gdAlphaTransparent);
  gdImageDestroy(Im);
  EXPECT_THROW(CreateEmptyImageFile((D / "e.txt").string()), EPictureError);
}

// Repeats a whole string, which std::string(N, C) cannot do for a character of several bytes.
std::string Repeat(const char* S, int N) {
  std::string R;
  for (int I = 0; I < N; ++I)
    R += S;
  return R;
}

struct NameCase {
  const char* Name;
  std::string FileName;
  std::string Expect;
};

class StorageNameTest : public testing::TestWithParam<NameCase> {};

// Besides the exact name, every case must keep the general rules: the column limit counts
// characters, the file-system limit counts bytes, no character is cut in half and no path
// separator is left.
TEST_P(StorageNameTest, NamesTheCopyWithinTheColumn) {
  const NameCase& C = GetParam();
  std::string N = StorageName(7, 5, C.FileName);
  EXPECT_EQ(N, C.Expect);
  EXPECT_LE(Utf8Length(N), MaxStorageNameLength);
  EXPECT_LE(N.size(), 255u);
  EXPECT_TRUE(IsValidUtf8(N));
  EXPECT_EQ(N.find_first_of("/\\"), std::string::npos);
}

// The base name is shortened and the extension kept. For the long name 4 characters of prefix, 141
// letters and 5 of ".docx" make 150. For the Cyrillic one 4 + 123 * 2 + 4 = 254 bytes, and one
// more letter would make 256. A name of dots only leaves just the prefix.
INSTANTIATE_TEST_SUITE_P(
    FieldStorage, StorageNameTest,
    testing::Values(NameCase{"Plain", "/tmp/up/photo.png", "7_5_photo.png"},
                    NameCase{"WindowsPath", "C:\\Users\\me\\contract.pdf", "7_5_contract.pdf"},
                    NameCase{"LongNameKeepsExtension", std::string(200, 'a') + ".docx",
                             "7_5_" + std::string(141, 'a') + ".docx"},
                    // Two bytes a character: the file-system limit of 255 bytes
                    // comes before 150 characters.
                    NameCase{"ManyCyrillic", Repeat("\xD0\xB6", 160) + ".txt",
                             "7_5_" + Repeat("\xD0\xB6", 123) + ".txt"},
                    NameCase{"NoExtension", std::string(300, 'b'), "7_5_" + std::string(146, 'b')},
                    NameCase{"DotsOnly", "/up/..", "7_5_"}),
    [](const testing::TestParamInfo<NameCase>& I) { return std::string(I.param.Name); });

// Errors come back as text, and an empty string means success. The target folder is two levels
// deep and does not exist yet, so the copy has to create the parents too.
TEST(FieldStorage, CopyToStorageFolder) {
  auto D = TmpDir("storage_copy");
  WriteFile(D / "src.bin", "payload");
  std::string Folder = (D / "a" / "b").string() + "/";
  EXPECT_EQ(CopyToStorageFolder((D / "src.bin").string(), Folder, "7_5_src.bin"), "");
  EXPECT_EQ(ReadFileText(Folder + "7_5_src.bin"), "payload");
  // Only the copy is left in the folder: the temporary name is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder), {}), 1);

  // A plain file stands where a folder is needed, so creating "sub" below it must fail, whatever
  // rights the test runs with.
  WriteFile(D / "file", "in the way");
  std::string Blocked = (D / "file" / "sub").string() + "/";
  EXPECT_EQ(CopyToStorageFolder((D / "src.bin").string(), Blocked, "x"),
            "Could not create folder: " + Blocked);
  EXPECT_EQ(CopyToStorageFolder((D / "missing.bin").string(), Folder, "y"),
            "Can not copy file from " + (D / "missing.bin").string() + " to " + Folder + "y.");
  EXPECT_FALSE(fs::exists(Folder + "y"));
}

} // namespace
} // namespace kx
