// Pictures decoded at a reduced size and within the server's pixel budget:
// a thumbnail or a scaled picture read at the size it is made at shows what
// one read in full shows, in every format and kind of file the decoders
// meet, and a decode waits for the budget, briefly, and then gives up.
#include "model/PictureDecode.h"
#include "model/Pictures.h"

#include <gtest/gtest.h>

#include <gd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace kx {
namespace {

using namespace std::chrono_literals;

struct TGdFree {
  void operator()(gdImagePtr Im) const { gdImageDestroy(Im); }
};
using TImage = std::unique_ptr<gdImage, TGdFree>;

// A W x H picture with detail in both directions: gradients, stripes and a
// half-transparent band (the formats without alpha drop it).
TImage Detailed(int W, int H, bool Palette) {
  TImage Im(Palette ? gdImageCreate(W, H) : gdImageCreateTrueColor(W, H));
  gdImageAlphaBlending(Im.get(), 0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const int R = X * 255 / W, G = Y * 255 / H, B = ((X / 7 + Y / 5) % 2) * 200;
      const int A = (!Palette && Y > H / 2 && Y < H * 3 / 4) ? 60 : 0;
      gdImageSetPixel(Im.get(), X, Y,
                      Palette ? gdImageColorResolve(Im.get(), R & 0xE0, G & 0xE0, B)
                              : gdTrueColorAlpha(R, G, B, A));
    }
  return Im;
}

// What one of gd's encoders made (P, written with its size in Size).
std::string Bytes(void* P, const int& Size) {
  std::string S(static_cast<char*>(P), size_t(Size));
  gdFree(P);
  return S;
}

struct TFormatCase {
  const char* Name;
  TPictureFormat Format;
  bool Palette = false;
  bool Interlaced = false; // Adam7 PNG, progressive JPEG: read in full
  double Tolerance = 1;    // the thumbnail's mean difference per channel, of 255
  // The scaled picture's: a PNG read row by row keeps the very pixels a
  // stretch of the whole keeps; a JPEG or WebP decoder's own scaling blends
  // the 5 and 7 pixel stripes the stretch picks from.
  double ScaledTolerance = 0;
};

std::string Encoded(const TFormatCase& C, int W, int H) {
  TImage Im = Detailed(W, H, C.Palette);
  gdImageSaveAlpha(Im.get(), 1);
  if (C.Interlaced) gdImageInterlace(Im.get(), 1);
  int Size = 0;
  switch (C.Format) {
  case pfJpeg:
    return Bytes(gdImageJpegPtr(Im.get(), &Size, 92), Size);
  case pfWebP:
    return Bytes(gdImageWebpPtrEx(Im.get(), &Size, 100), Size);
  case pfGif:
    return Bytes(gdImageGifPtr(Im.get(), &Size), Size);
  default:
    return Bytes(gdImagePngPtr(Im.get(), &Size), Size);
  }
}

// The picture decoded in full by gd, as the routines did before they read
// at a reduced size.
TImage FullDecode(const std::string& Data) {
  std::string Copy = Data;
  const int N = int(Copy.size());
  switch (DetectPictureFormat(Data)) {
  case pfJpeg:
    return TImage(gdImageCreateFromJpegPtr(N, Copy.data()));
  case pfWebP:
    return TImage(gdImageCreateFromWebpPtr(N, Copy.data()));
  case pfGif:
    return TImage(gdImageCreateFromGifPtr(N, Copy.data()));
  default:
    return TImage(gdImageCreateFromPngPtr(N, Copy.data()));
  }
}

TImage FromPng(const std::string& Png) {
  std::string Copy = Png;
  return TImage(gdImageCreateFromPngPtr(int(Copy.size()), Copy.data()));
}

// The mean difference per channel of two pictures of one size (alpha
// counted as a channel on gd's 0..127 scale, doubled).
double MeanDifference(gdImagePtr A, gdImagePtr B) {
  double Sum = 0;
  const int W = gdImageSX(A), H = gdImageSY(A);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const int P = gdImageGetTrueColorPixel(A, X, Y), Q = gdImageGetTrueColorPixel(B, X, Y);
      Sum += std::abs(gdTrueColorGetRed(P) - gdTrueColorGetRed(Q)) +
             std::abs(gdTrueColorGetGreen(P) - gdTrueColorGetGreen(Q)) +
             std::abs(gdTrueColorGetBlue(P) - gdTrueColorGetBlue(Q)) +
             2 * std::abs(gdTrueColorGetAlpha(P) - gdTrueColorGetAlpha(Q));
    }
  return Sum / (4.0 * W * H);
}

class ReducedDecode : public ::testing::TestWithParam<TFormatCase> {};

