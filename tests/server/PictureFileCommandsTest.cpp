// The picture and file commands of a record page over real HTTP on a demo
// database: uploads sent as multipart bodies, clearing, downloads fetched
// back from the cache folder, the picture page, and every refusal. Nothing
// is saved: each case's record set goes with its session at logout.
#include "SessionFixture.h"

#include "SamplePictures.h"
#include "TextChecks.h"
#include "base/AppSettings.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "data/DBEngine.h"
#include "data/KxConnection.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbClient.h"
#include "db/Fields.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "model/KxComponent.h"
#include "model/KxForm.h"
#include "server/MainServer.h"

#include <gd.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kxtest {
namespace {

namespace fs = std::filesystem;

// A form body with the token and one uploaded file, as a browser sends it;
// FileName goes into the quoted header parameter as it is.
std::string UploadBody(const std::string& Token, const std::string& FileName,
                       const std::string& Content) {
  // Two parts between the boundary lines: first the token field, then the file, closed by the
  // boundary with two trailing dashes. Content goes in raw, so it must not hold a line starting
  // with --kxb. An empty FileName gives filename="", which is what a browser sends for a file
  // input left empty.
  return "--kxb\r\nContent-Disposition: form-data; name=\"fresh\"\r\n\r\n" + Token +
         "\r\n--kxb\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + FileName +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + Content + "\r\n--kxb--\r\n";
}

// The boundary here has to match the one UploadBody writes; the body puts two more dashes in front
// of it, as the multipart format asks.
const char* const Multipart = "multipart/form-data; boundary=kxb";

// Draws an 8 x 6 picture in one colour and returns it encoded as TIFF. The sample helper's
// pictures used here are PNG, GIF and JPEG, so the TIFF test needs its own source.
std::string TiffPicture() {
  gdImagePtr Im = gdImageCreateTrueColor(8, 6);
  gdImageFilledRectangle(Im, 0, 0, 7, 5, gdTrueColor(200, 10, 30));
  int Size = 0;
  void* P = gdImageTiffPtr(Im, &Size);
  std::string S(static_cast<char*>(P), size_t(Size));
  // The encoded buffer belongs to gd's allocator and goes back through gdFree, after its bytes
  // were copied into the string.
  gdFree(P);
  gdImageDestroy(Im);
  return S;
}

// Fields of the tests' own on the customers' form: a link-type picture
// and a file kept as a copy in a storage folder that is not set; the
// clerk may not see the photo nor that file and may not change the contract.
void AddFields(const std::string& Design) {
  // Both design files are edited as text: read whole, extended in front of a known line, written
  // back under the same name. The reading stream is a temporary and is closed at the end of its
  // statement, before the file is opened again for writing.
  const std::string Lfm = Design + "/forms/2-customers.lfm";
  std::stringstream Text;
  Text << std::ifstream(Lfm).rdbuf();
  std::string S = Text.str();
  const std::string Anchor = "  object grdOrders: TkxGrid\n";
  // If the anchor is missing, find returns npos and insert throws std::out_of_range. A changed
  // demo design therefore stops the suite's setup instead of letting the tests run without their
  // fields.
  S.insert(S.find(Anchor), R"(  object imgLink: TkxDBImage
    Left = 740
    Top = 12
    Width = 60
    Height = 60
    Id = 292
    FieldName = 'Linked picture'
    StorageType = 2
  end
  object flCopied: TkxFile
    Left = 740
    Top = 80
    Width = 60
    Height = 25
    Id = 293
    FieldName = 'Copied file'
    FieldSize = 100
    StorageType = 1
  end
)");
  std::ofstream(Lfm) << S;
  const std::string Roles = Design + "/users/roles.xml";
  std::stringstream RText;
  RText << std::ifstream(Roles).rdbuf();
  std::string R = RText.str();
  const std::string Right = "<cright name=\"CalcEdit1\" visible=\"0\" editing=\"0\"/>";
  // The names belong to the ids in the commands: DBImage1 is picture 207, File1 is file 208 and
  // flCopied is file 293, added above. The rights go in at the first match, so into the role where
  // the CalcEdit1 line first appears.
  R.insert(R.find(Right), "<cright name=\"DBImage1\" visible=\"0\" editing=\"0\"/>"
                          "<cright name=\"flCopied\" visible=\"0\" editing=\"0\"/>"
                          "<cright name=\"File1\" visible=\"1\" editing=\"0\"/>");
  std::ofstream(Roles) << R;
}

// The server and the database are shared by the whole suite, while each test gets its own admin
// session. Edits live in that session's record set and go with it. The thumbnail test is
// different: it commits a new thumbnail for customer 1 through a connection of its own, so other
// tests must not rely on that thumbnail's original bytes.
class PictureFileCommands : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The database comes first, because the server's configuration text is built from Db.
    Db = BuildDemoDatabase("pictures", true, AddFields);
    Server = new TInProcessServer("pictures", "[demo]\nDatabase=" + Db + "\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override { B = LogIn("admin"); }
  void TearDown() override {
    // The logout has to be sent while the browser object still exists, since its cookie is what
    // ties the request to the session.
    B->Get("/demo/?logout");
    B.reset();
  }
  static std::unique_ptr<TBrowser> LogIn(const std::string& User) {
    auto Br = std::make_unique<TBrowser>(Server->Port());
    Br->Get("/demo/");
    // 222 is the application's own status for a command that worked; 223 carries an error. EXPECT
    // is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(Br->Login("demo", User, User).Status, 222);
    return Br;
  }
  static std::shared_ptr<kx::TSession> SessionOf(const TBrowser& Br) {
    // The server runs in this process, so its session list is locked while it is searched. The
    // returned shared pointer keeps the session alive after the lock is released.
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().FindSession(Br.Cookie("demo_browserid"), "demo");
  }
  // The value of Column in the session's record set of customer RecId.
  static std::string Column(const TBrowser& Br, int RecId, const std::string& Name) {
    // S must stay in scope while the value is read, because the record set is reached through a
    // plain pointer into the session. Without a session or record set the result is a text no test
    // expects, so a comparison fails with a readable message instead of a crash. The 2 is the
    // customers' form, as in fm=2.
    auto S = SessionOf(Br);
    kx::TSsRecordSet* RS = S ? S->FindRecordSet(2, RecId, 0) : nullptr;
    return RS ? RS->Data().FieldByName(Name).AsString() : "<no record set>";
  }
  // The entries of the session's cache folder.
  static std::vector<std::string> CacheEntries(const TBrowser& Br) {
    std::vector<std::string> Names;
    // With the error code a missing folder gives an empty list rather than an exception.
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(SessionOf(Br)->GetCachePath(false), Ec))
      Names.push_back(E.path().filename().string());
    // Directory order is unspecified; sorting lets two listings be compared with ==.
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  static std::string Open(TBrowser& Br, int RecId) {
    // Returns the token that later posts send back as "fresh". Opening the page also gives the
    // session the record set that Column reads and the commands work on: the picture page of
    // customer 3, which is not opened first, answers that the record cannot be edited.
    return FreshOf(Br.Get("/demo/?fm=2&rec=" + std::to_string(RecId)).Body);
  }

  static TInProcessServer* Server;
  static std::string Db;
  std::unique_ptr<TBrowser> B;
};
TInProcessServer* PictureFileCommands::Server = nullptr;
std::string PictureFileCommands::Db;

// Counts the blobs the process opens while it lives.
class TBlobOpens {
public:
  // Replaces one entry in the process's table of client functions, so blobs opened by the server's
  // threads are counted along with the test's own. Use one instance at a time: Next is static, and
  // a nested instance would save Counted as Next, which would then call itself without end.
  TBlobOpens() : FApi(*kx::DBClient()) {
    // Next and Count are set before the entry is replaced, because a server thread may enter
    // Counted as soon as the new pointer is in place.
    Next = FApi.isc_open_blob2;
    Count = 0;
    FApi.isc_open_blob2 = &Counted;
  }
  // Next keeps its value, so a call already inside Counted can still finish after the entry is
  // restored.
  ~TBlobOpens() { FApi.isc_open_blob2 = Next; }
  TBlobOpens(const TBlobOpens&) = delete;
  TBlobOpens& operator=(const TBlobOpens&) = delete;
  int Opened() const { return Count.load(); }

private:
  // The table takes a plain function pointer, so this cannot be an ordinary member, and the state
  // it uses is static too. It passes its arguments on unchanged and returns the client's own
  // status.
  static ISC_STATUS Counted(ISC_STATUS* Status, isc_db_handle* Db, isc_tr_handle* Trans,
                            isc_blob_handle* Blob, ISC_QUAD* Id, ISC_USHORT Length,
                            const ISC_UCHAR* Bpb) {
    ++Count;
    return Next(Status, Db, Trans, Blob, Id, Length, Bpb);
  }
  kx::TFbClient& FApi;
  static inline decltype(&::isc_open_blob2) Next = nullptr;
  // Atomic, since requests may be handled on threads other than the test's.
  static inline std::atomic<int> Count{0};
};

// A list page knows its cached thumbnails by the rows' versions and the
// blobs' ids: shown again, it opens no blob at all; once another client
// stores a new thumbnail, the next page writes it.
TEST_F(PictureFileCommands, AListPageKnowsItsCachedThumbnailsWithoutReadingThem) {
  ASSERT_EQ(B->Get("/demo/?fm=2").Status, 200);
  // Cache names are built from form, record and field: 2-1-207 is form 2, customer 1, picture 207.
  // The ending t marks the list's thumbnail and f the full-size copy of the picture page; the
  // record page's picture has neither.
  const std::string Thumb = SessionOf(*B)->GetCachePath(false) + "2-1-207t.png";
  ASSERT_TRUE(fs::exists(Thumb));
  auto Bytes = [&] {
    std::stringstream In;
    In << std::ifstream(Thumb, std::ios::binary).rdbuf();
    return In.str();
  };
  const std::string Before = Bytes();
  {
    // The inner block limits the counting to this one request and restores the client function
    // before the other connection starts its work.
    TBlobOpens Opens;
    const THttpReply Again = B->Get("/demo/?fm=2");
    ASSERT_EQ(Again.Status, 200);
    EXPECT_TRUE(Has(Again.Body, "2-1-207t.png")) << Again.Body;
    EXPECT_EQ(Opens.Opened(), 0) << "the page read blobs it had cached";
  }
  const std::string Png = kx::test::SolidPicture(12, 12);
  {
    // A connection of the test's own plays the other client, so the server learns of the change
    // from the database alone and not through its session.
    kx::TDBEngine Other;
    Other.SetDatabase(Db);
    Other.Connect();
    kx::TFbStatement S(Other.Connection());
    S.Prepare(Other.WriteTrans(), "update t2 set f207thumb = :p where id = 1");
    S.Params()[0].Value = kx::Variant(Png);
    S.Execute(Other.WriteTrans());
    // Without the commit the new thumbnail would stay invisible to the server's transactions.
    Other.WriteTrans().Commit();
    Other.Disconnect();
  }
  ASSERT_EQ(B->Get("/demo/?fm=2").Status, 200);
  EXPECT_NE(Bytes(), Before) << "the stored thumbnail was not written anew";
  // Equality with the stored bytes shows that the thumbnail is copied into the cache as it is, not
  // scaled or encoded again.
  EXPECT_EQ(Bytes(), Png);
}

TEST_F(PictureFileCommands, RefusalsAnswerTheirErrors) {
  // Each row is one refused command: who sends it, to which record, and the error code and text
  // expected. Code 9 answers a stale token, 8 a record that is not being edited, and 99 the other
  // refusals, which their text tells apart.
  const struct {
    const char* Name;
    const char* User;
    int RecId; // of the customers' form; 0: the first product (the clerk may not edit it)
    std::string Command;
    std::string FileName; // empty: a plain form post
    std::string Token;    // empty: the page's own
    int Code;
    std::string Text;
  } Cases[] = {
      {"fresh not a number", "admin", 2, "imgup=207", "a.png", "1x", 99, "Invalid fresh value."},
      {"stale token", "admin", 2, "imgup=207", "a.png", "12345678", 9, ""},
      {"record not being edited", "clerk", 0, "imgup=401", "a.png", "", 8, ""},
      {"clearing a record not being edited", "clerk", 0, "imgclr=401", "", "", 8, ""},
      {"no picture of that id", "admin", 2, "imgup=201", "a.png", "", 99, "Img=nil"},
      {"a picture is no file", "admin", 2, "flup=207", "a.txt", "", 99, "Fl=nil"},
      {"no picture to clear", "admin", 2, "imgclr=9999", "", "", 99, "Img=nil"},
      {"no file to clear", "admin", 2, "flclr=207", "", "", 99, "Fm=nil"},
      {"no file to download", "admin", 2, "fldl=207", "", "", 99, "Fl=nil"},
      {"a link takes no upload", "admin", 2, "imgup=292", "a.png", "", 99,
       "StorageTypeLink not support"},
      {"name '..'", "admin", 2, "imgup=207", "..", "", 99, "Invalid file name"},
      {"name '.'", "admin", 2, "flup=208", "dir/.", "", 99, "Invalid file name"},
      {"a folder's name", "admin", 2, "flup=208", "dir/", "", 99, "Invalid file name"},
      {"the storage's own error", "admin", 2, "flup=293", "a.txt", "", 99,
       "keeps copies in a storage folder, but none is set"},
      {"role-hidden picture", "clerk", 2, "imgup=207", "a.png", "", 99, "restricted"},
      {"role-hidden picture cleared", "clerk", 2, "imgclr=207", "", "", 99, "restricted"},
      {"read-only file", "clerk", 2, "flup=208", "a.txt", "", 99, "restricted"},
      {"read-only file cleared", "clerk", 2, "flclr=208", "", "", 99, "restricted"},
      {"role-hidden file downloaded", "clerk", 1, "fldl=293", "", "", 99, "Fl=nil"},
  };
  // Every case logs in anew, so no record set or token carries over from the case before.
  for (const auto& C : Cases) {
    std::unique_ptr<TBrowser> Br = LogIn(C.User);
    const std::string Page =
        C.RecId ? "/demo/?fm=2&rec=" + std::to_string(C.RecId) : "/demo/?fm=4&rec=1";
    // The page is fetched even when the case brings its own token: the record set has to exist for
    // the check on f207c below.
    const std::string PageToken = FreshOf(Br->Get(Page).Body);
    const std::string Token = C.Token.empty() ? PageToken : C.Token;
    const std::string Url = Page + "&" + C.Command;
    // Commands without a file go as an ordinary form post, uploads as multipart. The token travels
    // in the body both times.
    THttpReply R = C.FileName.empty()
                       ? Br->Post(Url, "fresh=" + Token)
                       : Br->Post(Url, UploadBody(Token, C.FileName, "bytes"), Multipart);
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), C.Code) << C.Name << ": " << R.Body;
    EXPECT_TRUE(Has(ErrorText(R), C.Text)) << C.Name << ": " << R.Body;
    // f207c reads "0" while the picture is unchanged; the clearing test at the end sees it turn to
    // "1". Cases on the product form have no customer record set, so there is nothing to read for
    // them.
    if (C.RecId) {
      EXPECT_EQ(Column(*Br, C.RecId, "f207c"), "0") << C.Name << ": nothing changed";
    }
    // TearDown logs out the fixture's browser but not this one.
    Br->Get("/demo/?logout");
  }
}

