/*
 * Pins down how the application, cache and image folders are formed, how template and stored file
 * names are cleaned and cut, and how text files are read. The fixture fixes the application folder
 * at /opt/srv so that expected paths can be written out in full. That folder and the cache folder
 * are settings of the whole process, so a test that changes one has to put it back before the next
 * test runs. Length limits are checked in bytes, because a Cyrillic letter takes two bytes in
 * UTF-8.
 */
#include "ScratchDir.h"

#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kx {
namespace {

// Sets the application folder without a trailing slash, which GetAppDir adds. Clearing it
// afterwards brings back the default, the executable's own folder, which the AppDir test relies
// on.
class AppPaths : public ::testing::Test {
protected:
  void SetUp() override { SetAppDir("/opt/srv"); }
  void TearDown() override { SetAppDir(""); }
};

TEST_F(AppPaths, FoldersUnderTheAppDir) {
  EXPECT_EQ(GetAppDir(), "/opt/srv/");
  EXPECT_EQ(GetHtmlPath(), "/opt/srv/html/");
  // The database name is lower-cased, Cyrillic included, and joined to the number without a
  // separator. The last argument picks the form: false gives a path on disk, true the URL under
  // /cache/.
  EXPECT_EQ(GetMetaCachePath("Sales", "012345", false), "/opt/srv/cache/sales012345/");
  EXPECT_EQ(GetMetaCachePath("Sales", "012345", true), "/cache/sales012345/");
  EXPECT_EQ(GetMetaCachePath("СКЛАД", "000001", true), "/cache/склад000001/");
  EXPECT_EQ(GetCachePath("Sales", "012345", "B", true), "/cache/sales012345/B/");
  EXPECT_EQ(GetImagesCachePath("Sales", "012345", false), "/opt/srv/cache/sales012345/img/");
  EXPECT_EQ(GetEmbeddedImagesPath("Sales", "012345", true), "/cache/sales012345/eimg/");
}

// A cache folder placed elsewhere (an installed server's, under /var) holds
// every cache path; the URLs stay "/cache/...".
TEST_F(AppPaths, CacheFolderPlacedElsewhere) {
  SetCacheDir("/var/cache/kexora");
  EXPECT_EQ(GetCacheDir(), "/var/cache/kexora/");
  EXPECT_EQ(GetMetaCachePath("Sales", "012345", false), "/var/cache/kexora/sales012345/");
  EXPECT_EQ(GetCachePath("Sales", "012345", "B", false), "/var/cache/kexora/sales012345/B/");
  EXPECT_EQ(GetEmbeddedImagesPath("Sales", "012345", false), "/var/cache/kexora/sales012345/eimg/");
  EXPECT_EQ(GetCachePath("Sales", "012345", "B", true), "/cache/sales012345/B/");
  // The fixture's TearDown resets only the application folder, so the cache folder is reset here.
  // An empty value makes it follow the application folder again.
  SetCacheDir("");
  EXPECT_EQ(GetCacheDir(), "/opt/srv/cache/");
  EXPECT_EQ(GetMetaCachePath("Sales", "012345", false), "/opt/srv/cache/sales012345/");
}

// A leading slash or a drive letter makes a path absolute. In "ab:c" the colon follows two
// characters, so it is no drive and the path stays relative; an empty path gives the application
// folder itself.
TEST_F(AppPaths, GetAbsolutePath) {
  struct Case {
    const char* In;
    const char* Out;
  } Cases[] = {
      {"/etc/ssl/key.pem", "/etc/ssl/key.pem"},
      {"C:\\keys\\key.pem", "C:\\keys\\key.pem"},
      {"certs/key.pem", "/opt/srv/certs/key.pem"},
      {"", "/opt/srv/"},
      {"ab:c", "/opt/srv/ab:c"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(GetAbsolutePath(C.In), C.Out) << C.In;
}

TEST(AppDir, DefaultIsTheExecutablesDirectory) {
  SetAppDir("");
  std::string Dir = GetAppDir();
  ASSERT_FALSE(Dir.empty());
  EXPECT_EQ(Dir.back(), '/');
  EXPECT_EQ(Dir.front(), '/');
  char Exe[4096] = {};
  // readlink writes no terminator. The buffer is zeroed and one byte is held back, so Exe ends in
  // a NUL even when the path fills it.
  ASSERT_GT(::readlink("/proc/self/exe", Exe, sizeof(Exe) - 1), 0);
  EXPECT_EQ(std::string(Exe).rfind(Dir, 0), 0u);
}

// Every print path reads a template name through this one check.
TEST(TemplateRelativePath, StaysInsideTheTemplatesFolder) {
  // A refusal is an empty result, not an exception. Segments are resolved before the decision:
  // "a/../../x.html" goes one folder down and two up, so it ends above the templates folder and is
  // refused, while "./sub/./x/../inv.docx" stays inside.
  struct TCase {
    const char* Name;
    // A string_view with an explicit length, so that the Nul row keeps its embedded zero byte and
    // the text after it.
    std::string_view Template;
    const char* Rel; // "" when refused
  } Cases[] = {
      {"Plain", "inv.docx", "inv.docx"},
      {"InAFolder", "sub/inv.docx", "sub/inv.docx"},
      {"Backslashes", "sub\\deep\\inv.docx", "sub/deep/inv.docx"},
      {"LeadingSlashIsTheFolder", "/sub/inv.docx", "sub/inv.docx"},
      {"DotSegments", "./sub/./x/../inv.docx", "sub/inv.docx"},
      {"ParentAbove", "../html/logout.html", ""},
      {"ParentAboveByBackslash", "\\..\\x.html", ""},
      {"ParentAfterAFolder", "a/../../x.html", ""},
      {"FolderOnly", "sub/", ""},
      {"FolderItself", "sub/..", ""},
      {"Empty", "", ""},
      {"RootOnly", "/", ""},
      {"Nul", std::string_view("a\0b.html", 8), ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(TemplateRelativePath(C.Template), C.Rel);
  }
}

// Only the last path component survives, after a slash or a backslash, and a NUL byte is dropped.
// A name with nothing left, such as ".." or "dir/", still gives the bare prefix "15_7_".
TEST(StorageFileName, NamesAndSanitising) {
  struct Case {
    std::string In, Out;
  } Cases[] = {
      {"photo.jpg", "15_7_photo.jpg"},
      {"README", "15_7_README"},
      {"archive.tar.gz", "15_7_archive.tar.gz"},
      {"../../etc/passwd", "15_7_passwd"},
      {"C:\\Users\\me\\doc.pdf", "15_7_doc.pdf"},
      {"..", "15_7_"},
      {".", "15_7_"},
      {std::string("a\0b.txt", 7), "15_7_ab.txt"},
      {"dir/", "15_7_"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MakeStorageFileName(15, 7, C.In), C.Out) << C.In;
}

// The prefix counts towards the limit: 5 bytes of "15_7_", 246 letters and 4 bytes of ".jpg" make
// 255.
TEST(StorageFileName, CutTo255BytesOnACharacterBoundary) {
  std::string Long = std::string(300, 'a') + ".jpg";
  std::string R = MakeStorageFileName(15, 7, Long);
  EXPECT_EQ(R.size(), 255u);
  EXPECT_EQ(R.substr(R.size() - 4), ".jpg");

  std::string Cyr;
  for (int I = 0; I < 200; ++I)
    Cyr += "ж"; // 2 bytes each
  // The prefix and the extension take 8 bytes and leave 247. That holds 123 two-byte letters, 246
  // bytes, so the name ends at 254 rather than splitting a letter.
  R = MakeStorageFileName(1, 2, Cyr + ".png");
  EXPECT_LE(R.size(), 255u);
  EXPECT_GE(R.size(), 254u);
  EXPECT_TRUE(IsValidUtf8(R));
  EXPECT_EQ(R.substr(R.size() - 4), ".png");

  R = MakeStorageFileName(1, 2, "x." + std::string(300, 'e')); // an absurd extension
  EXPECT_EQ(R.size(), 255u);
}

// Here no prefix is added. With ".docx" 250 bytes remain: 125 Cyrillic letters fill them exactly,
// but after a leading "a" only 124 fit, which gives 254 bytes in all.
TEST(DiskFileName, LongNamesAreCutKeepingTheirExtension) {
  std::string Cyr126;
  for (int I = 0; I < 126; ++I)
    Cyr126 += "ж"; // 2 bytes each: 257 bytes with ".docx"
  const std::string Cyr125 = Cyr126.substr(0, 250);
  const struct {
    const char* Name;
    std::string In, Out;
  } Rows[] = {
      {"short", "offer.docx", "offer.docx"},
      {"255 bytes stay", std::string(250, 'a') + ".docx", std::string(250, 'a') + ".docx"},
      {"126 Cyrillic letters", Cyr126 + ".docx", Cyr125 + ".docx"},
      {"cut inside no character", "a" + Cyr126 + ".docx", "a" + Cyr126.substr(0, 248) + ".docx"},
      {"no extension", std::string(300, 'b'), std::string(255, 'b')},
      {"an absurd extension is cut", "x." + std::string(300, 'e'), "x." + std::string(253, 'e')},
  };
  for (const auto& R : Rows) {
    const std::string Got = DiskFileName(R.In);
    EXPECT_EQ(Got, R.Out) << R.Name;
    EXPECT_LE(Got.size(), 255u) << R.Name;
    EXPECT_TRUE(IsValidUtf8(Got)) << R.Name;
  }
}

// CRLF and a lone CR become LF, a byte order mark is dropped and a missing last line end is added,
// yet an empty file stays empty. A missing file and a folder raise different exceptions.
TEST(LoadTextFile, LineEndsAndBom) {
  test::TScratchDir Tmp("loadtext");
  struct Case {
    std::string Data, Text;
  } Cases[] = {
      {"", ""},
      {"a", "a\n"},
      {"a\r\nb\rc\n", "a\nb\nc\n"},
      {"\xEF\xBB\xBF"
       "x\r\n",
       "x\n"},
      {"\n\n", "\n\n"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(LoadTextFile(Tmp.Write("t.txt", C.Data)), C.Text);
  EXPECT_THROW(LoadTextFile(Tmp.File("missing.html")), EFOpenError);
  EXPECT_THROW(LoadTextFile(Tmp.Dir()), EInOutError);
}

} // namespace
} // namespace kx