// A thumbnail and a scaled picture of a 900 x 600 picture, compared with the
// same made from the picture decoded in full (gd's resampling onto white,
// and its stretch without smoothing).
TEST_P(ReducedDecode, ShowsWhatTheFullDecodeShows) {
  const TFormatCase& C = GetParam();
  const std::string Data = Encoded(C, 900, 600);
  TImage Full = FullDecode(Data);
  ASSERT_TRUE(Full);

  TImage Thumb = FromPng(MakeThumbnailPng(Data, 60));
  ASSERT_TRUE(Thumb);
  ASSERT_EQ(gdImageSX(Thumb.get()), 60);
  ASSERT_EQ(gdImageSY(Thumb.get()), 40);
  TImage Want(gdImageCreateTrueColor(60, 40));
  gdImageAlphaBlending(Want.get(), 1);
  gdImageFilledRectangle(Want.get(), 0, 0, 59, 39, gdTrueColor(255, 255, 255));
  gdImageCopyResampled(Want.get(), Full.get(), 0, 0, 0, 0, 60, 40, 900, 600);
  EXPECT_LE(MeanDifference(Thumb.get(), Want.get()), C.Tolerance) << "thumbnail";

  TImage Scaled = FromPng(ScalePicture(Data, 150, pfPng));
  ASSERT_TRUE(Scaled);
  ASSERT_EQ(gdImageSX(Scaled.get()), 150);
  ASSERT_EQ(gdImageSY(Scaled.get()), 100);
  TImage Stretched(gdImageCreateTrueColor(150, 100));
  gdImageAlphaBlending(Stretched.get(), 0);
  gdImageCopyResized(Stretched.get(), Full.get(), 0, 0, 0, 0, 150, 100, 900, 600);
  EXPECT_LE(MeanDifference(Scaled.get(), Stretched.get()), C.ScaledTolerance) << "scaled";

  uint32_t W = 0, H = 0;
  DecodedPictureSize(Data, W, H);
  EXPECT_EQ(W, 900u);
  EXPECT_EQ(H, 600u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReducedDecode,
                         ::testing::Values(TFormatCase{"PngTrueColourWithAlpha", pfPng},
                                           TFormatCase{"PngPalette", pfPng, true},
                                           TFormatCase{"PngInterlaced", pfPng, false, true},
                                           TFormatCase{"JpegBaseline", pfJpeg, false, false, 2, 25},
                                           TFormatCase{"JpegProgressive", pfJpeg, false, true},
                                           TFormatCase{"WebP", pfWebP, false, false, 1, 25},
                                           TFormatCase{"Gif", pfGif, true}),
                         [](const ::testing::TestParamInfo<TFormatCase>& I) {
                           return std::string(I.param.Name);
                         });

// A PNG cut short is no picture, at any size (a JPEG's decoder fills what
// is missing in grey, in full as reduced, as gd always did).
TEST(ReducedDecodeErrors, APngCutShortIsNoPicture) {
  const std::string Data = Encoded(TFormatCase{"png", pfPng}, 900, 600);
  const std::string Cut = Data.substr(0, Data.size() / 2);
  EXPECT_THROW(MakeThumbnailPng(Cut, 60), EPictureError);
  EXPECT_THROW(ScalePicture(Cut, 150, pfPng), EPictureError);
  EXPECT_THROW(CheckPictureDecodes(Cut), EPictureError);
  EXPECT_NO_THROW(CheckPictureDecodes(Data));
}

// Restores the budget a test changed.
class PixelBudget : public ::testing::Test {
protected:
  void SetUp() override { Saved = PicturePixelBudget(); }
  void TearDown() override { SetPicturePixelBudget(Saved); }
  uint64_t Saved = 0;
};

TEST_F(PixelBudget, ADecodeWaitsForPixelsGivenBack) {
  SetPicturePixelBudget(1000);
  TPixelLease Held = LeasePixels(1000);
  auto Waiting = std::async(std::launch::async, [] { return LeasePixels(400); });
  EXPECT_EQ(Waiting.wait_for(100ms), std::future_status::timeout) << "the budget is taken";
  Held.Release();
  EXPECT_NO_THROW(Waiting.get());
  // A picture larger than the whole budget still decodes, alone.
  EXPECT_NO_THROW(LeasePixels(5000));
}

TEST_F(PixelBudget, ATakenBudgetGivesUpAfterItsWait) {
  SetPicturePixelBudget(1'000'000);
  TPixelLease Half = LeasePixels(500'000);
  // 2000 x 2000 pixels, one colour: small to store, four million to decode.
  TImage Im(gdImageCreateTrueColor(2000, 2000));
  int Size = 0;
  const std::string Png = Bytes(gdImagePngPtr(Im.get(), &Size), Size);
  // Read at the thumbnail's size, it needs a few thousand pixels of the budget.
  EXPECT_NO_THROW(MakeThumbnailPng(Png, 48));
  // Converted in full it needs the whole budget, which stays half taken.
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_THROW(ConvertPictureToPng(Png), EPictureBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - Start, PictureBudgetWait);
  Half.Release();
  EXPECT_NO_THROW(ConvertPictureToPng(Png));
}

} // namespace
} // namespace kx
