// Pictures the tests of several folders store, scale and decode: one colour
// of a given size, encoded by libgd in the format asked for.
#pragma once

#include "model/Pictures.h"

#include <gd.h>

#include <string>

namespace kx::test {

// A W x H PNG, JPEG or GIF of one colour; Interlaced: an Adam7 PNG, a
// progressive JPEG.
inline std::string SolidPicture(int W, int H, TPictureFormat Format = pfPng,
                                bool Interlaced = false) {
  gdImagePtr Im = gdImageCreateTrueColor(W, H);
  gdImageFilledRectangle(Im, 0, 0, W - 1, H - 1, gdTrueColor(10, 200, 30));
  gdImageInterlace(Im, Interlaced ? 1 : 0);
  int Size = 0;
  void* P = Format == pfJpeg  ? gdImageJpegPtr(Im, &Size, 90)
            : Format == pfGif ? gdImageGifPtr(Im, &Size)
                              : gdImagePngPtr(Im, &Size);
  std::string S(static_cast<char*>(P), size_t(Size));
  gdFree(P);
  gdImageDestroy(Im);
  return S;
}

} // namespace kx::test
