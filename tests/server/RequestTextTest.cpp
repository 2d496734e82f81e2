// Bytes that are no text, over real HTTP on a demo database: a posted
// value, a field's name, an uploaded file's name, a JSON body, a query part
// or a login that is not UTF-8 or holds a NUL is refused, naming what it
// was, before any command runs. Every reply and every log line stays whole
// UTF-8, and the record is saved as it was without the refused text.
#include "SessionFixture.h"

#include "TextChecks.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "db/DataSet.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kxtest {
namespace {

const char* const MultipartType = "multipart/form-data; boundary=kxb";

// A form body of the token and one file whose name goes into the quoted
// header parameter as it is.
std::string FileBody(const std::string& Token, const std::string& FileName) {
  return "--kxb\r\nContent-Disposition: form-data; name=\"fresh\"\r\n\r\n" + Token +
         "\r\n--kxb\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + FileName +
         "\"\r\nContent-Type: text/plain\r\n\r\nsome text\r\n--kxb--\r\n";
}

class RequestText : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Db = BuildDemoDatabase("badtext");
    Server = new TInProcessServer("badtext", "[demo]\nDatabase=" + Db + "\n", "DebugMode=1\n");
  }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    B = std::make_unique<TBrowser>(Server->Port());
    LogInToDemo(*B);
  }
  void TearDown() override {
    B->Get("/demo/?logout");
    B.reset();
  }

  static std::string Query(const std::string& Sql) { return FirstValueOf(Db, Sql); }
  static int SessionCount() {
    std::lock_guard L(Server->Server().Sessions());
    return Server->Server().Sessions().Count();
  }
  static std::string Log() { return Server->Folder().Log(); }

  static std::string Db;
  static TInProcessServer* Server;
  std::unique_ptr<TBrowser> B;
};
std::string RequestText::Db;
TInProcessServer* RequestText::Server = nullptr;

