/*
 * Checks picture detection, measuring, conversion to PNG, thumbnails, file replacement and shape
 * drawing. The pictures come from gd: Encode paints a plain rectangle and passes it to an encoder
 * of one common signature, so a single table can drive six formats. Tests that write files start
 * from a folder emptied by TmpDir, which lets them count its entries. The shape test goes the
 * other way, drawing to a PNG and reading single pixels back through cairo. The pixel cap outlives
 * a test, so the one that lowers it must restore it.
 */
#include "model/Pictures.h"
#include "base/CompilerQuirks.h"
#include "base/FileText.h"
#include "model/KxShapes.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <filesystem>
#include <gd.h>

namespace kx {
namespace {

using TEncoder = void* (*)(gdImagePtr, int*);

// The encoder returns a buffer that gd allocated and puts its length in Size. Copying by that
// length keeps the zero bytes inside image data, and the buffer must go back through gdFree.
std::string Encode(int W, int H, TEncoder Enc) {
  gdImagePtr Im = gdImageCreateTrueColor(W, H);
  gdImageFilledRectangle(Im, 0, 0, W - 1, H - 1, gdTrueColor(10, 200, 30));
  int Size = 0;
  void* P = Enc(Im, &Size);
  std::string S(static_cast<char*>(P), size_t(Size));
  gdFree(P);
  gdImageDestroy(Im);
  return S;
}

// gd's JPEG and BMP functions take a third argument, so these wrappers fix it, quality 90 and no
// compression, to fit TEncoder.
void* Jpeg(gdImagePtr Im, int* Size) {
  return gdImageJpegPtr(Im, Size, 90);
}
void* Bmp(gdImagePtr Im, int* Size) {
  return gdImageBmpPtr(Im, Size, 0);
}
void* Tiff(gdImagePtr Im, int* Size) {
  return gdImageTiffPtr(Im, Size);
}
void* WebP(gdImagePtr Im, int* Size) {
  return gdImageWebpPtr(Im, Size);
}

// Deletes what an earlier run left before creating the folder, so a name belongs to one test: a
// second user would wipe the files of the first.
std::filesystem::path TmpDir(const char* Name) {
  auto D = std::filesystem::path(getenv("KX_TEST_TMP") ? getenv("KX_TEST_TMP") : "/tmp") / Name;
  std::filesystem::remove_all(D);
  std::filesystem::create_directories(D);
  return D;
}

TEST(Pictures, FormatsAndSizes) {
  struct {
    const char* Name;
    TEncoder Enc;
    TPictureFormat Format;
    const char* Ext;
  } Cases[] = {{"png", gdImagePngPtr, pfPng, "png"}, {"gif", gdImageGifPtr, pfGif, "gif"},
               {"jpeg", Jpeg, pfJpeg, "jpg"},        {"bmp", Bmp, pfBmp, "bmp"},
               {"tiff", Tiff, pfTiff, "tif"},        {"webp", WebP, pfWebP, "webp"}};
  for (auto& C : Cases) {
    // Unequal sides make a swapped width and height show.
    std::string Bytes = Encode(7, 5, C.Enc);
    EXPECT_EQ(DetectPictureFormat(Bytes), C.Format) << C.Name;
    EXPECT_EQ(PictureFormatExt(C.Format), C.Ext);
    uint32_t W = 0, H = 0;
    ASSERT_TRUE(ReadPictureSize(Bytes, W, H)) << C.Name;
    EXPECT_EQ(W, 7u) << C.Name;
    EXPECT_EQ(H, 5u) << C.Name;
    std::string Png = ConvertPictureToPng(Bytes);
    EXPECT_EQ(DetectPictureFormat(Png), pfPng) << C.Name;
  }
  for (std::string_view Junk : {std::string_view(""), std::string_view("hello world"),
                                std::string_view("\x89PNG\r\n\x1a\n", 8)}) {
    uint32_t W = 0, H = 0;
    EXPECT_FALSE(ReadPictureSize(Junk, W, H));
    EXPECT_THROW(ConvertPictureToPng(Junk), EPictureError);
  }
}

TEST(Pictures, PixelCapRefusesBeforeDecoding) {
  std::string Png = Encode(4, 4, gdImagePngPtr);
  // Declare 100000 x 100000 in the header; the data stays tiny.
  std::string Big = Png;
  // After the 8-byte signature and the 8 bytes of chunk length and type, a PNG holds its width at
  // 16 and its height at 20, high byte first: 100000 becomes 0, 1, 134, 160.
  for (int I : {16, 20}) {
    uint32_t V = 100000;
    Big[I] = char(V >> 24), Big[I + 1] = char(V >> 16), Big[I + 2] = char(V >> 8),
    Big[I + 3] = char(V);
  }
  EXPECT_THROW(ConvertPictureToPng(Big), EPictureError);
  uint64_t Old = MaxPicturePixels();
  // One below the 4 x 4 = 16 pixels of Png, which converts again once the old cap is back.
  SetMaxPicturePixels(15);
  EXPECT_THROW(ConvertPictureToPng(Png), EPictureError);
  SetMaxPicturePixels(Old);
  EXPECT_NO_THROW(ConvertPictureToPng(Png));
}

TEST(Pictures, Thumbnail) {
  std::string Png = Encode(40, 20, gdImagePngPtr);
  uint32_t W = 0, H = 0;
  // The longer side becomes 10, so 40 x 20 shrinks by four to 10 x 5.
  ASSERT_TRUE(ReadPictureSize(MakeThumbnailPng(Png, 10), W, H));
  EXPECT_EQ(W, 10u);
  EXPECT_EQ(H, 5u);
  ASSERT_TRUE(ReadPictureSize(MakeThumbnailPng(Png, 100), W, H)); // smaller keeps its size
  EXPECT_EQ(W, 40u);
  std::string Thin = Encode(100, 1, gdImagePngPtr);
  ASSERT_TRUE(ReadPictureSize(MakeThumbnailPng(Thin, 10), W, H));
  EXPECT_EQ(H, 1u); // at least one pixel
}

TEST(Pictures, WriteFileReplacing) {
  auto D = TmpDir("pictures_write");
  auto F = D / "a.png";
  WriteFileReplacing(F.string(), "one");
  WriteFileReplacing(F.string(), "two");
  EXPECT_EQ(ReadFileText(F), "two");
  // One entry means the second write replaced the first and left no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(D), {}), 1);
  EXPECT_THROW(WriteFileReplacing((D / "missing" / "x.png").string(), "x"), EInOutError);

  // A name as long as the file system allows (an upload's name, a storage
  // name) is written and copied as well: the temporary name beside it must
  // not be longer than the file system allows.
  const std::string Long = (D / (std::string(250, 'n') + ".pdf")).string();
  WriteFileReplacing(Long, "long");
  EXPECT_EQ(ReadFileText(Long), "long");
  const std::string LongCopy = (D / (std::string(251, 'c') + ".pdf")).string();
  CopyFileReplacing(Long, LongCopy);
  EXPECT_EQ(ReadFileText(LongCopy), "long");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(D), {}), 3);
}

