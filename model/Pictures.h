// The picture routines of the designs and of image fields: recognising a
// picture's format from its first bytes or a file's extension, reading its
// declared size from the header, decoding it (refusing pictures that declare
// more pixels than the configured cap, before any decoding), converting
// between formats, scaling, thumbnails, and drawing shape controls into
// transparent PNG files. Every file that other
// requests may read is written under a temporary name and renamed, so no
// request ever serves a half-written picture.
#pragma once

#include "base/Exceptions.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

KX_DECLARE_EXCEPTION(EPictureError, Exception);
// The header declares more pixels than MaxPicturePixels (the message says
// so in the user's words: rspictureoverlimit).
KX_DECLARE_EXCEPTION(EPictureTooLarge, EPictureError);
// The decoder could not allocate its raster (rspicturenomemory).
KX_DECLARE_EXCEPTION(EPictureNoMemory, EPictureError);
// The budget of pixels decoded at once stayed taken by other decodes for
// all of PictureBudgetWait (rspicturesbusy).
KX_DECLARE_EXCEPTION(EPictureBusy, EPictureError);

enum TPictureFormat : uint8_t { pfUnknown, pfPng, pfJpeg, pfGif, pfBmp, pfTiff, pfWebP };

TPictureFormat DetectPictureFormat(std::string_view Bytes);
// The usual file extension without a dot ("png", "jpg", "gif", "bmp",
// "tif", "webp"); empty for pfUnknown.
std::string PictureFormatExt(TPictureFormat Format);
// The width and height the header declares; false when the format is
// unknown or the header is cut short or malformed.
bool ReadPictureSize(std::string_view Bytes, uint32_t& Width, uint32_t& Height);

// The largest picture (width x height) that is decoded; larger ones are refused.
uint64_t MaxPicturePixels();
void SetMaxPicturePixels(uint64_t Value); // start-up setting
constexpr uint64_t DefaultMaxPicturePixels = 40'000'000;
// The pixels all the server's decodes may hold at once ([Server]
// PicturePixelBudget, in millions): a decode waits while the others hold
// too much of it, and gives up after PictureBudgetWait. Rasters cost 4 bytes
// a pixel, and gd's full decode of a PNG as much again while it reads.
uint64_t PicturePixelBudget();
void SetPicturePixelBudget(uint64_t Pixels); // start-up setting
constexpr uint64_t DefaultPicturePixelBudget = 80'000'000;
constexpr std::chrono::milliseconds PictureBudgetWait{3000};

// Decodes the picture and encodes it as PNG. Raises EPictureError for an
// unknown format, a header over the pixel cap (EPictureTooLarge) or
// undecodable data, and EPictureNoMemory and EPictureBusy as above; so do
// all that decode below.
std::string ConvertPictureToPng(std::string_view Bytes);
// A PNG that fits in Size x Size with the proportions kept (a smaller picture
// keeps its size; sides at least 1), laid over opaque white. Raises as above.
// A large PNG, JPEG or WebP is decoded at a reduced size where the decoder
// can (here and in ScalePicture), never in full.
std::string MakeThumbnailPng(std::string_view Bytes, int32_t Size);
// Raises as ConvertPictureToPng when the picture does not decode, decoding
// it as small as the decoder can.
void CheckPictureDecodes(std::string_view Bytes);

// The format a file name's extension names ("png", "jpg", "jpeg", "gif",
// "bmp", "tif", "tiff", "webp", any letter case); pfUnknown for others.
TPictureFormat PictureFormatOfFileName(std::string_view FileName);
// The size of the decoded picture; raises as ConvertPictureToPng (decodes
// as CheckPictureDecodes where the size is the header's).
void DecodedPictureSize(std::string_view Bytes, uint32_t& Width, uint32_t& Height);
// Decodes the picture and encodes it in Format. Raises EPictureError as
// ConvertPictureToPng, and for pfUnknown.
std::string ConvertPicture(std::string_view Bytes, TPictureFormat Format);
// The picture stretched without smoothing to fit in Size x Size, encoded
// in Format: with r = width / height, a picture larger than the square gets
// height Size and width Size * r when r < 1, else width Size and height
// Size / r (halves rounded to even, sides at least 1); one that fits keeps
// its size. Raises as ConvertPicture.
std::string ScalePicture(std::string_view Bytes, int32_t Size, TPictureFormat Format);
// A 2 x 2 fully transparent picture in Format (a GIF marks its one colour
// transparent, a JPEG has no transparency and is white).
std::string EmptyPicture(TPictureFormat Format);

// Writes Bytes to FileName through a temporary file in the same folder and a
// rename; raises EInOutError with the file name when that fails.
void WriteFileReplacing(const std::string& FileName, std::string_view Bytes);
// Copies the file Source to FileName the same way (EInOutError naming both
// files when that fails; the temporary file is removed).
void CopyFileReplacing(const std::string& Source, const std::string& FileName);
// The whole content of a file; EFOpenError when it cannot be opened,
// EInOutError when reading fails.
std::string ReadFileBytes(const std::string& FileName);

} // namespace kx
