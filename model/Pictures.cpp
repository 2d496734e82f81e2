/*
 * Turns picture bytes into checked, converted, scaled or re-encoded pictures, and draws form
 * shapes into PNG files. Bytes are recognised by their leading signature, the size in the header
 * is tested against the pixel cap, and only then does a decoder run, holding a lease on the shared
 * pixel budget. Callers that need a smaller result pass the target size to the decode, which tries
 * a reduced read first and falls back to gd at full size. Failures surface as exceptions, except
 * in the shape drawing, which uses cairo instead of gd and gives up silently.
 */
#include "model/Pictures.h"

#include "base/SysUtils.h"
#include "base/Variant.h"
#include "base/WholeFile.h"
#include "model/KxShapes.h"
#include "model/ModelMessages.h"
#include "model/PictureDecode.h"

#include <atomic>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gd.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx {

namespace {

// Relaxed atomics are enough because each value stands alone: no other data is published along
// with it.
std::atomic<uint64_t> GMaxPixels{DefaultMaxPicturePixels};
std::atomic<uint64_t> GPixelBudget{DefaultPicturePixelBudget};

// The byte readers check no bounds, so callers must make sure the last byte read exists. The
// uint8_t casts matter where char is signed: 0xFF would otherwise spread ones over the upper bits.
uint32_t Be16(std::string_view B, size_t P) {
  return uint32_t(uint8_t(B[P])) << 8 | uint8_t(B[P + 1]);
}
uint32_t Be32(std::string_view B, size_t P) {
  return Be16(B, P) << 16 | Be16(B, P + 2);
}
uint32_t Le16(std::string_view B, size_t P) {
  return uint32_t(uint8_t(B[P])) | uint32_t(uint8_t(B[P + 1])) << 8;
}
uint32_t Le32(std::string_view B, size_t P) {
  return Le16(B, P) | Le16(B, P + 2) << 16;
}
uint32_t Le24(std::string_view B, size_t P) {
  return Le16(B, P) | uint32_t(uint8_t(B[P + 2])) << 16;
}

// Walks the marker segments after the two-byte start marker until a frame header gives the size. A
// segment at offset 2 with length 16 puts the next marker at 2 + 2 + 16 = 20, since the length
// counts its own two bytes but not the marker.
bool JpegSize(std::string_view B, uint32_t& W, uint32_t& H) {
  size_t P = 2;
  while (P + 4 <= B.size()) {
    if (uint8_t(B[P]) != 0xFF) return false;
    uint8_t M = uint8_t(B[P + 1]);
    if (M == 0xFF) {
      ++P; // fill byte
      continue;
    }
    // These markers stand alone with no length field; reading one would take the next marker for a
    // length and lose the walk.
    if (M == 0xD8 || M == 0x01 || (M >= 0xD0 && M <= 0xD7)) {
      P += 2;
      continue;
    }
    uint32_t Len = Be16(B, P + 2);
    if (Len < 2) return false;
    // C4, C8 and CC lie inside the range of the frame headers but do not start a frame, so they
    // are skipped like other segments.
    bool Sof = M >= 0xC0 && M <= 0xCF && M != 0xC4 && M != 0xC8 && M != 0xCC;
    if (Sof) {
      if (P + 9 > B.size()) return false;
      // One precision byte sits between the length and the sizes, and the height comes before the
      // width.
      H = Be16(B, P + 5);
      W = Be16(B, P + 7);
      return true;
    }
    P += 2 + Len;
  }
  return false;
}

// Looks for the width (tag 256) and height (tag 257) in the first directory only. The first byte
// picks the byte order, and reading it before the size check relies on the caller having matched
// the signature.
bool TiffSize(std::string_view B, uint32_t& W, uint32_t& H) {
  bool Le = B[0] == 'I';
  auto U16 = [&](size_t P) { return Le ? Le16(B, P) : Be16(B, P); };
  auto U32 = [&](size_t P) { return Le ? Le32(B, P) : Be32(B, P); };
  if (B.size() < 8) return false;
  size_t Ifd = U32(4);
  if (Ifd + 2 > B.size()) return false;
  uint32_t N = U16(Ifd);
  bool HasW = false, HasH = false;
  for (uint32_t I = 0; I < N; ++I) {
    // Entries are 12 bytes each and follow the two-byte count; the count comes from the data, so
    // each entry is tested against the end before it is read.
    size_t E = Ifd + 2 + size_t(I) * 12;
    if (E + 12 > B.size()) return false;
    uint32_t Tag = U16(E), Type = U16(E + 2);
    // A 16-bit value fills only the first two bytes of the four-byte field. In a big-endian file
    // 800 is stored as 03 20 00 00, which read as 32 bits would be 52428800.
    uint32_t V = Type == 3 ? U16(E + 8) : U32(E + 8);
    if (Tag == 256) W = V, HasW = true;
    if (Tag == 257) H = V, HasH = true;
  }
  return HasW && HasH;
}

bool WebPSize(std::string_view B, uint32_t& W, uint32_t& H) {
  // 30 bytes cover the furthest read below, the three bytes at offset 27.
  if (B.size() < 30) return false;
  std::string_view Chunk = B.substr(12, 4);
  if (Chunk == "VP8 ") {
    // The size takes the low 14 bits; the two bits above it are a scaling hint and must be masked
    // off.
    W = Le16(B, 26) & 0x3FFF;
    H = Le16(B, 28) & 0x3FFF;
    return true;
  }
  if (Chunk == "VP8L") {
    // Both sizes are packed into one little-endian word, 14 bits each and stored less one, so a
    // field of 0 means 1 pixel.
    uint32_t Bits = Le32(B, 21);
    W = (Bits & 0x3FFF) + 1;
    H = ((Bits >> 14) & 0x3FFF) + 1;
    return true;
  }
  if (Chunk == "VP8X") {
    W = Le24(B, 24) + 1;
    H = Le24(B, 27) + 1;
    return true;
  }
  return false;
}

// A decoded picture with the budget its decoding holds; FullW and FullH
// are the picture's own size, which a reduced decode's image is smaller than.
struct TDecoded {
  TGdImage Im;
  uint32_t FullW = 0, FullH = 0;
  TPixelLease Lease;
};

// The format and the size the header declares, checked against the cap
// before anything is decoded: the decoders allocate the whole raster up
// front, so a tiny file declaring a huge picture would otherwise take the
// memory of the process.
TPictureFormat CheckedSize(std::string_view Bytes, uint32_t& W, uint32_t& H) {
  TPictureFormat F = DetectPictureFormat(Bytes);
  if (F == pfUnknown) throw EPictureError("Picture: unknown format");
  if (!ReadPictureSize(Bytes, W, H)) throw EPictureError("Picture: unreadable header");
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the cap. A
  // picture of exactly the cap is allowed, and a zero side is refused here, so later divisions by
  // a side are sound.
  if (W == 0 || H == 0 || uint64_t(W) * H > MaxPicturePixels())
    throw EPictureTooLarge(
        Format(rspictureoverlimit.Text(), {Variant(int64_t(W)), Variant(int64_t(H)),
                                           Variant(std::to_string(MaxPicturePixels()))}));
  return F;
}

// Decodes the picture, at a reduced size no smaller than OutW x OutH where
// the format's decoder can (DecodeReduced), else in full (OutW 0: in full).
TDecoded Decode(std::string_view Bytes, uint32_t OutW = 0, uint32_t OutH = 0,
                TReduce Mode = TReduce::Average) {
  TDecoded D;
  // References into the result, so the size check fills FullW and FullH directly.
  uint32_t& W = D.FullW;
  uint32_t& H = D.FullH;
  const TPictureFormat F = CheckedSize(Bytes, W, H);
  // When this answers null it has taken no lease yet. The full lease below therefore never waits
  // for budget while this call already holds some, which could block two decodes on each other.
  if (OutW > 0) D.Im = DecodeReduced(Bytes, F, W, H, OutW, OutH, Mode, D.Lease);
  if (D.Im) return D;
  // In full: the raster, and the decoder's own copy while it reads.
  D.Lease = LeasePixels(uint64_t(W) * H);
  std::string Copy(Bytes); // the decoders take a non-const buffer
  int Size = int(Copy.size());
  void* Data = Copy.data();
  gdImagePtr Im = nullptr;
  // gd answers null for data it cannot read and for memory it could not
  // get; only the second sets ENOMEM.
  errno = 0;
  switch (F) {
  case pfPng:
    Im = gdImageCreateFromPngPtr(Size, Data);
    break;
  case pfJpeg:
    Im = gdImageCreateFromJpegPtr(Size, Data);
    break;
  case pfGif:
    Im = gdImageCreateFromGifPtr(Size, Data);
    break;
  case pfBmp:
    Im = gdImageCreateFromBmpPtr(Size, Data);
    break;
  case pfTiff:
    Im = gdImageCreateFromTiffPtr(Size, Data);
    break;
  case pfWebP:
    Im = gdImageCreateFromWebpPtr(Size, Data);
    break;
  case pfUnknown:
    break;
  }
  if (!Im && errno == ENOMEM)
    throw EPictureNoMemory(
        Format(rspicturenomemory.Text(), {Variant(int64_t(W)), Variant(int64_t(H))}));
  if (!Im) throw EPictureError("Picture: the " + PictureFormatExt(F) + " data cannot be decoded");
  D.Im.reset(Im);
  return D;
}

// Im stays the caller's. The encoded buffer belongs to gd, so it is copied into the string and
// released with gdFree.
std::string Encode(gdImagePtr Im, TPictureFormat Format) {
  // Without this flag gd's PNG writer would drop the alpha channel.
  gdImageSaveAlpha(Im, 1);
  int Size = 0;
  void* P = nullptr;
  switch (Format) {
  case pfPng:
    P = gdImagePngPtr(Im, &Size);
    break;
  case pfJpeg:
    P = gdImageJpegPtr(Im, &Size, -1); // the library's default quality
    break;
  case pfGif:
    P = gdImageGifPtr(Im, &Size);
    break;
  case pfBmp:
    P = gdImageBmpPtr(Im, &Size, 0);
    break;
  case pfTiff:
    P = gdImageTiffPtr(Im, &Size);
    break;
  case pfWebP:
    P = gdImageWebpPtr(Im, &Size);
    break;
  case pfUnknown:
    throw EPictureError("Picture: no picture format to write");
  }
  if (!P) throw EPictureError("Picture: " + PictureFormatExt(Format) + " encoding failed");
  std::string Result(static_cast<const char*>(P), size_t(Size));
  gdFree(P);
  return Result;
}

std::string EncodePng(gdImagePtr Im) {
  return Encode(Im, pfPng);
}

} // namespace

