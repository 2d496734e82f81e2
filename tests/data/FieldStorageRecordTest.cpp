// Pictures and files stored into real records through a record set of the
// vault design (an image and a file field of each storage type, a folder
// copy without a folder and one whose folder cannot be made) and read back
// through the record set after the post.
#include "data/StoreSession.h"

#include "SamplePictures.h"
#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/Pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

std::string WriteFile(const std::string& Name, const std::string& Bytes) {
  std::string Path = GetAppDir() + "in/" + Name;
  fs::create_directories(fs::path(Path).parent_path());
  std::ofstream(Path, std::ios::binary) << Bytes;
  return Path;
}

class VaultRecord : public ::testing::Test {
protected:
  VaultRecord() : RS(Vault.Session().AddRecordSet(Vault.Design(1))) {
    RS.OpenRecords();
    RS.Append();
  }

  TkxField& Field(int32_t Id) { return *RS.OwnForm()->FindById(Id); }
  Variant Column(const std::string& Name) { return RS.Data().FieldByName(Name).Value(); }
  std::string Text(const std::string& Name) { return RS.Data().FieldByName(Name).AsString(); }
  void Load(int32_t Id, const std::string& Path) { RS.SetFieldValue(Field(Id), Variant(Path)); }
  std::string Stored(int32_t Id) {
    std::ostringstream Out;
    RS.SaveFieldToStream(Field(Id), Out);
    return Out.str();
  }

  TStoreSession Vault{-1, "vault"};
  TSsRecordSet& RS;
};

struct StoreCase {
  const char* Name;
  int32_t FieldId;
  bool Image;
  const char* Dest;   // C + "dest" after the load, with {id} the record id; null: Null
  const char* Desc;   // files: C + "d"
  uint32_t ThumbSide; // images: the thumbnail's longer side, 0 for none
};

class StorageTypes : public VaultRecord, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StorageTypes, StoreAndReadBackAfterThePost) {
  const StoreCase& C = GetParam();
  const std::string Bytes = C.Image ? SolidPicture(400, 200) : std::string("%PDF-1.4 not much\n");
  const std::string Path = WriteFile(C.Image ? "sunset.png" : "report-2024.pdf", Bytes);
  const std::string Col = "f" + std::to_string(C.FieldId);
  const std::string Id = std::to_string(RS.GetRecId());
  auto Expand = [&](std::string S) {
    size_t P = S.find("{id}");
    if (P != std::string::npos) S.replace(P, 4, Id);
    return S;
  };

  Load(C.FieldId, Path);
  EXPECT_EQ(Column(Col + "c").AsInteger(), 1);
  EXPECT_EQ(Text(Col + "src"), Path);
  if (C.Dest)
    EXPECT_EQ(Text(Col + "dest"), Expand(C.Dest));
  else
    EXPECT_TRUE(Column(Col + "dest").IsNull());
  // Only type 0 keeps the bytes in the table.
  EXPECT_EQ(Column(Col).IsNull(), C.Dest != nullptr || !std::string(C.Name).ends_with("Table"));
  if (C.Image) {
    Variant Thumb = Column(Col + "thumb");
    if (C.ThumbSide == 0) {
      EXPECT_TRUE(Thumb.IsNull());
    } else {
      uint32_t W = 0, H = 0;
      ASSERT_TRUE(ReadPictureSize(Thumb.AsString(), W, H));
      EXPECT_EQ(W, C.ThumbSide);
      EXPECT_EQ(H, C.ThumbSide / 2);
    }
  } else {
    EXPECT_EQ(Text(Col + "d"), Expand(C.Desc));
  }
  if (C.Dest) {
    const std::string Folder = C.Image ? "store/pictures/" : "store/files/";
    EXPECT_EQ(ReadFileText(GetAppDir() + Folder + Expand(C.Dest)), Bytes);
  }

  RS.Post();
  EXPECT_EQ(Stored(C.FieldId), Bytes);
  const std::string Out = GetAppDir() + "out.bin";
  RS.SaveFieldToFile(Field(C.FieldId), Out);
  EXPECT_EQ(ReadFileText(Out), Bytes);