// A file input left empty sends no file: the upload has nothing to run on.
TEST_F(PictureFileCommands, AnUploadWithoutAFileDoesNothing) {
  const std::string Token = Open(*B, 2);
  THttpReply R = B->Post("/demo/?fm=2&rec=2&imgup=207", UploadBody(Token, "", ""), Multipart);
  // Neither 222 nor 223: a plain 200 with an empty body, so no error is reported for a file input
  // the user left alone. Compare the upload of empty.txt further down, which has a name and is
  // stored although it holds no bytes.
  EXPECT_EQ(R.Status, 200);
  EXPECT_EQ(R.Body, "");
  EXPECT_EQ(Column(*B, 2, "f207c"), "0");
}

TEST_F(PictureFileCommands, ADisabledPictureTakesNothing) {
  const std::string Token = Open(*B, 2);
  {
    // The control is disabled directly on the form that the session's record set owns, so the next
    // requests of this session meet it in that state. The block drops the session pointer before
    // they are sent.
    auto S = SessionOf(*B);
    auto& Image = dynamic_cast<kx::TkxControl&>(
        *S->FindRecordSet(2, 2, 0)->OwnForm()->FindComponent("DBImage1"));
    Image.SetEnabled(false);
  }
  // The upload is a valid PNG, so the refusal cannot come from its content.
  THttpReply R = B->Post("/demo/?fm=2&rec=2&imgup=207",
                         UploadBody(Token, "a.png", kx::test::SolidPicture(4, 4)), Multipart);
  EXPECT_EQ(ErrorCode(R), 99) << R.Body;
  R = B->Post("/demo/?fm=2&rec=2&imgclr=207", "fresh=" + Token);
  EXPECT_EQ(ErrorCode(R), 99) << R.Body;
  EXPECT_EQ(Column(*B, 2, "f207c"), "0");
}

