#include "model/PictureDecode.h"

#include "base/SysUtils.h"
#include "base/Variant.h"
#include "model/ModelMessages.h"

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace kx {

// --- the budget ---

namespace {

struct TBudget {
  std::mutex Lock;
  std::condition_variable Freed;
  uint64_t Held = 0;
};

TBudget& Budget() {
  static TBudget B;
  return B;
}

[[noreturn]] void NoMemory(uint32_t W, uint32_t H) {
  throw EPictureNoMemory(
      Format(rspicturenomemory.Text(), {Variant(int64_t(W)), Variant(int64_t(H))}));
}

} // namespace

TPixelLease& TPixelLease::operator=(TPixelLease&& Other) noexcept {
  if (this == &Other) return *this;
  Release();
  FPixels = Other.FPixels;
  Other.FPixels = 0;
  return *this;
}

void TPixelLease::Release() noexcept {
  if (FPixels == 0) return;
  TBudget& B = Budget();
  {
    std::lock_guard G(B.Lock);
    B.Held -= FPixels;
  }
  FPixels = 0;
  B.Freed.notify_all();
}

TPixelLease LeasePixels(uint64_t Pixels) {
  const uint64_t Whole = std::max<uint64_t>(PicturePixelBudget(), 1);
  Pixels = std::clamp<uint64_t>(Pixels, 1, Whole);
  TBudget& B = Budget();
  std::unique_lock G(B.Lock);
  if (!B.Freed.wait_for(G, PictureBudgetWait, [&] { return B.Held + Pixels <= Whole; }))
    throw EPictureBusy(rspicturesbusy.Text());
  B.Held += Pixels;
  return TPixelLease(Pixels);
}

TGdImage NewTrueColor(int W, int H) {
  errno = 0;
  TGdImage Im(gdImageCreateTrueColor(W, H));
  if (!Im) NoMemory(uint32_t(W), uint32_t(H));
  return Im;
}

namespace {

// --- reduced rasters ---

// Where gd's stretch without smoothing (gdImageCopyResized) takes pixel J
// of Dst from, out of Src >= Dst: the source pixel whose span of the
// target begins at J.
uint32_t StretchSource(uint32_t J, uint32_t Src, uint32_t Dst) {
  return uint32_t((uint64_t(J + 1) * Src + Dst - 1) / Dst - 1);
}

// Collects the rows of a W x H picture (RGBA, 8 bits) into a smaller gd
// image: Average makes ceil(W / K) x ceil(H / K), each pixel the mean of its
// K x K block (colour weighted by alpha); Sample makes OutW x OutH of the
// pixels gd's stretch would pick, so the picture is the one a stretch of
// the whole would give.
class TReducer {
public:
  TReducer(uint32_t W, uint32_t H, uint32_t K, TReduce Mode, uint32_t OutW, uint32_t OutH)
      : FW(W), FH(H), FK(K), FMode(Mode), FOutW(Mode == TReduce::Average ? (W + K - 1) / K : OutW),
        FOutH(Mode == TReduce::Average ? (H + K - 1) / K : OutH),
        FIm(NewTrueColor(int(FOutW), int(FOutH))) {
    gdImageAlphaBlending(FIm.get(), 0);
    if (FMode == TReduce::Average) {
      FSums.assign(size_t(FOutW) * 5, 0);
      return;
    }
    FCols.resize(FOutW);
    for (uint32_t X = 0; X < FOutW; ++X)
      FCols[X] = StretchSource(X, FW, FOutW);
  }
  // Row Y of the source, W RGBA pixels.
  void AddRow(uint32_t Y, const unsigned char* Px) {
    if (FMode == TReduce::Sample) {
      if (FNextRow >= FOutH || Y != StretchSource(FNextRow, FH, FOutH)) return;
      for (uint32_t X = 0; X < FOutW; ++X) {
        const unsigned char* P = Px + size_t(FCols[X]) * 4;
        Put(X, FNextRow, P[0], P[1], P[2], P[3]);
      }
      ++FNextRow;
      return;
    }
    for (uint32_t X = 0; X < FW; ++X) {
      const unsigned char* P = Px + size_t(X) * 4;
      uint64_t* S = &FSums[size_t(X / FK) * 5];
      S[0] += uint64_t(P[0]) * P[3];
      S[1] += uint64_t(P[1]) * P[3];
      S[2] += uint64_t(P[2]) * P[3];
      S[3] += P[3];
      S[4] += 1;
    }
    if (Y % FK == FK - 1) Flush(Y / FK);
  }
  // After the last row.
  TGdImage Finish() {
    if (FMode == TReduce::Average && FH % FK != 0) Flush(FH / FK);
    return std::move(FIm);
  }

private:
  void Flush(uint32_t OutY) {
    for (uint32_t X = 0; X < FOutW; ++X) {
      uint64_t* S = &FSums[size_t(X) * 5];
      const uint64_t A = S[3];
      if (A == 0)
        Put(X, OutY, 0, 0, 0, 0);
      else
        Put(X, OutY, unsigned(S[0] / A), unsigned(S[1] / A), unsigned(S[2] / A),
            unsigned(A / S[4]));
      std::fill(S, S + 5, 0);
    }
  }
  void Put(uint32_t X, uint32_t Y, unsigned R, unsigned G, unsigned B, unsigned A) {
    // gd's alpha runs from 0 (opaque) to 127 (clear), as its PNG reader makes it.
    FIm->tpixels[Y][X] = gdTrueColorAlpha(int(R), int(G), int(B), 127 - int(A >> 1));
  }

  uint32_t FW, FH, FK;
  TReduce FMode;
  uint32_t FOutW, FOutH;
  TGdImage FIm;
  std::vector<uint64_t> FSums; // Average, per output column: R·A, G·A, B·A, A, count
  std::vector<uint32_t> FCols; // Sample: the source column of each output column
  uint32_t FNextRow = 0;       // Sample: the output row the next kept source row fills
};

// --- PNG, row by row ---
//
// libpng reports errors by longjmp: the functions that call it hold no
// object with a destructor, and everything they fill is made beforehand.

struct TPngSource {
  const unsigned char* Data;
  size_t Size;
  size_t Pos = 0;
};

void PngRead(png_structp Png, png_bytep Out, png_size_t Length) {
  auto* S = static_cast<TPngSource*>(png_get_io_ptr(Png));
  if (S->Size - S->Pos < Length) png_error(Png, "the data ends early");
  std::memcpy(Out, S->Data + S->Pos, Length);
  S->Pos += Length;
}

void PngError(png_structp Png, png_const_charp) {
  png_longjmp(Png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

struct TPngReader {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPngSource Source{nullptr, 0};
  ~TPngReader() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
};

// Reads the header and sets the transforms to 8-bit RGBA; false on an
// error, Interlaced when the picture is (its rows come in passes).
bool PngStart(TPngReader& R, bool& Interlaced) {
  if (setjmp(png_jmpbuf(R.Png))) return false;
  png_set_read_fn(R.Png, &R.Source, PngRead);
  png_read_info(R.Png, R.Info);
  Interlaced = png_get_interlace_type(R.Png, R.Info) != PNG_INTERLACE_NONE;
  png_set_expand(R.Png);
  png_set_strip_16(R.Png);
  png_set_gray_to_rgb(R.Png);
  png_set_add_alpha(R.Png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(R.Png, R.Info);
  return png_get_rowbytes(R.Png, R.Info) == size_t(png_get_image_width(R.Png, R.Info)) * 4;
}

// Every row through the reducer; false on an error of the data.
bool PngRows(TPngReader& R, unsigned char* Row, uint32_t H, TReducer& Out) {
  if (setjmp(png_jmpbuf(R.Png))) return false;
  for (uint32_t Y = 0; Y < H; ++Y) {
    png_read_row(R.Png, Row, nullptr);
    Out.AddRow(Y, Row);
  }
  return true;
}

TGdImage PngReduced(std::string_view Bytes, uint32_t W, uint32_t H, uint32_t K, TReduce Mode,
                    uint32_t OutW, uint32_t OutH, TPixelLease& Lease) {
  if (Mode == TReduce::Average && K < 2) return nullptr;
  TPngReader R;
  R.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (R.Png) R.Info = png_create_info_struct(R.Png);
  if (!R.Png || !R.Info) NoMemory(W, H);
  R.Source = {reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size()};
  bool Interlaced = false;
  if (!PngStart(R, Interlaced)) throw EPictureError("Picture: the png data cannot be decoded");
  if (Interlaced) return nullptr;
  const uint64_t Out = Mode == TReduce::Average ? uint64_t((W + K - 1) / K) * ((H + K - 1) / K)
                                                : uint64_t(OutW) * OutH;
  Lease = LeasePixels(Out + W);
  std::vector<unsigned char> Row(size_t(W) * 4);
  TReducer Reducer(W, H, K, Mode, OutW, OutH);
  if (!PngRows(R, Row.data(), H, Reducer))
    throw EPictureError("Picture: the png data cannot be decoded");
  return Reducer.Finish();
}

// --- JPEG, by the decoder's own scaling ---

struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

void JpegExit(j_common_ptr Info) {
  std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1);
}
void JpegMessage(j_common_ptr) {}

struct TJpegReader {
  jpeg_decompress_struct Info{};
  TJpegError Err{};
  bool Made = false;
  ~TJpegReader() {
    if (Made) jpeg_destroy_decompress(&Info);
  }
};

// The header; false on an error. Progressive: the decoder keeps the whole
// picture's coefficients whatever the scale.
bool JpegHeader(TJpegReader& R, std::string_view Bytes, bool& Plain) {
  if (setjmp(R.Err.Jump)) return false;
  jpeg_create_decompress(&R.Info);
  R.Made = true;
  jpeg_mem_src(&R.Info, reinterpret_cast<const unsigned char*>(Bytes.data()),
               static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&R.Info, TRUE);
  Plain = !jpeg_has_multiple_scans(&R.Info) &&
          (R.Info.jpeg_color_space == JCS_YCbCr || R.Info.jpeg_color_space == JCS_RGB ||
           R.Info.jpeg_color_space == JCS_GRAYSCALE);
  return true;
}

bool JpegStart(TJpegReader& R, unsigned Denom) {
  if (setjmp(R.Err.Jump)) return false;
  R.Info.scale_num = 1;
  R.Info.scale_denom = Denom;
  R.Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&R.Info);
  return R.Info.output_components == 3;
}

bool JpegRows(TJpegReader& R, unsigned char* Row, gdImagePtr Im) {
  if (setjmp(R.Err.Jump)) return false;
  const int W = int(R.Info.output_width);
  while (R.Info.output_scanline < R.Info.output_height) {
    const int Y = int(R.Info.output_scanline);
    JSAMPROW Rows[1] = {Row};
    if (jpeg_read_scanlines(&R.Info, Rows, 1) != 1) return false;
    for (int X = 0; X < W; ++X)
      Im->tpixels[Y][X] = gdTrueColor(Row[X * 3], Row[X * 3 + 1], Row[X * 3 + 2]);
  }
  jpeg_finish_decompress(&R.Info);
  return true;
}

TGdImage JpegReduced(std::string_view Bytes, uint32_t W, uint32_t H, uint32_t K,
                     TPixelLease& Lease) {
  // The decoder scales by 1/2, 1/4 or 1/8.
  unsigned Denom = 1;
  while (Denom < 8 && Denom * 2 <= K)
    Denom *= 2;
  if (Denom == 1) return nullptr;
  TJpegReader R;
  R.Info.err = jpeg_std_error(&R.Err.Mgr);
  R.Err.Mgr.error_exit = JpegExit;
  R.Err.Mgr.output_message = JpegMessage;
  bool Plain = false;
  if (!JpegHeader(R, Bytes, Plain)) throw EPictureError("Picture: the jpg data cannot be decoded");
  if (!Plain) return nullptr;
  const uint64_t OutW = (W + Denom - 1) / Denom, OutH = (H + Denom - 1) / Denom;
  Lease = LeasePixels(OutW * OutH + OutW);
  if (!JpegStart(R, Denom)) throw EPictureError("Picture: the jpg data cannot be decoded");
  std::vector<unsigned char> Row(size_t(R.Info.output_width) * 3);
  TGdImage Im = NewTrueColor(int(R.Info.output_width), int(R.Info.output_height));
  if (!JpegRows(R, Row.data(), Im.get()))
    throw EPictureError("Picture: the jpg data cannot be decoded");
  return Im;
}

// --- WebP, by the decoder's own scaling ---

TGdImage WebPReduced(std::string_view Bytes, uint32_t W, uint32_t H, uint32_t K,
                     TPixelLease& Lease) {
  WebPDecoderConfig Config;
  if (!WebPInitDecoderConfig(&Config)) return nullptr;
  const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
  if (WebPGetFeatures(Data, Bytes.size(), &Config.input) != VP8_STATUS_OK)
    throw EPictureError("Picture: the webp data cannot be decoded");
  const uint32_t OutW = std::max<uint32_t>(1, W / K), OutH = std::max<uint32_t>(1, H / K);
  // Its rows and ours.
  Lease = LeasePixels(uint64_t(OutW) * OutH * 2);
  Config.options.use_scaling = 1;
  Config.options.scaled_width = int(OutW);
  Config.options.scaled_height = int(OutH);
  Config.output.colorspace = MODE_RGBA;
  const VP8StatusCode Status = WebPDecode(Data, Bytes.size(), &Config);
  struct TFree {
    WebPDecBuffer* B;
    ~TFree() { WebPFreeDecBuffer(B); }
  } Free{&Config.output};
  if (Status == VP8_STATUS_OUT_OF_MEMORY) NoMemory(W, H);
  if (Status != VP8_STATUS_OK) throw EPictureError("Picture: the webp data cannot be decoded");
  const WebPRGBABuffer& Buf = Config.output.u.RGBA;
  TGdImage Im = NewTrueColor(int(OutW), int(OutH));
  gdImageAlphaBlending(Im.get(), 0);
  for (uint32_t Y = 0; Y < OutH; ++Y) {
    const uint8_t* P = Buf.rgba + size_t(Y) * size_t(Buf.stride);
    for (uint32_t X = 0; X < OutW; ++X, P += 4)
      Im->tpixels[Y][X] = gdTrueColorAlpha(P[0], P[1], P[2], 127 - (P[3] >> 1));
  }
  return Im;
}

} // namespace

TGdImage DecodeReduced(std::string_view Bytes, TPictureFormat Format, uint32_t W, uint32_t H,
                       uint32_t OutW, uint32_t OutH, TReduce Mode, TPixelLease& Lease) {
  OutW = std::clamp<uint32_t>(OutW, 1, W);
  OutH = std::clamp<uint32_t>(OutH, 1, H);
  if (OutW == W && OutH == H) return nullptr;
  // The block edge that leaves both sides at least the target's.
  const uint32_t K = std::max<uint32_t>(1, std::min(W / OutW, H / OutH));
  switch (Format) {
  case pfPng:
    return PngReduced(Bytes, W, H, K, Mode, OutW, OutH, Lease);
  case pfJpeg:
    return JpegReduced(Bytes, W, H, K, Lease);
  case pfWebP:
    return K < 2 ? nullptr : WebPReduced(Bytes, W, H, K, Lease);
  default:
    return nullptr;
  }
}

} // namespace kx