// The minimum sizes also serve the readers that follow: 26 bytes for BMP cover its height at
// offsets 22 to 25. The TIFF signatures need their explicit length because they contain a zero
// byte, where a plain literal would end.
TPictureFormat DetectPictureFormat(std::string_view B) {
  if (B.size() >= 8 && B.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return pfPng;
  if (B.size() >= 3 && B.substr(0, 3) == "\xFF\xD8\xFF") return pfJpeg;
  if (B.size() >= 6 && (B.substr(0, 6) == "GIF87a" || B.substr(0, 6) == "GIF89a")) return pfGif;
  if (B.size() >= 26 && B.substr(0, 2) == "BM") return pfBmp;
  if (B.size() >= 8 && (B.substr(0, 4) == std::string_view("II*\0", 4) ||
                        B.substr(0, 4) == std::string_view("MM\0*", 4)))
    return pfTiff;
  if (B.size() >= 16 && B.substr(0, 4) == "RIFF" && B.substr(8, 4) == "WEBP") return pfWebP;
  return pfUnknown;
}

std::string PictureFormatExt(TPictureFormat Format) {
  switch (Format) {
  case pfPng:
    return "png";
  case pfJpeg:
    return "jpg";
  case pfGif:
    return "gif";
  case pfBmp:
    return "bmp";
  case pfTiff:
    return "tif";
  case pfWebP:
    return "webp";
  case pfUnknown:
    break;
  }
  return "";
}

// On false the outputs may be partly written, for example by a TIFF that has a width but no
// height, so callers must not use them.
bool ReadPictureSize(std::string_view B, uint32_t& Width, uint32_t& Height) {
  switch (DetectPictureFormat(B)) {
  case pfPng:
    if (B.size() < 24 || B.substr(12, 4) != "IHDR") return false;
    Width = Be32(B, 16);
    Height = Be32(B, 20);
    return true;
  case pfGif:
    if (B.size() < 10) return false;
    Width = Le16(B, 6);
    Height = Le16(B, 8);
    return true;
  case pfBmp: {
    // A BMP height may be negative to mark rows stored top to bottom, so -480 is reported as 480.
    // INT32_MIN is refused first because negating it overflows.
    int32_t W = int32_t(Le32(B, 18)), H = int32_t(Le32(B, 22));
    if (W == INT32_MIN || H == INT32_MIN) return false;
    Width = uint32_t(W < 0 ? -W : W);
    Height = uint32_t(H < 0 ? -H : H);
    return true;
  }
  case pfJpeg:
    return JpegSize(B, Width, Height);
  case pfTiff:
    return TiffSize(B, Width, Height);
  case pfWebP:
    return WebPSize(B, Width, Height);
  case pfUnknown:
    break;
  }
  return false;
}

uint64_t MaxPicturePixels() {
  return GMaxPixels.load(std::memory_order_relaxed);
}

void SetMaxPicturePixels(uint64_t Value) {
  GMaxPixels.store(Value, std::memory_order_relaxed);
}

uint64_t PicturePixelBudget() {
  return GPixelBudget.load(std::memory_order_relaxed);
}

// A call already waiting in LeasePixels keeps the budget it read on entry; the new value counts
// from the next call.
void SetPicturePixelBudget(uint64_t Pixels) {
  GPixelBudget.store(Pixels, std::memory_order_relaxed);
}

std::string ConvertPictureToPng(std::string_view Bytes) {
  TDecoded D = Decode(Bytes);
  return EncodePng(D.Im.get());
}

// Fits the picture into a Size x Size square, keeping its proportions and never enlarging; a Size
// of 0 or less keeps the full size. For 4000 x 3000 and Size 200 the factor is min(0.05, 0.067) =
// 0.05, giving 200 x 150.
std::string MakeThumbnailPng(std::string_view Bytes, int32_t Size) {
  uint32_t FullW = 0, FullH = 0;
  CheckedSize(Bytes, FullW, FullH);
  int W = int(FullW), H = int(FullH);
  if (Size > 0 && (W > Size || H > Size)) {
    double F = std::min(double(Size) / W, double(Size) / H);
    // A very flat picture would round to a side of 0: 5000 x 1 at Size 100 gives 0.02 for the
    // height, which is raised to 1.
    W = std::max(1, int(std::lround(W * F)));
    H = std::max(1, int(std::lround(H * F)));
  }
  TDecoded D = Decode(Bytes, uint32_t(W), uint32_t(H));
  gdImagePtr Src = D.Im.get();
  TGdImage Dst = NewTrueColor(W, H);
  // Blending over a white ground makes transparent parts come out white.
  gdImageAlphaBlending(Dst.get(), 1);
  gdImageFilledRectangle(Dst.get(), 0, 0, W - 1, H - 1, gdTrueColor(255, 255, 255));
  // The source size is asked of the decoded image, since a reduced decode may be smaller than the
  // header's size.
  gdImageCopyResampled(Dst.get(), Src, 0, 0, 0, 0, W, H, gdImageSX(Src), gdImageSY(Src));
  return EncodePng(Dst.get());
}

// The decoded picture is thrown away; only the exceptions matter. The 1 x 1 target keeps memory
// low: a 4000 x 3000 PNG without interlacing leases 1 + 4000 pixels instead of 12 million, yet
// each row is still read.
void CheckPictureDecodes(std::string_view Bytes) {
  Decode(Bytes, 1, 1, TReduce::Sample);
}

TPictureFormat PictureFormatOfFileName(std::string_view FileName) {
  size_t Dot = FileName.rfind('.');
  // A slash after the last dot means the dot belongs to a directory, as in "a.b/c", and the name
  // has no extension.
  if (Dot == std::string_view::npos || FileName.find('/', Dot) != std::string_view::npos)
    return pfUnknown;
  std::string Ext;
  for (char C : FileName.substr(Dot + 1))
    Ext += char(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  if (Ext == "png") return pfPng;
  if (Ext == "jpg" || Ext == "jpeg") return pfJpeg;
  if (Ext == "gif") return pfGif;
  if (Ext == "bmp") return pfBmp;
  if (Ext == "tif" || Ext == "tiff") return pfTiff;
  if (Ext == "webp") return pfWebP;
  return pfUnknown;
}

// Unlike ReadPictureSize this raises when the data does not decode, and the outputs are set only
// after the decode has succeeded.
void DecodedPictureSize(std::string_view Bytes, uint32_t& Width, uint32_t& Height) {
  // A reduced decode reads every row all the same; its picture's own size
  // is the header's. A full one's is gd's.
  TDecoded D = Decode(Bytes, 1, 1, TReduce::Sample);
  const bool Reduced =
      uint32_t(gdImageSX(D.Im.get())) != D.FullW || uint32_t(gdImageSY(D.Im.get())) != D.FullH;
  Width = Reduced ? D.FullW : uint32_t(gdImageSX(D.Im.get()));
  Height = Reduced ? D.FullH : uint32_t(gdImageSY(D.Im.get()));
}

std::string ConvertPicture(std::string_view Bytes, TPictureFormat Format) {
  // Tested before the decode, so a wrong target format costs no memory or budget.
  if (Format == pfUnknown) throw EPictureError("Picture: no picture format to write");
  TDecoded D = Decode(Bytes);
  return Encode(D.Im.get(), Format);
}

// Makes Size the longer side and picks pixels without smoothing. Halves round differently from
// MakeThumbnailPng: 20 x 10 at Size 5 gives a height of 2.5, which becomes 2 here and 3 there.
std::string ScalePicture(std::string_view Bytes, int32_t Size, TPictureFormat Format) {
  if (Format == pfUnknown) throw EPictureError("Picture: no picture format to write");
  uint32_t FullW = 0, FullH = 0;
  CheckedSize(Bytes, FullW, FullH);
  const int SW = int(FullW), SH = int(FullH);
  // A picture that already fits is re-encoded at its own size. The temporary decode lives until
  // the end of the statement, so the raw pointer stays valid while Encode runs.
  if (Size >= SW && Size >= SH) return Encode(Decode(Bytes).Im.get(), Format);
  // std::nearbyint rounds halves to even in the default rounding mode.
  double R = double(SW) / SH;
  int W = Size, H = Size;
  if (R < 1)
    W = int(std::nearbyint(Size * R));
  else
    H = int(std::nearbyint(Size / R));
  // Also turns a Size of 0 or less into a 1 x 1 picture.
  W = std::max(W, 1);
  H = std::max(H, 1);
  TDecoded D = Decode(Bytes, uint32_t(W), uint32_t(H), TReduce::Sample);
  gdImagePtr Src = D.Im.get();
  // A PNG read so is the stretched picture already.
  if (gdImageSX(Src) == W && gdImageSY(Src) == H) return Encode(Src, Format);
  TGdImage Dst = NewTrueColor(W, H);
  // With blending off the alpha values are copied as they are instead of being mixed with the new
  // image's black ground.
  gdImageAlphaBlending(Dst.get(), 0);
  gdImageCopyResized(Dst.get(), Src, 0, 0, 0, 0, W, H, gdImageSX(Src), gdImageSY(Src));
  return Encode(Dst.get(), Format);
}

std::string EmptyPicture(TPictureFormat Format) {
  if (Format == pfGif) {
    TGdImage Im(gdImageCreate(2, 2));
    if (!Im) throw EPictureError("Picture: no memory for 2 x 2 pixels");
    // The first colour allocated in a palette image gets index 0, which the new pixels already
    // hold, so all four become transparent without drawing.
    gdImageColorTransparent(Im.get(), gdImageColorAllocate(Im.get(), 255, 255, 255));
    return Encode(Im.get(), Format);
  }
  TGdImage Im = NewTrueColor(2, 2);
  // Needed for the fill below: with blending on, painting a fully clear colour would leave the
  // opaque black pixels unchanged.
  gdImageAlphaBlending(Im.get(), 0);
  // JPEG has no alpha, so its empty picture is white; in gd an alpha of 127 is fully clear.
  int Clear = Format == pfJpeg ? gdTrueColor(255, 255, 255) : gdTrueColorAlpha(0, 0, 0, 127);
  gdImageFilledRectangle(Im.get(), 0, 0, 1, 1, Clear);
  return Encode(Im.get(), Format);
}

// Copies to a temporary name and then renames it over the target, so a copy that fails midway
// leaves the old file as it was.
void CopyFileReplacing(const std::string& Source, const std::string& FileName) {
  std::string Temp = TempNameBeside(FileName);
  std::error_code Ec;
  if (std::filesystem::copy_file(Source, Temp, std::filesystem::copy_options::overwrite_existing,
                                 Ec))
    std::filesystem::rename(Temp, FileName, Ec);
  // Ec holds the copy's error or, after a good copy, the rename's, so one test covers both steps.
  if (!Ec) return;
  std::remove(Temp.c_str());
  throw EInOutError("Cannot copy the file " + Source + " to " + FileName + ": " + Ec.message());
}

std::string ReadFileBytes(const std::string& FileName) {
  int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    throw EFOpenError("Unable to open file \"" + FileName + "\": " + std::strerror(errno));
  std::string Bytes;
  struct stat St {};
  // The size is only a hint for the allocation; the loop reads until the end, so a file that grows
  // or reports size 0 is still read whole.
  if (::fstat(Fd, &St) == 0 && St.st_size > 0) Bytes.reserve(size_t(St.st_size));
  char Buf[65536];
  for (;;) {
    ssize_t N = ::read(Fd, Buf, sizeof(Buf));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) {
      // Saved first, because close may overwrite errno before the message is built.
      int Err = errno;
      ::close(Fd);
      throw EInOutError("Cannot read file \"" + FileName + "\": " + std::strerror(Err));
    }
    if (N == 0) break;
    Bytes.append(Buf, size_t(N));
  }
  ::close(Fd);
  return Bytes;
}

void WriteFileReplacing(const std::string& FileName, std::string_view Bytes) {
  // The message for a failed rename reads errno, so no call that may change it belongs between
  // this line and the throw.
  const TReplaceResult R = ReplaceFileWith(FileName, Bytes);
  if (R == TReplaceResult::Replaced) return;
  throw EInOutError("Cannot write the file " + FileName +
                    (R == TReplaceResult::RenameFailed ? std::string(": ") + std::strerror(errno)
                                                       : std::string()));
}

// --- shapes ---

namespace {

struct TCairoSurfaceDeleter {
  void operator()(cairo_surface_t* S) const { cairo_surface_destroy(S); }
};
struct TCairoDeleter {
  void operator()(cairo_t* C) const { cairo_destroy(C); }
};

// The lowest byte is red, then green, then blue: 0x0000FF is pure red. Higher bits are ignored.
void SetColor(cairo_t* Cr, TColor C) {
  cairo_set_source_rgb(Cr, (C & 0xFF) / 255.0, ((C >> 8) & 0xFF) / 255.0,
                       ((C >> 16) & 0xFF) / 255.0);
}

// Dash lengths are multiples of the pen width P: a psDash pen of width 2 draws 6 and skips 2.
// Other styles pass an empty list, which turns dashing off. P must be above 0, since cairo puts
// the context in an error state for dashes that are all zero.
void SetDash(cairo_t* Cr, TPenStyle Style, double P) {
  std::vector<double> D;
  switch (Style) {
  case psDash:
    D = {3 * P, P};
    break;
  case psDot:
    D = {P, P};
    break;
  case psDashDot:
    D = {3 * P, P, P, P};
    break;
  case psDashDotDot:
    D = {3 * P, P, P, P, P, P};
    break;
  default:
    break;
  }
  cairo_set_dash(Cr, D.data(), int(D.size()), 0);
}

void RoundRectPath(cairo_t* Cr, double L, double T, double R, double B, double Rx) {
  if (Rx <= 0) {
    cairo_rectangle(Cr, L, T, R - L, B - T);
    return;
  }
  // Starts without a current point; otherwise cairo_arc would draw a line from the previous one.
  // The arcs run clockwise from the top right corner, and cairo joins them with the straight
  // sides.
  cairo_new_sub_path(Cr);
  cairo_arc(Cr, R - Rx, T + Rx, Rx, -M_PI / 2, 0);
  cairo_arc(Cr, R - Rx, B - Rx, Rx, 0, M_PI / 2);
  cairo_arc(Cr, L + Rx, B - Rx, Rx, M_PI / 2, M_PI);
  cairo_arc(Cr, L + Rx, T + Rx, Rx, M_PI, 3 * M_PI / 2);
  cairo_close_path(Cr);
}

// Cairo hands over the PNG in pieces, so each call appends.
cairo_status_t AppendToString(void* Closure, const unsigned char* Data, unsigned int Length) {
  static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
  return CAIRO_STATUS_SUCCESS;
}

// Builds one path for the shape, fills it with the brush and then strokes it with the pen, so the
// outline lies over the fill.
void DrawShape(cairo_t* Cr, const TkxShape& Shape) {
  const int32_t W = Shape.Width(), H = Shape.Height();
  const int32_t P = std::max(Shape.Pen().Width(), 0);
  // Moves the box in by about half the pen, in whole pixels: with W 100 and P 4, L is 2 and R is
  // 99; with P 0 they are 0 and 100.
  int32_t L = P / 2, T = P / 2, R = W - (P - 1) / 2, B = H - (P - 1) / 2;
  if (L == R) ++R;
  if (T == B) ++B;
  int32_t M = std::min(R - L, B - T);
  TShapeType St = Shape.Shape();
  // These shapes use the largest centred square: a box of 100 x 60 at 0, 0 gives M 60 and runs
  // from 20 to 80 across.
  if (St == stSquare || St == stRoundSquare || St == stCircle || St == stSquaredDiamond) {
    L += (R - L - M) / 2;
    T += (B - T - M) / 2;
    R = L + M;
    B = T + M;
  }
  switch (St) {
  case stRectangle:
  case stSquare:
    cairo_rectangle(Cr, L, T, R - L, B - T);
    break;
  case stRoundRect:
  case stRoundSquare:
    // M / 4 is the corner's diameter in whole pixels: M 60 gives 15 and a radius of 7.5. Below 4
    // the radius is 0 and the corners are square.
    RoundRectPath(Cr, L, T, R, B, (M / 4) / 2.0);
    break;
  case stEllipse:
  case stCircle:
    // A thick pen can leave the box with no positive extent, and a scale of 0 would put the cairo
    // context in an error state.
    if (R > L && B > T) {
      cairo_save(Cr);
      cairo_translate(Cr, (L + R) / 2.0, (T + B) / 2.0);
      cairo_scale(Cr, (R - L) / 2.0, (B - T) / 2.0);
      cairo_arc(Cr, 0, 0, 1, 0, 2 * M_PI);
      // The path survives the restore but the scaling does not, so the pen keeps an even width
      // around the ellipse.
      cairo_restore(Cr);
    }
    break;
  case stSquaredDiamond:
  case stDiamond:
    cairo_move_to(Cr, L, (T + B) / 2);
    cairo_line_to(Cr, (L + R) / 2, T);
    cairo_line_to(Cr, R - 1, (T + B) / 2);
    cairo_line_to(Cr, (L + R) / 2, B - 1);
    cairo_close_path(Cr);
    break;
  case stTriangle:
    // The triangle is measured from the full width and height, not from the adjusted box.
    cairo_move_to(Cr, (W - 1) / 2, P / 2);
    cairo_line_to(Cr, W - P / 2 - 1, H - P / 2 - 1);
    cairo_line_to(Cr, P / 2, H - P / 2 - 1);
    cairo_close_path(Cr);
    break;
  }
  const TkxBrush& Br = Shape.Brush();
  if (Br.Style() != bsClear && Br.Color() != clNone) {
    SetColor(Cr, Br.Color());
    // Keeps the path for the stroke; a plain fill would clear it.
    cairo_fill_preserve(Cr);
  }
  const TkxPen& Pn = Shape.Pen();
  if (Pn.Style() != psClear && Pn.Color() != clNone && P > 0) {
    SetColor(Cr, Pn.Color());
    cairo_set_line_width(Cr, P);
    SetDash(Cr, Pn.Style(), P);
    cairo_stroke(Cr);
  }
  cairo_new_path(Cr);
}

} // namespace

// Returns without a word when the shape cannot be drawn, and whatever file was there before stays.
void SaveShapeImage(const TkxShape& Shape, const std::string& FileName) {
  try {
    if (Shape.Width() <= 0 || Shape.Height() <= 0) return;
    // The casts depend on the test above: a negative side would turn into a huge unsigned number.
    if (uint64_t(Shape.Width()) * uint64_t(Shape.Height()) > MaxPicturePixels()) return;
    std::unique_ptr<cairo_surface_t, TCairoSurfaceDeleter> Surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Shape.Width(), Shape.Height()));
    // Cairo reports a failed creation through the status of the surface, not through a null
    // pointer.
    if (cairo_surface_status(Surface.get()) != CAIRO_STATUS_SUCCESS) return;
    {
      // The inner scope ends the drawing context before the surface is flushed and read.
      std::unique_ptr<cairo_t, TCairoDeleter> Cr(cairo_create(Surface.get()));
      DrawShape(Cr.get(), Shape);
    }
    cairo_surface_flush(Surface.get());
    // The PNG is completed in memory first, so a failed encoding never touches the target file.
    std::string Png;
    if (cairo_surface_write_to_png_stream(Surface.get(), AppendToString, &Png) !=
        CAIRO_STATUS_SUCCESS)
      return;
    WriteFileReplacing(FileName, Png);
  } catch (const std::exception&) {
    // A missing shape picture only leaves an empty place on the page.
  }
}

} // namespace kx