TEST_F(PictureFileCommands, AnUploadIsStoredUnderItsLastNameAndLeavesNothingBehind) {
  // The list writes the thumbnails of its page into the session's cache
  // folder: customer 1's is there before the upload.
  ASSERT_EQ(B->Get("/demo/?fm=2").Status, 200);
  const std::string Cache = SessionOf(*B)->GetCachePath(false);
  const std::string Thumb = Cache + "2-1-207t.png";
  ASSERT_TRUE(fs::exists(Thumb));
  std::stringstream Before;
  Before << std::ifstream(Thumb, std::ios::binary).rdbuf();
  // Taken before the first upload, so that whatever the uploads leave in the cache folder shows up
  // as a difference at the end.
  const std::vector<std::string> EntriesBefore = CacheEntries(*B);

  // After C++ unescaping the third name goes out as a\\..\\b.png, with doubled backslashes as in
  // an escaped header value, while the Windows path has single ones. Both must come down to the
  // last part. The first name is that of customer 1's cached thumbnail, which an upload written
  // straight into the cache folder would overwrite.
  const struct {
    const char* Name;
    std::string FileName; // as the browser sends it
    std::string Stored;   // the last part of the stored source name
  } Cases[] = {
      {"a page picture's name", "2-1-207t.png", "2-1-207t.png"},
      {"up and out", "../../x.png", "x.png"},
      {"backslashes", "a\\\\..\\\\b.png", "b.png"},
      {"a Windows path as browsers send it", "C:\\Users\\me\\photo.png", "photo.png"},
  };
  for (const auto& C : Cases) {
    const std::string Token = Open(*B, 2);
    const std::string Png = kx::test::SolidPicture(30, 20);
    THttpReply R =
        B->Post("/demo/?fm=2&rec=2&imgup=207", UploadBody(Token, C.FileName, Png), Multipart);
    ASSERT_EQ(R.Status, 222) << C.Name << ": " << R.Body;
    auto J = JsonOf(R);
    ASSERT_TRUE(J.is_object()) << C.Name << ": " << R.Body;
    ASSERT_EQ(J["images"].size(), 1u) << C.Name << ": " << R.Body;
    EXPECT_EQ(J["images"][0]["field"], "f207") << C.Name;
    EXPECT_TRUE(Has(J["images"][0]["src"].get<std::string>(), "2-2-207.png"))
        << C.Name << ": " << R.Body;
    const std::string Source = Column(*B, 2, "f207src");
    EXPECT_EQ(fs::path(Source).filename().string(), C.Stored) << C.Name;
    EXPECT_EQ(Column(*B, 2, "f207").size(), Png.size()) << C.Name << ": the bytes are stored";
    // The upload went through a folder of its own, which is gone again.
    EXPECT_FALSE(fs::exists(Source)) << C.Name;
    EXPECT_FALSE(fs::exists(fs::path(Source).parent_path())) << C.Name;
    // Cancelling drops the edit, so the next case opens customer 2 afresh.
    B->Post("/demo/?fm=2&rec=2&cancel", "");
  }
  std::stringstream After;
  After << std::ifstream(Thumb, std::ios::binary).rdbuf();
  EXPECT_EQ(After.str(), Before.str()) << "customer 1's thumbnail is untouched";
  std::vector<std::string> EntriesAfter = CacheEntries(*B);
  // The record page's picture of customer 2 is the one file the uploads are expected to add. It is
  // taken out of the later listing, and anything else left behind makes the two differ.
  std::erase(EntriesAfter, "2-2-207.png");
  EXPECT_EQ(EntriesAfter, EntriesBefore);
}