// The pixel of a drawn shape, as (alpha, red, green, blue).
struct TPixel {
  int A, R, G, B;
};

// Pixels are 32-bit words in native byte order with alpha on top, so shifting works on either
// endianness. Rows may be padded, hence the stride, and the word is read before the surface that
// owns it goes.
TPixel PixelAt(const std::string& File, int X, int Y) {
  cairo_surface_t* S = cairo_image_surface_create_from_png(File.c_str());
  EXPECT_EQ(cairo_surface_status(S), CAIRO_STATUS_SUCCESS);
  auto* Data = cairo_image_surface_get_data(S);
  int Stride = cairo_image_surface_get_stride(S);
  uint32_t P = *reinterpret_cast<uint32_t*>(Data + Y * Stride + X * 4);
  cairo_surface_destroy(S);
  return {int(P >> 24), int((P >> 16) & 255), int((P >> 8) & 255), int(P & 255)};
}

TEST(Pictures, SaveShapeImage) {
  auto D = TmpDir("pictures_shapes");
  TkxShape Shape;
  Shape.SetBounds(0, 0, 20, 10);
  Shape.Brush().SetColor(clRed);
  Shape.Pen().SetColor(clBlue);
  struct {
    TShapeType Type;
    int CornerAlpha; // top-left pixel: outside round figures; -1: a corner of radius 1
  } Cases[] = {{stRectangle, 255},    {stSquare, 0},  {stRoundRect, -1},
               {stRoundSquare, 0},    {stEllipse, 0}, {stCircle, 0},
               {stSquaredDiamond, 0}, {stDiamond, 0}, {stTriangle, 0}};
  for (auto& C : Cases) {
    Shape.SetShape(C.Type);
    KX_GCC12_NO_FALSE_RESTRICT_BEGIN
    std::string File = (D / ("s" + std::to_string(int(C.Type)) + ".png")).string();
    KX_GCC12_NO_FALSE_RESTRICT_END
    SaveShapeImage(Shape, File);
    ASSERT_TRUE(std::filesystem::exists(File)) << C.Type;
    // The blue pen has no red, so only the brush can give the 255 expected below.
    TPixel Centre = PixelAt(File, 10, 6);
    EXPECT_EQ(Centre.A, 255) << C.Type;
    EXPECT_EQ(Centre.R, 255) << C.Type; // the red brush
    if (C.CornerAlpha >= 0) {
      EXPECT_EQ(PixelAt(File, 0, 0).A, C.CornerAlpha) << C.Type;
    }
  }
  Shape.Pen().SetStyle(psClear);
  Shape.Brush().SetStyle(bsClear);
  std::string Clear = (D / "clear.png").string();
  SaveShapeImage(Shape, Clear);
  EXPECT_EQ(PixelAt(Clear, 10, 6).A, 0);
  // Errors are swallowed: no picture for an empty shape or a missing folder.
  Shape.SetBounds(0, 0, 0, 10);
  SaveShapeImage(Shape, (D / "empty.png").string());
  EXPECT_FALSE(std::filesystem::exists(D / "empty.png"));
  // Valid bounds again, so the missing folder is the only cause left.
  Shape.SetBounds(0, 0, 5, 5);
  EXPECT_NO_THROW(SaveShapeImage(Shape, (D / "no" / "such.png").string()));
}

} // namespace
} // namespace kx