// Every command's input is checked in one place: each case answers the
// refusal of its command's kind, naming the part, and changes nothing.
TEST_F(RequestText, WhatIsNoTextIsRefusedByName) {
  const std::string Rec = "/demo/?fm=2&rec=1";
  const struct {
    const char* Name;
    std::string Target;   // after the record page's URL when it begins with "&"
    std::string Body;     // "{T}" stands for the page's token; empty: a GET
    std::string FileName; // not empty: the body is a multipart upload of a file so named
    bool Json;            // the body is JSON
    int Status;
    std::string Named; // the name the message quotes; empty: the body's message
  } Cases[] = {
      {"ValueNotUtf8", "&fieldchange", "f201=%FFab%C3&fresh={T}", "", false, 223, "f201"},
      {"NulInValue", "&fieldchange", "f201=a%00b&fresh={T}", "", false, 223, "f201"},
      {"FieldNameNotUtf8", "&fieldchange", "f%FF1=x&fresh={T}", "", false, 223, "f\\xFF1"},
      {"NulInFieldName", "&fieldchange", "f2%0001=x&fresh={T}", "", false, 223, "f2\\x0001"},
      {"AnotherCommandsField", "&post", "fresh={T}&note=%C3%28", "", false, 223, "note"},
      {"HugeFieldName", "&fieldchange", std::string(5000, 'n') + "%FF=x&fresh={T}", "", false, 223,
       std::string(64, 'n') + "..."},
      {"UploadNameNotUtf8", "&flup=208", "", "\xFF.txt", false, 223, "file"},
      {"NulInUploadName", "&flup=208", "", std::string("a\0.txt", 6), false, 223, "file"},
      {"JsonBodyNotUtf8", "/demo/?fm=2&flt=2&fltok",
       "[{\"field\":201,\"not\":false,\"nul\":false,\"vals\":[{\"value\":\"\xC3\"}]}]", "", true,
       223, ""},
      {"QueryValueOfAPage", "/demo/?fm=2&rec=%FF", "", "", false, 400, "rec"},
      {"QueryWordOfAPage", "/demo/?%E2%82", "", "", false, 400, "\\xE2\\x82"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Token = FreshOf(B->Get(Rec).Body);
    ASSERT_FALSE(Token.empty());
    const std::string Target = C.Target[0] == '&' ? Rec + C.Target : C.Target;
    std::string Body = C.Body;
    if (const size_t T = Body.find("{T}"); T != std::string::npos) Body.replace(T, 3, Token);
    THttpReply R;
    if (!C.FileName.empty())
      R = B->Post(Target, FileBody(Token, C.FileName), MultipartType);
    else if (C.Json)
      R = B->Post(Target, Body, "application/json");
    else if (!Body.empty())
      R = B->Post(Target, Body);
    else
      R = B->Get(Target);
    EXPECT_EQ(R.Status, C.Status) << R.Body;
    EXPECT_TRUE(kx::IsValidUtf8(R.Raw)) << R.Raw;
    EXPECT_EQ(R.Header("X-Content-Type-Options"), "nosniff");
    std::string Text = R.Body;
    if (C.Status == 223) {
      Text = ErrorText(R);
      EXPECT_EQ(ErrorCode(R), 99) << R.Body;
      EXPECT_EQ(R.Header("Content-Type"), "application/json;charset=UTF-8");
    } else {
      EXPECT_TRUE(Has(R.Body, "<title>Error</title>")) << R.Body;
    }
    // The page scripts show the message as markup: its quotes are escaped.
    const std::string Message = C.Named.empty() ? "The text of the request is not valid UTF-8"
                                                : "The text of &quot;" + C.Named +
                                                      "&quot; is not valid UTF-8 or holds a NUL";
    EXPECT_TRUE(Has(Text, Message)) << Text;
  }
  // Nothing reached the record.
  EXPECT_EQ(Query("select f201 from t2 where id = 1"), "Corner Café");
  EXPECT_EQ(Query("select f208d from t2 where id = 1"), "Supply contract 2024");
}

// The change that was refused leaves the one before it to be saved, and the
// log tells what came, each line whole.
TEST_F(RequestText, TheSaveAfterARefusalKeepsWhatWasText) {
  const std::string Rec = "/demo/?fm=2&rec=2";
  const std::string Token = FreshOf(B->Get(Rec).Body);
  const std::string Name = Query("select f201 from t2 where id = 2");
  ASSERT_FALSE(Name.empty());
  ASSERT_EQ(B->Post(Rec + "&fieldchange", "f203=Calls%20on%20Mondays&fresh=" + Token).Status, 222);
  for (const char* Bad : {"f201=%FFab%C3", "f201=a%00b"}) {
    THttpReply R = B->Post(Rec + "&fieldchange", std::string(Bad) + "&fresh=" + Token);
    EXPECT_EQ(R.Status, 223) << Bad << ": " << R.Body;
  }
  THttpReply Saved = B->Post(Rec + "&post", "fresh=" + Token);
  ASSERT_EQ(Saved.Status, 222) << Saved.Body;
  EXPECT_TRUE(kx::IsValidUtf8(Saved.Raw));
  EXPECT_EQ(Query("select f201 from t2 where id = 2"), Name);
  EXPECT_EQ(Query("select f203 from t2 where id = 2"), "Calls on Mondays");
  const std::string L = Log();
  EXPECT_TRUE(kx::IsValidUtf8(L));
  EXPECT_EQ(L.find('\0'), std::string::npos);
  EXPECT_TRUE(Has(L, "The text of &quot;f201&quot; is not valid UTF-8")) << "the 223 reply's line";
}

// A login whose name or password is no text makes no session and asks no
// database: the login page shows the message as it is.
TEST_F(RequestText, ALoginOfBadTextIsRefused) {
  const struct {
    const char* Name;
    std::string Body;
    std::string Named;
  } Cases[] = {
      {"UserNotUtf8", "user=adm%FFin&pwd=admin", "user"},
      {"NulInPassword", "user=admin&pwd=ad%00min", "pwd"},
      {"OverlongSlashInUser", "user=%C0%AF&pwd=admin", "user"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBrowser Other(Server->Port());
    Other.Get("/demo/");
    const int Before = SessionCount();
    THttpReply R = Other.Post("/demo/?login", C.Body);
    EXPECT_EQ(R.Status, 223) << R.Body;
    EXPECT_EQ(ErrorCode(R), 99) << R.Body;
    EXPECT_EQ(ErrorText(R), "The text of \"" + C.Named +
                                "\" is not valid UTF-8 or holds a NUL character. Nothing "
                                "was changed.");
    EXPECT_EQ(R.Header("Content-Type"), "application/json;charset=UTF-8");
    EXPECT_TRUE(kx::IsValidUtf8(R.Raw));
    EXPECT_EQ(SessionCount(), Before);
    // The same browser logs in with text.
    EXPECT_EQ(Other.Login("demo", "admin", "admin").Status, 222);
    Other.Get("/demo/?logout");
  }
}

} // namespace
} // namespace kxtest