TEST_F(PictureFileCommands, FilesAreUploadedDownloadedAndCleared) {
  std::string Token = Open(*B, 2);
  THttpReply R = B->Post("/demo/?fm=2&rec=2&flup=208",
                         UploadBody(Token, "dir\\\\my offer ä.txt", "Offer: 12 cups"), Multipart);
  ASSERT_EQ(R.Status, 222) << R.Body;
  auto J = JsonOf(R);
  // The reply's fields are searched by name, since their order is not part of the test. Shown
  // stays false when f208 is absent, so a missing field fails just like a wrong value.
  bool Shown = false;
  for (auto& F : J["fields"])
    if (F["field"] == "f208") Shown = F["value"] == "my offer ä.txt";
  EXPECT_TRUE(Shown) << R.Body;

  R = B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token);
  ASSERT_EQ(R.Status, 222) << R.Body;
  J = JsonOf(R);
  // value with a default gives an empty string when the key is absent, so the check that follows
  // can print the reply instead of ending in a JSON exception.
  const std::string Url = J.value("file", std::string());
  // The space becomes %20, and ä becomes %C3%A4, its two UTF-8 bytes.
  EXPECT_TRUE(Has(Url, "/my%20offer%20%C3%A4.txt")) << R.Body;
  THttpReply Got = B->Get(Url);
  EXPECT_EQ(Got.Status, 200) << Url;
  EXPECT_EQ(Got.Body, "Offer: 12 cups");
  // Each download has a folder of its own, which replaces the last one's.
  const std::string Again =
      JsonOf(B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token)).value("file", std::string());
  EXPECT_NE(Again, Url);
  EXPECT_EQ(B->Get(Again).Body, "Offer: 12 cups");
  EXPECT_EQ(B->Get(Url).Status, 404) << "the first copy is gone";

  R = B->Post("/demo/?fm=2&rec=2&flclr=208", "fresh=" + Token);
  ASSERT_EQ(R.Status, 222) << R.Body;
  EXPECT_EQ(Column(*B, 2, "f208d"), "");
  // Downloading from an emptied field counts as success: the reply has neither a file nor an
  // error.
  R = B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token);
  EXPECT_EQ(R.Status, 222);
  EXPECT_FALSE(JsonOf(R).contains("file")) << R.Body;
  EXPECT_FALSE(JsonOf(R).contains("error")) << R.Body;
}

// A browser on Windows may send the whole path: the file keeps its last part.
TEST_F(PictureFileCommands, AFileNamedWithAWindowsPathKeepsItsLastName) {
  const std::string Token = Open(*B, 2);
  THttpReply R = B->Post("/demo/?fm=2&rec=2&flup=208",
                         UploadBody(Token, "C:\\Users\\me\\contract.txt", "terms"), Multipart);
  ASSERT_EQ(R.Status, 222) << R.Body;
  // On Linux a backslash is an ordinary character in a file name, so fs::path would not split this
  // one; the server has to cut at backslashes itself. f208d holds the name shown for the file.
  EXPECT_EQ(Column(*B, 2, "f208d"), "contract.txt");
  const auto J = JsonOf(R);
  bool Shown = false;
  for (auto& F : J["fields"])
    if (F["field"] == "f208") Shown = F["value"] == "contract.txt";
  EXPECT_TRUE(Shown) << R.Body;
  B->Post("/demo/?fm=2&rec=2&cancel", "");
}