  // A second load raises the counter again; the same name replaces the copy.
  RS.Edit();
  Load(C.FieldId, Path);
  EXPECT_EQ(Column(Col + "c").AsInteger(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Vault, StorageTypes,
    ::testing::Values(StoreCase{"ImageInTable", 101, true, nullptr, "", 100},
                      StoreCase{"ImageCopied", 102, true, "{id}_102_sunset.png", "", 50},
                      StoreCase{"ImageLinked", 103, true, nullptr, "", 0},
                      // The description is cut to the field's size of 10.
                      StoreCase{"FileInTable", 105, false, nullptr, "report-202", 0},
                      StoreCase{"FileCopied", 106, false, "{id}_106_report-2024.pdf",
                                "{id}_106_report-2024.pdf", 0},
                      // A FieldSize of 0 leaves no room for a description.
                      StoreCase{"FileLinked", 107, false, nullptr, "", 0}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST_F(VaultRecord, MissingFolderIsCreated) {
  EXPECT_FALSE(fs::exists(GetAppDir() + "store/files"));
  Load(106, WriteFile("a.txt", "abc"));
  EXPECT_EQ(ReadFileText(GetAppDir() + "store/files/" + Text("f106dest")), "abc");
}

// A failed store raises its text, naming what failed, and leaves the
// record's columns as they were.
TEST_F(VaultRecord, FailedStoresRaiseAndChangeNothing) {
  const std::string Path = WriteFile("a.txt", "abc");
  std::ofstream(GetAppDir() + "in-the-way") << "a file, not a folder";
  struct {
    int32_t Id;
    const char* Names;
  } Cases[] = {{104, "NoFolder"}, {108, "in-the-way"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Names);
    const std::string Col = "f" + std::to_string(C.Id);
    try {
      Load(C.Id, Path);
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find(C.Names), std::string::npos) << E.what();
    }
    for (const char* Suffix : {"", "c", "src", "dest"})
      EXPECT_TRUE(Column(Col + Suffix).IsNull()) << Suffix;
  }
  // A source that cannot be read fails too.
  EXPECT_THROW(Load(101, GetAppDir() + "in/none.png"), Exception);
  EXPECT_TRUE(Column("f101c").IsNull());
}

// A picture that cannot be shown leaves no thumbnail of the one before.
TEST_F(VaultRecord, UndecodableAndOverCapPicturesHaveNoThumbnail) {
  Load(101, WriteFile("ok.png", SolidPicture(80, 60)));
  uint32_t W = 0, H = 0;
  ASSERT_TRUE(ReadPictureSize(Text("f101thumb"), W, H));
  EXPECT_EQ(W, 80u); // smaller than the square: kept
  EXPECT_EQ(H, 60u);

  Load(101, WriteFile("broken.png", "\x89PNG but no picture"));
  EXPECT_TRUE(Column("f101thumb").IsNull());
  EXPECT_EQ(Stored(101), "\x89PNG but no picture"); // the bytes are kept all the same

  Load(101, WriteFile("ok.png", SolidPicture(80, 60)));
  const uint64_t Cap = MaxPicturePixels();
  SetMaxPicturePixels(80 * 60 - 1);
  Load(101, WriteFile("big.png", SolidPicture(80, 60)));
  SetMaxPicturePixels(Cap);
  EXPECT_TRUE(Column("f101thumb").IsNull());
}

TEST_F(VaultRecord, NullClearsAndAnEmptyBlobIsNothingStored) {
  Load(105, WriteFile("empty.txt", ""));
  EXPECT_EQ(Stored(105), "");
  Load(105, WriteFile("a.txt", "abc"));
  RS.SetFieldValue(Field(105), Variant::Null());
  EXPECT_TRUE(Column("f105").IsNull());
  EXPECT_TRUE(Column("f105d").IsNull());
  EXPECT_EQ(Column("f105c").AsInteger(), 3);
  EXPECT_EQ(Stored(105), "");
}

// Browsers on Windows send the whole path: the name is what follows the
// last separator of either kind.
TEST_F(VaultRecord, WindowsPathsAndLongNames) {
  const std::string Windows = WriteFile("C:\\Users\\me\\scan.pdf", "x");
  Load(106, Windows);
  EXPECT_EQ(Text("f106dest"), std::to_string(RS.GetRecId()) + "_106_scan.pdf");

  const std::string Long = WriteFile(std::string(200, 'n') + ".pdf", "x");
  Load(106, Long);
  const std::string Dest = Text("f106dest");
  EXPECT_EQ(Dest.size(), 150u);
  EXPECT_TRUE(Dest.ends_with("nnn.pdf"));
  EXPECT_EQ(ReadFileText(GetAppDir() + "store/files/" + Dest), "x");
}

} // namespace
} // namespace kx::test
