// Where image fields (TkxDBImage) and file fields (TkxFile) keep their bytes,
// and the picture helpers that go with them. A field's StorageType chooses
// the place for every record of its form:
//   0  the blob column C = "f" + Id of the form table; C + "src" names the
//      file it was loaded from;
//   1  a copy in the field's storage folder, named by C + "dest";
//   2  a link: the file named by C + "src", where it was when loaded.
// Every helper works on the current row of a dataset that holds the form's
// columns (C, C + "src", C + "dest", C + "thumb" for images, C + "d" for
// files, the change counter C + "c") and never posts it: the record set
// does, and the raised counter makes its update write the field's columns.
//
// Copies into a storage folder and every file written for others to read
// go through a temporary name and a rename, so a download running at the
// same time reads the old file or the new one, never half of one.
#pragma once

#include "base/Messages.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace kx {

class TDataSet;
class TkxDBImage;
class TkxFile;

KX_RESOURCESTRING(rscouldnotcreatefolder, "Could not create folder: %s");
KX_RESOURCESTRING(rscantcopyfiletostoragefolder, "Can not copy file from %s to %s.");
KX_RESOURCESTRING(rsnostoragefolder, "Field %s keeps copies in a storage folder, but none is set.");

// The longest texts the columns take, in characters: the source name, the
// storage name (longer storage names are cut before the copy is made, so
// the column always names the copy exactly).
constexpr size_t MaxSourceNameLength = 255;
constexpr size_t MaxStorageNameLength = 150;

// --- storing (the error text is returned, empty on success) ---
// Loading never raises: an error stops the load with its message, leaving
// the columns changed so far (none when the copy into the storage folder
// fails or type 1 has no folder). The thumbnail (C + "thumb") is made from
// the file when ThumbSize > 0; a picture that cannot be decoded or is over
// the pixel cap leaves it Null.
// SourceName, when given, is stored as the source name (C + "src") in place
// of FileName: an upload's own name, which may be longer than a file on
// disk can be named.
std::string LoadImageFromFile(const std::string& FileName, const TkxDBImage& Field,
                              TDataSet& DataSet, const std::string& SourceName = {});
// The description (C + "d", cut to FieldSize) is the file's name (or
// SourceName) without its directory for type 0, the storage name for type
// 1, the whole given name otherwise.
std::string LoadDBFileFromFile(const std::string& FileName, const TkxFile& Field, TDataSet& DataSet,
                               const std::string& SourceName = {});
// Writes C + "thumb": Null when ThumbSize <= 0 or the file is no picture
// that can be decoded, else the picture fitted into ThumbSize x ThumbSize
// as PNG. Raises what the dataset raises, and EPictureBusy or
// EPictureNoMemory for a picture the server cannot read just now (the load
// above then returns their message, having changed no column).
void MakeThumbnail(const std::string& FileName, const TkxDBImage& Field, TDataSet& DataSet);

// --- reading ---
// The stored bytes as a new stream; null when nothing is stored, the file
// is missing or unreadable, or it is empty (an empty blob or file counts as
// no picture or file).
std::unique_ptr<std::istream> GetImageStream(const TkxDBImage& Field, TDataSet& DataSet);
std::unique_ptr<std::istream> GetDBFileStream(const TkxFile& Field, TDataSet& DataSet);
// Writes the stored picture's bytes unchanged into the target (made anew,
// empty when there is no picture); false when there is none. Errors of the
// target propagate.
bool SaveImageToFile(const std::string& Target, const TkxDBImage& Field, TDataSet& DataSet);
bool SaveImageToStream(std::ostream& Target, const TkxDBImage& Field, TDataSet& DataSet);
// The same for files; every error becomes the returned text.
std::string SaveDBFileToFile(const std::string& Target, const TkxFile& Field, TDataSet& DataSet);
std::string SaveDBFileToStream(std::ostream& Target, const TkxFile& Field, TDataSet& DataSet);
// The name of what is stored: the C + "src" text for types 0 and 2; for
// type 1 the storage folder followed by C + "dest" (images: the folder
// alone when that is empty; files: empty then), empty without a folder.
std::string GetImageFileName(const TkxDBImage& Field, TDataSet& DataSet);
std::string GetDBFileName(const TkxFile& Field, TDataSet& DataSet);
// The stored picture fitted into Size x Size (ScalePicture) in the format
// of the target's extension; false when there is no picture. Decoder and
// target errors propagate.
bool SaveImageScaledToFile(const std::string& Target, int32_t Size, const TkxDBImage& Field,
                           TDataSet& DataSet);
// The stored picture in the format of the target's extension (pictures that
// browsers cannot show become PNG this way); nothing when there is none.
void ConvertImageToFile(const std::string& Target, const TkxDBImage& Field, TDataSet& DataSet);
// Writes C + "thumb" into the target when ThumbSize is not 0 and there is a
// thumbnail; false otherwise.
bool SaveThumbnailToFile(const std::string& Target, const TkxDBImage& Field, TDataSet& DataSet);

// --- pictures and copies, without a field ---
// The decoded picture's size; 0 and 0 when the file cannot be read or
// decoded (every error is swallowed).
void GetImageDimensions(const std::string& FileName, int32_t& Width, int32_t& Height);
// A 2 x 2 transparent picture in the format of the file's extension (the
// placeholder of a missing picture in printed documents).
void CreateEmptyImageFile(const std::string& FileName);
// Copies Source to Folder + StorageName (no separator added), creating the
// folder with its parents first; the error text, empty on success.
std::string CopyToStorageFolder(const std::string& Source, const std::string& Folder,
                                const std::string& StorageName);
// The storage name of a copy: MakeStorageFileName of the record id, the
// field id and the file's name, then cut to MaxStorageNameLength characters
// with the extension kept.
std::string StorageName(int64_t RecId, int32_t FieldId, const std::string& FileName);

} // namespace kx