TEST_F(PictureFileCommands, AnEmptyStoredFileIsOffered) {
  // An empty file must stay distinct from no file. The name makes it a stored file, so the
  // download offers an address and serves zero bytes, whereas a customer without a contract gets a
  // reply without "file".
  const std::string Token = Open(*B, 2);
  THttpReply R =
      B->Post("/demo/?fm=2&rec=2&flup=208", UploadBody(Token, "empty.txt", ""), Multipart);
  ASSERT_EQ(R.Status, 222) << R.Body;
  R = B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token);
  ASSERT_EQ(R.Status, 222) << R.Body;
  const std::string Url = JsonOf(R).value("file", std::string());
  ASSERT_TRUE(Has(Url, "/empty.txt")) << R.Body;
  THttpReply Got = B->Get(Url);
  EXPECT_EQ(Got.Status, 200) << Url;
  EXPECT_EQ(Got.Body, "");
}

TEST_F(PictureFileCommands, TheSampleContractDownloads) {
  const std::string Token = Open(*B, 1);
  THttpReply R = B->Post("/demo/?fm=2&rec=1&fldl=208", "fresh=" + Token);
  ASSERT_EQ(R.Status, 222) << R.Body;
  const std::string Url = JsonOf(R).value("file", std::string());
  EXPECT_TRUE(Has(Url, "/contract-1.txt")) << R.Body;
  std::stringstream Want;
  // The expected text comes from the source tree's copy of the sample file, so editing the sample
  // does not break the test.
  Want << std::ifstream(std::string(KX_SOURCE_DIR) + "/demo/app/files/contract-1.txt").rdbuf();
  EXPECT_EQ(B->Get(Url).Body, Want.str());
  // A customer without a contract has nothing to offer.
  const std::string Other = Open(*B, 2);
  R = B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Other);
  EXPECT_EQ(R.Status, 222);
  EXPECT_FALSE(JsonOf(R).contains("file")) << R.Body;
}

// A name Windows allows but no Linux file may bear: 126 Cyrillic letters
// and ".docx" are 257 bytes.
TEST_F(PictureFileCommands, ALongNameIsStoredWholeAndDownloadedUnderIt) {
  // Each letter takes two bytes in UTF-8, so 126 of them make 252. With ".png" the picture's name
  // has 256 bytes, also one more than the 255 a Linux file name may have.
  std::string Long;
  for (int I = 0; I < 126; ++I)
    Long += "ж";
  const struct {
    const char* Name;
    std::string Command;
    std::string FileName;
    std::string Content;
    std::string Column; // of the source name
  } Cases[] = {
      {"a file", "flup=208", Long + ".docx", "the terms", "f208src"},
      {"a picture", "imgup=207", Long + ".png", kx::test::SolidPicture(8, 8), "f207src"},
  };
  for (const auto& C : Cases) {
    const std::string Token = Open(*B, 2);
    THttpReply R = B->Post("/demo/?fm=2&rec=2&" + C.Command,
                           UploadBody(Token, C.FileName, C.Content), Multipart);
    ASSERT_EQ(R.Status, 222) << C.Name << ": " << R.Body;
    // The record keeps the full name; shortening concerns the copy on disk alone.
    EXPECT_EQ(Column(*B, 2, C.Column), C.FileName) << C.Name;
    if (C.Command == "flup=208") {
      R = B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token);
      ASSERT_EQ(R.Status, 222) << R.Body;
      const std::string Url = JsonOf(R).value("file", std::string());
      ASSERT_FALSE(Url.empty()) << R.Body;
      THttpReply Got = B->Get(Url);
      EXPECT_EQ(Got.Status, 200) << Url;
      EXPECT_EQ(Got.Body, C.Content);
      const std::string Disposition = Got.Header("Content-Disposition");
      EXPECT_TRUE(Has(Disposition, "attachment;")) << Disposition;
      // The filename* parameter carries the whole name as percent-encoded UTF-8, so the browser
      // can save the file under its original name although the path holds a shorter one.
      EXPECT_TRUE(Has(Disposition, "filename*=UTF-8''" + kx::PercentEncode(C.FileName)))
          << Disposition;
      // On disk a shorter name, its extension kept.
      const std::string OnDisk = fs::path(Url.substr(0, Url.find('?'))).filename().string();
      // The limit counts bytes on disk, so the name is decoded first: in the address each Cyrillic
      // letter takes six characters, such as %D0%B6, but two bytes in the file name.
      EXPECT_LE(kx::DecodeURLElement(OnDisk).size(), 255u) << OnDisk;
      EXPECT_TRUE(Has(OnDisk, ".docx")) << OnDisk;
    }
    B->Post("/demo/?fm=2&rec=2&cancel", "");
  }
}

// A stored name with control characters (a tab, DEL, a C1 character)
// cannot go into the reply's header as it is: the download is still an
// attachment, under the name with those replaced, never a page the browser
// shows inline. (A name that is no UTF-8 is refused at the upload.)
TEST_F(PictureFileCommands, ANameWithControlCharactersIsOfferedAsAnAttachment) {
  // Two of the literals are split because a hex escape takes as many hex digits as follow: "\x01b"
  // would be one character. The NextLine character is two bytes, C2 85, yet becomes one
  // underscore, so replacement goes by character and not by byte.
  const struct {
    const char* Name;
    std::string Stored;
    std::string Offered;
  } Cases[] = {
      {"Tab", "notes\t.html", "notes_.html"},
      {"StartOfHeading",
       "a\x01"
       "b.html",
       "a_b.html"},
      {"Delete", "a\x7f.txt", "a_.txt"},
      {"NextLine",
       "a\xc2\x85"
       "b.txt",
       "a_b.txt"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Token = Open(*B, 2);
    THttpReply R = B->Post("/demo/?fm=2&rec=2&flup=208",
                           UploadBody(Token, C.Stored, "<b>shown inline?</b>"), Multipart);
    ASSERT_EQ(R.Status, 222) << R.Body;
    // The stored name keeps its control characters. They are replaced when the download is
    // offered, not at the upload.
    ASSERT_EQ(Column(*B, 2, "f208d"), C.Stored);
    R = B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token);
    ASSERT_EQ(R.Status, 222) << R.Body;
    const std::string Url = JsonOf(R).value("file", std::string());
    const std::string Offered = kx::PercentEncode(C.Offered);
    // The offered name appears twice: as the last part of the path, and in the query that the
    // reply's header is built from.
    EXPECT_TRUE(Has(Url, "/" + Offered + "?name=" + Offered)) << Url;
    THttpReply Got = B->Get(Url);
    EXPECT_EQ(Got.Status, 200) << Url;
    EXPECT_EQ(Got.Body, "<b>shown inline?</b>");
    EXPECT_EQ(Got.Header("Content-Disposition"), "attachment; filename=\"" + C.Offered +
                                                     "\"; filename*=UTF-8''" +
                                                     kx::PercentEncode(C.Offered));
    B->Post("/demo/?fm=2&rec=2&cancel", "");
  }
}

