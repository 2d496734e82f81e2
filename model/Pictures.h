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

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

KX_DECLARE_EXCEPTION(EPictureError, Exception);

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

// Decodes the picture and encodes it as PNG. Raises EPictureError for an
// unknown format, a header over the pixel cap or undecodable data.
std::string ConvertPictureToPng(std::string_view Bytes);
// A PNG that fits in Size x Size with the proportions kept (a smaller picture
// keeps its size; sides at least 1), laid over opaque white. Raises as above.
std::string MakeThumbnailPng(std::string_view Bytes, int32_t Size);

// The format a file name's extension names ("png", "jpg", "jpeg", "gif",
// "bmp", "tif", "tiff", "webp", any letter case); pfUnknown for others.
TPictureFormat PictureFormatOfFileName(std::string_view FileName);
// The size of the decoded picture; raises as ConvertPictureToPng.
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
