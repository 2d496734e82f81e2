#include "model/FieldStorage.h"

#include "base/AppPaths.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "db/DataSet.h"
#include "model/KxShapes.h"
#include "model/Pictures.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kx {

namespace {

// "f" + Id + Suffix. (Appended: GCC 12 at -O3 warns falsely (-Wrestrict)
// about a literal added to a temporary string.)
std::string ColumnName(int32_t Id, const char* Suffix = "") {
  std::string R = "f";
  R += std::to_string(Id);
  R += Suffix;
  return R;
}

// What the two field classes share of their storage.
struct TStore {
  int32_t Id;
  int32_t Type;
  const std::string& Folder; // as designed: "/" separators, maybe relative
  const std::string& FieldName;

  std::string Column(const char* Suffix = "") const { return ColumnName(Id, Suffix); }
  // The storage folder on disk; empty when none is set.
  std::string AbsFolder() const { return Folder.empty() ? std::string() : GetAbsolutePath(Folder); }
};

TStore StoreOf(const TkxDBImage& F) {
  return {F.Id, F.StorageType, F.StorageFolder, F.FieldName};
}
TStore StoreOf(const TkxFile& F) {
  return {F.Id, F.StorageType, F.StorageFolder, F.FieldName};
}

std::string ColumnText(TDataSet& DataSet, const std::string& Column) {
  return DataSet.FieldByName(Column).AsString();
}

void SetColumn(TDataSet& DataSet, const std::string& Column, const Variant& Value) {
  DataSet.FieldByName(Column).SetValue(Value);
}

void RaiseCounter(TDataSet& DataSet, const TStore& S) {
  TField& C = DataSet.FieldByName(S.Column("c"));
  C.SetValue(Variant(C.AsInteger() + 1));
}

// The name without its directory; the browsers of Windows users send
// "C:\dir\name.ext".
std::string WithoutDirectory(const std::string& FileName) {
  size_t Slash = FileName.find_last_of("/\\");
  return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

// The file a type 1 or 2 field points to; empty for type 0, for other types
// and when nothing is named. A stored name with a directory in it was not
// made by the storage routines and is not followed out of the folder.
std::string StoredFilePath(const TStore& S, TDataSet& DataSet) {
  if (S.Type == stoFolderCopy) {
    std::string Folder = S.AbsFolder();
    std::string Dest = ColumnText(DataSet, S.Column("dest"));
    if (Folder.empty() || Dest.empty() || Dest.find_first_of("/\\") != std::string::npos ||
        Dest == "." || Dest == "..")
      return "";
    return Folder + Dest;
  }
  if (S.Type == stoLink) return ColumnText(DataSet, S.Column("src"));
  return "";
}

bool IsNonEmptyFile(const std::string& Path) {
  std::error_code Ec;
  return !Path.empty() && std::filesystem::is_regular_file(Path, Ec) &&
         std::filesystem::file_size(Path, Ec) > 0 && !Ec;
}

// Where the stored bytes are: in Bytes (type 0) or in the file Path. False
// when nothing is stored or it is empty.
bool FindStored(const TStore& S, TDataSet& DataSet, std::string& Bytes, std::string& Path) {
  Bytes.clear();
  Path.clear();
  if (S.Type == stoDatabase) {
    const Variant& V = DataSet.FieldByName(S.Column()).Value();
    if (!V.IsString() || V.GetString().empty()) return false;
    Bytes = V.GetString();
    return true;
  }
  Path = StoredFilePath(S, DataSet);
  if (IsNonEmptyFile(Path)) return true;
  Path.clear();
  return false;
}

std::unique_ptr<std::istream> OpenStored(const TStore& S, TDataSet& DataSet) {
  std::string Bytes, Path;
  if (!FindStored(S, DataSet, Bytes, Path)) return nullptr;
  if (Path.empty()) return std::make_unique<std::istringstream>(std::move(Bytes));
  auto In = std::make_unique<std::ifstream>(Path, std::ios::binary);
  if (!*In) return nullptr;
  return In;
}

// The stored picture's bytes; false when there is none.
bool StoredBytes(const TStore& S, TDataSet& DataSet, std::string& Bytes) {
  std::string Path;
  if (!FindStored(S, DataSet, Bytes, Path)) return false;
  if (!Path.empty()) Bytes = ReadFileBytes(Path);
  return !Bytes.empty();
}

bool SaveStoredToFile(const TStore& S, TDataSet& DataSet, const std::string& Target) {
  std::string Bytes, Path;
  if (!FindStored(S, DataSet, Bytes, Path)) {
    WriteFileReplacing(Target, "");
    return false;
  }
  if (Path.empty())
    WriteFileReplacing(Target, Bytes);
  else
    CopyFileReplacing(Path, Target);
  return true;
}

bool SaveStoredToStream(const TStore& S, TDataSet& DataSet, std::ostream& Target) {
  std::unique_ptr<std::istream> In = OpenStored(S, DataSet);
  if (!In) return false;
  // Inserting an empty stream marks the target failed: an empty stored file
  // writes nothing and is no failure.
  if (In->peek() != std::istream::traits_type::eof()) Target << In->rdbuf();
  if (!Target) throw EStreamError("Field " + S.FieldName + ": the stream cannot be written");
  return true;
}

// Steps 1 and 2 of a load, shared by both classes: the bytes of type 0 or
// the copy of type 1. Returns the error text of a failed copy; Stored is the
// storage name of a copy.
std::string StoreContent(const TStore& S, const std::string& FileName, TDataSet& DataSet,
                         std::string* Bytes, std::string& Stored) {
  if (S.Type == stoDatabase) {
    std::string Content = ReadFileBytes(FileName);
    SetColumn(DataSet, S.Column(), Variant(Content));
    SetColumn(DataSet, S.Column("dest"), Variant::Null());
    if (Bytes) *Bytes = std::move(Content);
    return "";
  }
  if (S.Type != stoFolderCopy) return "";
  std::string Name = StorageName(DataSet.Fields(0).AsInteger(), S.Id, FileName);
  std::string Error = CopyToStorageFolder(FileName, S.AbsFolder(), Name);
  if (!Error.empty()) return Error;
  SetColumn(DataSet, S.Column("dest"), Variant(Name));
  Stored = Name;
  return "";
}

// Steps 5 to 7: the source name, no blob for the other types, the counter.
void FinishLoad(const TStore& S, const std::string& FileName, TDataSet& DataSet) {
  SetColumn(DataSet, S.Column("src"), Variant(Utf8Copy(FileName, 0, MaxSourceNameLength)));
  if (S.Type != stoDatabase) SetColumn(DataSet, S.Column(), Variant::Null());
  RaiseCounter(DataSet, S);
}

// A folder copy without a folder would keep only the source name: the
// picture or file would be gone while the load reported success.
std::string CheckFolder(const TStore& S) {
  if (S.Type == stoFolderCopy && S.Folder.empty())
    return Format(rsnostoragefolder.Text(), {S.FieldName});
  return "";
}

// The thumbnail column's value for the picture Bytes: Null when ThumbSize
// <= 0 or the bytes are no picture that can be shown (no thumbnail rather
// than a stale one). A picture the server cannot read just now, short of
// memory or of its pixel budget, raises: the load must not store the
// picture without its thumbnail for good.
Variant ThumbnailOf(const TkxDBImage& Field, std::string_view Bytes) {
  if (Field.ThumbSize <= 0) return Variant::Null();
  try {
    return Variant(MakeThumbnailPng(Bytes, Field.ThumbSize));
  } catch (const EPictureBusy&) {
    throw;
  } catch (const EPictureNoMemory&) {
    throw;
  } catch (const EPictureError&) {
    return Variant::Null();
  }
}

// The bytes of FileName; empty when it cannot be read (no thumbnail then,
// as for an undecodable file).
std::string BytesOrNone(const std::string& FileName) {
  try {
    return ReadFileBytes(FileName);
  } catch (const Exception&) {
    return {};
  }
}

} // namespace

// --- storing ---

std::string LoadImageFromFile(const std::string& FileName, const TkxDBImage& Field,
                              TDataSet& DataSet, const std::string& SourceName) {
  try {
    TStore S = StoreOf(Field);
    if (std::string E = CheckFolder(S); !E.empty()) return E;
    // The thumbnail before any column changes: one that cannot be made just
    // now fails the load with nothing changed.
    const Variant Thumb =
        Field.ThumbSize > 0 ? ThumbnailOf(Field, BytesOrNone(FileName)) : Variant::Null();
    std::string Stored;
    if (std::string E = StoreContent(S, FileName, DataSet, nullptr, Stored); !E.empty()) return E;
    SetColumn(DataSet, ColumnName(Field.Id, "thumb"), Thumb);
    FinishLoad(S, SourceName.empty() ? FileName : SourceName, DataSet);
    return "";
  } catch (const std::exception& E) {
    return E.what();
  }
}

std::string LoadDBFileFromFile(const std::string& FileName, const TkxFile& Field, TDataSet& DataSet,
                               const std::string& SourceName) {
  try {
    TStore S = StoreOf(Field);
    if (std::string E = CheckFolder(S); !E.empty()) return E;
    std::string Stored;
    if (std::string E = StoreContent(S, FileName, DataSet, nullptr, Stored); !E.empty()) return E;
    const std::string& Source = SourceName.empty() ? FileName : SourceName;
    std::string Desc = S.Type == stoDatabase     ? WithoutDirectory(Source)
                       : S.Type == stoFolderCopy ? Stored
                                                 : FileName;
    size_t Size = Field.FieldSize > 0 ? size_t(Field.FieldSize) : 0;
    SetColumn(DataSet, S.Column("d"), Variant(Utf8Copy(Desc, 0, Size)));
    FinishLoad(S, Source, DataSet);
    return "";
  } catch (const std::exception& E) {
    return E.what();
  }
}

void MakeThumbnail(const std::string& FileName, const TkxDBImage& Field, TDataSet& DataSet) {
  const Variant Thumb =
      Field.ThumbSize > 0 ? ThumbnailOf(Field, BytesOrNone(FileName)) : Variant::Null();
  SetColumn(DataSet, ColumnName(Field.Id, "thumb"), Thumb);
}

// --- reading ---

std::unique_ptr<std::istream> GetImageStream(const TkxDBImage& Field, TDataSet& DataSet) {
  return OpenStored(StoreOf(Field), DataSet);
}

std::unique_ptr<std::istream> GetDBFileStream(const TkxFile& Field, TDataSet& DataSet) {
  return OpenStored(StoreOf(Field), DataSet);
}

bool SaveImageToFile(const std::string& Target, const TkxDBImage& Field, TDataSet& DataSet) {
  return SaveStoredToFile(StoreOf(Field), DataSet, Target);
}

bool SaveImageToStream(std::ostream& Target, const TkxDBImage& Field, TDataSet& DataSet) {
  return SaveStoredToStream(StoreOf(Field), DataSet, Target);
}

std::string SaveDBFileToFile(const std::string& Target, const TkxFile& Field, TDataSet& DataSet) {
  try {
    SaveStoredToFile(StoreOf(Field), DataSet, Target);
    return "";
  } catch (const std::exception& E) {
    return E.what();
  }
}

std::string SaveDBFileToStream(std::ostream& Target, const TkxFile& Field, TDataSet& DataSet) {
  try {
    SaveStoredToStream(StoreOf(Field), DataSet, Target);
    return "";
  } catch (const std::exception& E) {
    return E.what();
  }
}

std::string GetImageFileName(const TkxDBImage& Field, TDataSet& DataSet) {
  TStore S = StoreOf(Field);
  if (S.Type == stoDatabase || S.Type == stoLink) return ColumnText(DataSet, S.Column("src"));
  if (S.Type != stoFolderCopy || S.Folder.empty()) return "";
  return S.AbsFolder() + ColumnText(DataSet, S.Column("dest"));
}

std::string GetDBFileName(const TkxFile& Field, TDataSet& DataSet) {
  TStore S = StoreOf(Field);
  if (S.Type == stoDatabase || S.Type == stoLink) return ColumnText(DataSet, S.Column("src"));
  if (S.Type != stoFolderCopy || S.Folder.empty()) return "";
  std::string Dest = ColumnText(DataSet, S.Column("dest"));
  return Dest.empty() ? std::string() : S.AbsFolder() + Dest;
}

bool SaveImageScaledToFile(const std::string& Target, int32_t Size, const TkxDBImage& Field,
                           TDataSet& DataSet) {
  std::string Bytes;
  if (!StoredBytes(StoreOf(Field), DataSet, Bytes)) return false;
  WriteFileReplacing(Target, ScalePicture(Bytes, Size, PictureFormatOfFileName(Target)));
  return true;
}

void ConvertImageToFile(const std::string& Target, const TkxDBImage& Field, TDataSet& DataSet) {
  std::string Bytes;
  if (!StoredBytes(StoreOf(Field), DataSet, Bytes)) return;
  WriteFileReplacing(Target, ConvertPicture(Bytes, PictureFormatOfFileName(Target)));
}

bool SaveThumbnailToFile(const std::string& Target, const TkxDBImage& Field, TDataSet& DataSet) {
  if (Field.ThumbSize == 0) return false;
  const Variant& V = DataSet.FieldByName(ColumnName(Field.Id, "thumb")).Value();
  if (V.IsEmptyOrNull()) return false;
  WriteFileReplacing(Target, V.IsString() ? V.GetString() : std::string());
  return true;
}

// --- pictures and copies ---

void GetImageDimensions(const std::string& FileName, int32_t& Width, int32_t& Height) {
  Width = 0;
  Height = 0;
  try {
    uint32_t W = 0, H = 0;
    DecodedPictureSize(ReadFileBytes(FileName), W, H);
    Width = int32_t(W);
    Height = int32_t(H);
  } catch (const std::exception&) {
    // Printing shows no picture rather than failing.
  }
}

void CreateEmptyImageFile(const std::string& FileName) {
  WriteFileReplacing(FileName, EmptyPicture(PictureFormatOfFileName(FileName)));
}

std::string CopyToStorageFolder(const std::string& Source, const std::string& Folder,
                                const std::string& StorageName) {
  std::error_code Ec;
  std::filesystem::create_directories(Folder, Ec);
  if (Ec || !std::filesystem::is_directory(Folder, Ec))
    return Format(rscouldnotcreatefolder.Text(), {Folder});
  std::string Target = Folder + StorageName;
  try {
    CopyFileReplacing(Source, Target);
  } catch (const Exception&) {
    return Format(rscantcopyfiletostoragefolder.Text(), {Source, Target});
  }
  return "";
}

std::string StorageName(int64_t RecId, int32_t FieldId, const std::string& FileName) {
  std::string Name = MakeStorageFileName(RecId, FieldId, FileName);
  if (Utf8Length(Name) <= MaxStorageNameLength) return Name;
  size_t PrefixSize = std::to_string(RecId).size() + std::to_string(FieldId).size() + 2;
  size_t Dot = Name.rfind('.');
  std::string Ext = Dot == std::string::npos || Dot < PrefixSize ? "" : Name.substr(Dot);
  size_t ExtLength = Utf8Length(Ext);
  if (PrefixSize + ExtLength >= MaxStorageNameLength)
    return Utf8Copy(Name, 0, MaxStorageNameLength);
  return Utf8Copy(Name.substr(0, Name.size() - Ext.size()), 0, MaxStorageNameLength - ExtLength) +
         Ext;
}

} // namespace kx