// The name rides in the download's query, which a client may change: one
// with control characters there is an attachment with those replaced too.
TEST_F(PictureFileCommands, ANameInTheQueryWithControlCharactersStaysAnAttachment) {
  const std::string Token = Open(*B, 2);
  ASSERT_EQ(
      B->Post("/demo/?fm=2&rec=2&flup=208", UploadBody(Token, "page.html", "<b>x</b>"), Multipart)
          .Status,
      222);
  const std::string Url =
      JsonOf(B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token)).value("file", std::string());
  ASSERT_TRUE(Has(Url, "?name=page.html")) << Url;
  // The path alone finds the file; each case then asks for the same copy with a query of its own.
  const std::string Path = Url.substr(0, Url.find('?'));
  // In the first case %0D%0A decodes to a carriage return and a line feed, which become two
  // underscores; the colon, space and equals sign stay in the quoted name and are percent-encoded
  // in the second form. The byte FF, which cannot occur in UTF-8, becomes one underscore.
  const struct {
    const char* Name;
    const char* Query;
    const char* Disposition;
  } Cases[] = {
      {"LineFeed", "?name=a%0D%0ASet-Cookie:%20x%3D1.html",
       "attachment; filename=\"a__Set-Cookie: x=1.html\"; "
       "filename*=UTF-8''a__Set-Cookie%3A%20x%3D1.html"},
      {"Tab", "?name=a%09b.html", "attachment; filename=\"a_b.html\"; filename*=UTF-8''a_b.html"},
      {"NoUtf8", "?name=%FF.html", "attachment; filename=\"_.html\"; filename*=UTF-8''_.html"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    THttpReply Got = B->Get(Path + C.Query);
    EXPECT_EQ(Got.Status, 200);
    EXPECT_EQ(Got.Header("Content-Disposition"), C.Disposition);
    // An unreplaced line break would end the header there and make the rest of the name a header
    // line of its own.
    EXPECT_FALSE(Got.HasHeader("Set-Cookie"));
  }
  B->Post("/demo/?fm=2&rec=2&cancel", "");
}

// What no image decoder reads is refused, and the stored photo stays.
TEST_F(PictureFileCommands, APictureFieldRefusesWhatIsNoPicture) {
  const std::string Png = kx::test::SolidPicture(16, 16);
  // The names are no help in telling these apart: two of the contents come under photo.png. The
  // cut PNG still starts with a valid signature and header, so it takes an actual decoding to find
  // it broken. An empty file is refused here, though a file field accepts one.
  const struct {
    const char* Name;
    std::string FileName;
    std::string Content;
  } Cases[] = {
      {"svg", "logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>"},
      {"html", "page.html", "<html><body>not a photo</body></html>"},
      {"garbage named png", "photo.png", "\x01\x02garbage"},
      {"an empty file", "photo.jpg", ""},
      {"a png cut short", "photo.png", Png.substr(0, Png.size() / 2)},
  };
  for (const auto& C : Cases) {
    // Customer 1 is used because a photo is already stored there, cafe.png, so a refused upload
    // that still changed something would show.
    const std::string Token = Open(*B, 1);
    const std::string Before = Column(*B, 1, "f207");
    // Were the photo empty, the comparison after the upload would prove nothing.
    ASSERT_FALSE(Before.empty());
    THttpReply R =
        B->Post("/demo/?fm=2&rec=1&imgup=207", UploadBody(Token, C.FileName, C.Content), Multipart);
    EXPECT_EQ(R.Status, 223) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorCode(R), 99) << C.Name << ": " << R.Body;
    EXPECT_EQ(ErrorText(R), "The file is not a picture") << C.Name;
    EXPECT_EQ(Column(*B, 1, "f207"), Before) << C.Name << ": the photo is kept";
    EXPECT_EQ(Column(*B, 1, "f207c"), "0") << C.Name;
    EXPECT_EQ(Column(*B, 1, "f207src"), "cafe.png") << C.Name;
  }
  // A picture after them is taken.
  const std::string Token = Open(*B, 1);
  // Sent in the same session after five refusals, which shows that they left the record editable.
  EXPECT_EQ(
      B->Post("/demo/?fm=2&rec=1&imgup=207", UploadBody(Token, "new.png", Png), Multipart).Status,
      222);
  EXPECT_EQ(Column(*B, 1, "f207src"), "new.png");
  B->Post("/demo/?fm=2&rec=1&cancel", "");
}

// A PNG whose header declares W x H pixels: the data stays tiny.
std::string DeclaredPng(uint32_t W, uint32_t H) {
  std::string Png = kx::test::SolidPicture(4, 4);
  // In a PNG the width starts at byte 16, after the 8-byte signature and the first chunk's length
  // and type, and the height at byte 20. Both are four bytes, highest first: 30000 is 0x7530,
  // written as 00 00 75 30. The chunk's checksum is not recomputed, so the result suits checks
  // that read the declared size before decoding.
  for (auto [At, V] : {std::pair{16, W}, std::pair{20, H}})
    for (int I = 0; I < 4; ++I)
      Png[size_t(At + I)] = char(V >> (24 - 8 * I));
  return Png;
}

