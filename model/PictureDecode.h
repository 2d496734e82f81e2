// The inside of the picture routines (Pictures.cpp): the gd image holder,
// the server-wide budget of pixels decoded at once, and the decoders that
// read a large PNG, JPEG or WebP picture at a reduced size, so that a
// thumbnail or a page's picture never needs the whole raster in memory.
// gd decodes only at full size: a 40-megapixel picture costs 160 MB of
// raster there, and its PNG reader as much again while it reads.
#pragma once

#include "model/Pictures.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include <gd.h>

namespace kx {

struct TGdImageDeleter {
  void operator()(gdImagePtr Im) const { gdImageDestroy(Im); }
};
using TGdImage = std::unique_ptr<gdImage, TGdImageDeleter>;

// Pixels of the budget held while a decoded raster lives; given back when
// the lease goes. An empty lease holds nothing.
class TPixelLease {
public:
  TPixelLease() = default;
  TPixelLease(TPixelLease&& Other) noexcept : FPixels(Other.FPixels) { Other.FPixels = 0; }
  TPixelLease& operator=(TPixelLease&& Other) noexcept;
  TPixelLease(const TPixelLease&) = delete;
  TPixelLease& operator=(const TPixelLease&) = delete;
  ~TPixelLease() { Release(); }
  void Release() noexcept;

private:
  friend TPixelLease LeasePixels(uint64_t Pixels);
  explicit TPixelLease(uint64_t Pixels) : FPixels(Pixels) {}
  uint64_t FPixels = 0;
};

// Takes Pixels of the budget (the whole budget at most, so that a picture
// larger than it still decodes, alone), waiting up to PictureBudgetWait for
// other decodes to give theirs back; EPictureBusy when they did not.
TPixelLease LeasePixels(uint64_t Pixels);

// How a reduced decode makes its pixels: each the mean of its block (for
// smoothed thumbnails), or the pixels a stretch without smoothing picks
// (gdImageCopyResized's, for pictures stretched so).
enum class TReduce : uint8_t { Average, Sample };

// The picture of W x H pixels (as its header declares) decoded at a smaller
// size, no smaller than the OutW x OutH the caller makes of it, where the
// format's decoder can read it so (PNG without interlacing row by row,
// baseline JPEG and WebP by their own scaling); empty when it cannot, or
// when the target is the full size: the caller then decodes in full. A PNG
// read with Sample is OutW x OutH exactly, the pixels a stretch of the
// whole would give. Lease holds the pixels the result and the decoding
// took. Raises EPictureError for undecodable data, EPictureNoMemory when
// an allocation fails, EPictureBusy as LeasePixels.
TGdImage DecodeReduced(std::string_view Bytes, TPictureFormat Format, uint32_t W, uint32_t H,
                       uint32_t OutW, uint32_t OutH, TReduce Mode, TPixelLease& Lease);

// A new true-colour image; EPictureNoMemory when gd cannot allocate it.
TGdImage NewTrueColor(int W, int H);

} // namespace kx
