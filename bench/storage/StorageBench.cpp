// LoadImageFromFile of a 12-megapixel JPEG into an image field stored in
// the table (type 0) with a 150-pixel thumbnail, against libgd alone
// reading the same file and making the same thumbnail (decode, resample
// onto white, PNG). Rounds alternate; each side keeps its best. The field's
// work beyond the thumbnail (the blob, the columns) should cost at most a
// fifth more (ratio 1.2).
// The anchor does: read the same file and make the same thumbnail with
// libgd. It does not do: store the blob, the source name or the
// thumbnail column.
//
//   bench_storage [scratch folder, default /tmp]
#include "bench/BenchReport.h"
#include "db/MemDataSet.h"
#include "model/FieldStorage.h"
#include "model/KxShapes.h"
#include "model/Pictures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gd.h>
#include <string>
#include <unistd.h>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Rounds = 7;
constexpr int ThumbSize = 150;

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

// 4000 x 3000 with gradients and a pattern, so the JPEG holds detail to decode.
std::string MakePhoto() {
  gdImagePtr Im = gdImageCreateTrueColor(4000, 3000);
  for (int Y = 0; Y < 3000; ++Y)
    for (int X = 0; X < 4000; ++X)
      gdImageSetPixel(Im, X, Y, gdTrueColor(X * 255 / 4000, Y * 255 / 3000, ((X ^ Y) * 7) & 255));
  int Size = 0;
  void* P = gdImageJpegPtr(Im, &Size, 85);
  std::string S(static_cast<char*>(P), size_t(Size));
  gdFree(P);
  gdImageDestroy(Im);
  return S;
}

// libgd alone: what any thumbnail of the file costs.
size_t GdThumbnail(const std::string& File) {
  std::string Bytes = ReadFileBytes(File);
  gdImagePtr Src = gdImageCreateFromJpegPtr(int(Bytes.size()), Bytes.data());
  int W = gdImageSX(Src), H = gdImageSY(Src);
  double F = std::min(double(ThumbSize) / W, double(ThumbSize) / H);
  int TW = std::max(1, int(W * F + 0.5)), TH = std::max(1, int(H * F + 0.5));
  gdImagePtr Dst = gdImageCreateTrueColor(TW, TH);
  gdImageAlphaBlending(Dst, 1);
  gdImageFilledRectangle(Dst, 0, 0, TW - 1, TH - 1, gdTrueColor(255, 255, 255));
  gdImageCopyResampled(Dst, Src, 0, 0, 0, 0, TW, TH, W, H);
  gdImageSaveAlpha(Dst, 1);
  int Size = 0;
  void* P = gdImagePngPtr(Dst, &Size);
  gdFree(P);
  gdImageDestroy(Dst);
  gdImageDestroy(Src);
  return size_t(Size);
}

} // namespace

int main(int argc, char** argv) {
  std::string Dir = argc > 1 ? argv[1] : "/tmp";
  std::string File = Dir + "/bench_storage_" + std::to_string(::getpid()) + ".jpg";
  WriteFileReplacing(File, MakePhoto());

  TkxDBImage Field;
  Field.Id = 5;
  Field.FieldName = "Photo";
  Field.StorageType = stoDatabase;
  Field.ThumbSize = ThumbSize;
  TMemDataSet Data;
  Data.FieldDefs().Add("id", TFieldType::ftInteger);
  Data.FieldDefs().Add("f5", TFieldType::ftBlob);
  Data.FieldDefs().Add("f5src", TFieldType::ftString, 255);
  Data.FieldDefs().Add("f5dest", TFieldType::ftString, 255);
  Data.FieldDefs().Add("f5thumb", TFieldType::ftBlob);
  Data.FieldDefs().Add("f5c", TFieldType::ftInteger);
  Data.CreateTable();
  Data.Open();
  Data.Append();
  Data.FieldByName("id").SetValue(Variant(1));
  Data.FieldByName("f5c").SetValue(Variant(0));

  double Field_ = 1e9, Gd = 1e9;
  for (int R = 0; R < Rounds; ++R) {
    auto T0 = Clock::now();
    std::string Error = LoadImageFromFile(File, Field, Data);
    Field_ = std::min(Field_, Seconds(T0));
    if (!Error.empty()) {
      std::fprintf(stderr, "LoadImageFromFile: %s\n", Error.c_str());
      return 1;
    }
    T0 = Clock::now();
    GdThumbnail(File);
    Gd = std::min(Gd, Seconds(T0));
  }
  std::filesystem::remove(File);
  uint32_t W = 0, H = 0;
  ReadPictureSize(Data.FieldByName("f5thumb").AsString(), W, H);
  std::printf("12-megapixel JPEG, thumbnail %ux%u, best of %d\n", W, H, Rounds);
  std::printf("  LoadImageFromFile  %8.1f ms\n", Field_ * 1e3);
  std::printf("  libgd alone        %8.1f ms\n", Gd * 1e3);
  std::printf("  ratio              %8.2f (target <= 1.2)\n", Field_ / Gd);
  kxbench::ReportPair("image field store vs libgd thumbnail", Field_ * 1e3, Gd * 1e3, "ms",
                      "<=1.2");
  return 0;
}