// A picture over the pixel cap is refused with its size before anything
// changes: the page keeps the photo it shows, and nothing is stored.
TEST_F(PictureFileCommands, APictureOverThePixelCapIsRefusedWithItsSize) {
  const std::string Token = Open(*B, 1);
  const std::string Before = Column(*B, 1, "f207");
  THttpReply R = B->Post("/demo/?fm=2&rec=1&imgup=207",
                         UploadBody(Token, "huge.png", DeclaredPng(30000, 30000)), Multipart);
  EXPECT_EQ(R.Status, 223) << R.Body;
  EXPECT_EQ(ErrorCode(R), 99) << R.Body;
  // 30000 x 30000 is 900 million pixels against a limit of 40 million. The text differs from "The
  // file is not a picture", so this also shows that the size is checked before a decoder gets to
  // reject the data.
  EXPECT_EQ(ErrorText(R), "30000 × 30000 pixels is over the limit of 40000000 pixels.");
  EXPECT_EQ(Column(*B, 1, "f207"), Before);
  EXPECT_EQ(Column(*B, 1, "f207c"), "0");
  EXPECT_EQ(Column(*B, 1, "f207src"), "cafe.png");
  B->Post("/demo/?fm=2&rec=1&cancel", "");
}

// The full-size copy the picture page shows is named by the stored bytes'
// format, and served as that type, whatever name the upload came under.
TEST_F(PictureFileCommands, TheFullSizeCopyIsNamedByTheDetectedFormat) {
  // In each case the upload's name disagrees with its content or says nothing about it, so a copy
  // named after the upload would fail. SolidPicture makes a PNG unless told otherwise.
  const struct {
    const char* Name;
    std::string FileName;
    std::string Content;
    const char* Copy; // the copy's name
    const char* Type; // as the cache serves it
  } Cases[] = {
      {"a GIF named as a page", "poly.html", kx::test::SolidPicture(6, 4, kx::pfGif),
       "2-1-207f.gif", "image/gif"},
      {"a PNG named as a JPEG", "photo.jpg", kx::test::SolidPicture(6, 4), "2-1-207f.png",
       "image/png"},
      {"a JPEG without an extension", "photo", kx::test::SolidPicture(6, 4, kx::pfJpeg),
       "2-1-207f.jpg", "image/jpeg"},
  };
  for (const auto& C : Cases) {
    const std::string Token = Open(*B, 1);
    ASSERT_EQ(
        B->Post("/demo/?fm=2&rec=1&imgup=207", UploadBody(Token, C.FileName, C.Content), Multipart)
            .Status,
        222)
        << C.Name;
    // The picture page shows the upload although the record is not saved: it reads the session's
    // record set.
    THttpReply Page = B->Get("/demo/?fm=2&rec=1&imgvw=207");
    const std::string Mark = "<img src=\"";
    ASSERT_TRUE(Has(Page.Body, Mark)) << C.Name << ": " << Page.Body;
    // Cuts the address out of the first img tag: from behind the opening quote to the next quote.
    const size_t At = Page.Body.find(Mark) + Mark.size();
    const std::string Src = Page.Body.substr(At, Page.Body.find('"', At) - At);
    EXPECT_EQ(fs::path(Src).filename().string(), C.Copy) << C.Name;
    THttpReply Picture = B->Get(Src);
    EXPECT_EQ(Picture.Status, 200) << C.Name;
    EXPECT_EQ(Picture.Header("Content-Type"), C.Type) << C.Name;
    EXPECT_EQ(Picture.Body, C.Content) << C.Name;
    B->Post("/demo/?fm=2&rec=1&cancel", "");
  }
}

// The bytes of the files under Dir, all levels.
uintmax_t FolderBytes(const std::string& Dir) {
  uintmax_t N = 0;
  std::error_code Ec;
  // Constructor and increment report errors through Ec instead of throwing. A missing folder gives
  // 0, and an error on the way ends the walk with the sum so far.
  for (fs::recursive_directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec))
    if (It->is_regular_file()) N += It->file_size();
  return N;
}

// One session downloading one large file again and again: each download
// used to leave its copy in the cache folder until the session ended.
TEST_F(PictureFileCommands, DownloadingAFileAgainKeepsOneCopy) {
  const std::string Token = Open(*B, 2);
  // 20 MiB, or 20971520 bytes: large enough that one extra copy stands out clearly from any small
  // file in the cache.
  const std::string Big(20u << 20, 'c');
  ASSERT_EQ(B->Post("/demo/?fm=2&rec=2&flup=208", UploadBody(Token, "contract.bin", Big), Multipart)
                .Status,
            222);
  const std::string Cache = SessionOf(*B)->GetCachePath(false);
  // Measured after the upload, so the growth below counts what the downloads add and nothing else.
  const uintmax_t Before = FolderBytes(Cache);
  std::string Url;
  for (int I = 0; I < 12; ++I) {
    THttpReply R = B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token);
    ASSERT_EQ(R.Status, 222) << R.Body;
    Url = JsonOf(R).value("file", std::string());
    ASSERT_TRUE(Has(Url, "/contract.bin")) << R.Body;
  }
  const uintmax_t Growth = FolderBytes(Cache) - Before;
  // Twelve kept copies would be 240 MiB. The difference is unsigned, so a cache that shrank would
  // wrap to a huge number and fail the check too.
  EXPECT_EQ(Growth, Big.size()) << "12 downloads of 20 MiB grew the cache by " << Growth;
  EXPECT_EQ(B->Get(Url).Body.size(), Big.size()) << "the last copy is served";
  B->Post("/demo/?fm=2&rec=2&cancel", "");
}

// Past [Server] SessionCacheLimit the session's oldest files go first, the
// file just downloaded never.
TEST_F(PictureFileCommands, TheCacheLimitRemovesTheOldestFilesFirst) {
  const std::string Token = Open(*B, 2);
  ASSERT_EQ(B->Post("/demo/?fm=2&rec=2&flup=208",
                    UploadBody(Token, "offer.bin", std::string(400u << 10, 'o')), Multipart)
                .Status,
            222);
  const std::string Cache = SessionOf(*B)->GetCachePath(false);
  // Older documents of the session: a print from two hours ago and one
  // from an hour ago.
  const auto Now = fs::file_time_type::clock::now();
  // Three files of 400 KiB each, the two here and the download, make 1228800 bytes against a limit
  // of 1 MiB, 1048576. Removing the oldest leaves 819200, which fits, so the second must stay.
  const struct {
    const char* Name;
    std::chrono::hours Age;
  } Old[] = {{"oldest.odt", std::chrono::hours(2)}, {"older.odt", std::chrono::hours(1)}};
  for (const auto& O : Old) {
    std::ofstream(Cache + O.Name, std::ios::binary) << std::string(400u << 10, 'p');
    // The time is set after the temporary stream has closed the file, because writing would set it
    // back to now.
    fs::last_write_time(Cache + O.Name, Now - O.Age);
  }
  // The settings are shared by the whole process, so the destructor puts the old limit back even
  // when an ASSERT leaves the test early. Was is initialised before the constructor's body runs
  // and so holds the old value.
  struct TLimit {
    int32_t Was = kx::AppSettings().SessionCacheLimit;
    TLimit() { kx::AppSettings().SessionCacheLimit = 1; }
    ~TLimit() { kx::AppSettings().SessionCacheLimit = Was; }
  } Limit;
  THttpReply R = B->Post("/demo/?fm=2&rec=2&fldl=208", "fresh=" + Token);
  ASSERT_EQ(R.Status, 222) << R.Body;
  const std::string Url = JsonOf(R).value("file", std::string());
  EXPECT_EQ(B->Get(Url).Body.size(), 400u << 10) << "the download stays";
  EXPECT_FALSE(fs::exists(Cache + "oldest.odt")) << "the oldest file went";
  EXPECT_TRUE(fs::exists(Cache + "older.odt")) << "what fits stays";
  EXPECT_LE(FolderBytes(Cache), 1u << 20);
  B->Post("/demo/?fm=2&rec=2&cancel", "");
}

TEST_F(PictureFileCommands, APictureIsClearedAndShownOnItsPage) {
  std::string Token = Open(*B, 1);
  THttpReply Page = B->Get("/demo/?fm=2&rec=1&imgvw=207");
  ASSERT_EQ(Page.Status, 200);
  const std::string Mark = "<img src=\"";
  ASSERT_TRUE(Has(Page.Body, Mark)) << Page.Body;
  const size_t At = Page.Body.find(Mark) + Mark.size();
  const std::string Src = Page.Body.substr(At, Page.Body.find('"', At) - At);
  EXPECT_TRUE(Has(Src, "/2-1-207f.png")) << Src;
  THttpReply Picture = B->Get(Src);
  std::stringstream Stored;
  Stored << std::ifstream(std::string(KX_SOURCE_DIR) + "/demo/app/files/cafe.png", std::ios::binary)
                .rdbuf();
  // Byte for byte the demo's own file, so the picture page serves the stored photo without
  // encoding it again.
  EXPECT_EQ(Picture.Body, Stored.str()) << "the picture itself, not scaled";

  THttpReply R = B->Post("/demo/?fm=2&rec=1&imgclr=207", "fresh=" + Token);
  ASSERT_EQ(R.Status, 222) << R.Body;
  auto J = JsonOf(R);
  ASSERT_EQ(J["images"].size(), 1u) << R.Body;
  // With the picture gone, the reply points the page to the placeholder image.
  EXPECT_EQ(J["images"][0]["src"], "/img/noimg.svg");
  EXPECT_EQ(Column(*B, 1, "f207src"), "");
  EXPECT_EQ(Column(*B, 1, "f207c"), "1");
}

TEST_F(PictureFileCommands, ATiffPictureIsShownAsPng) {
  const std::string Token = Open(*B, 2);
  ASSERT_EQ(B->Post("/demo/?fm=2&rec=2&imgup=207", UploadBody(Token, "scan.TIF", TiffPicture()),
                    Multipart)
                .Status,
            222);
  THttpReply Page = B->Get("/demo/?fm=2&rec=2&imgvw=207");
  // Most browsers do not show TIFF, so the full-size copy is converted and its name ends in .png,
  // unlike GIF and JPEG, which keep their format.
  EXPECT_TRUE(Has(Page.Body, "/2-2-207f.png\" alt=\"Photo\">")) << Page.Body;
  const std::string File = SessionOf(*B)->GetCachePath(false) + "2-2-207f.png";
  std::stringstream Bytes;
  Bytes << std::ifstream(File, std::ios::binary).rdbuf();
  // A PNG file starts with the byte 89 followed by the letters PNG, hence the offset 1. Were the
  // file missing, substr would throw on the empty string and the test would fail.
  EXPECT_EQ(Bytes.str().substr(1, 3), "PNG");
}

TEST_F(PictureFileCommands, ThePicturePageShowsItsErrors) {
  std::unique_ptr<TBrowser> Clerk = LogIn("clerk");
  // Both sessions open customer 1, so the first three cases have a record set and fail on the
  // field itself. Customer 3 is left unopened for the last one.
  Open(*Clerk, 1);
  Open(*B, 1);
  const struct {
    const char* Name;
    TBrowser* Br;
    std::string Url;
    std::string Text;
  } Cases[] = {
      {"not a picture", B.get(), "/demo/?fm=2&rec=1&imgvw=201", "Field not found: f201"},
      {"no such component", B.get(), "/demo/?fm=2&rec=1&imgvw=777", "Field not found: f777"},
      {"role-hidden picture", Clerk.get(), "/demo/?fm=2&rec=1&imgvw=207", "Field not found: f207"},
      {"no record set", B.get(), "/demo/?fm=2&rec=3&imgvw=207", "cannot be edited"},
  };
  for (const auto& C : Cases) {
    THttpReply R = C.Br->Get(C.Url);
    // The picture page is an ordinary page, so its errors come as text with status 200, not as the
    // 223 of the commands. A picture hidden by the role reads the same as a field that does not
    // exist.
    EXPECT_EQ(R.Status, 200) << C.Name;
    EXPECT_TRUE(Has(R.Body, C.Text)) << C.Name << ": " << R.Body;
  }
  Clerk->Get("/demo/?logout");
}

} // namespace
} // namespace kxtest
