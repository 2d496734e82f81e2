// The streaming multipart reader: fields in order, files in temporary
// files, the same result whatever the pieces the body arrives in, and a
// clear error for broken bodies.
#include "server/Multipart.h"
#include "base/FileText.h"
#include "base/HttpTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kx {
namespace {

// KX_TEST_TMP is used only when it is set and not empty, since building a string from a null
// pointer is undefined. The directory may exist already, so tests can share it.
std::string TempDir() {
  const char* T = std::getenv("KX_TEST_TMP");
  std::string D =
      (T && *T ? std::string(T) : std::filesystem::temp_directory_path().string()) + "/multipart";
  std::filesystem::create_directories(D);
  return D;
}

// The part with an empty filename must yield neither a file nor a field, and the preamble and
// epilogue must vanish. "\r\n--Xy" matches six of the delimiter's seven bytes before "N" differs
// from "Z", so a reader that held those bytes back must return them to the content.
const std::string Body =
    "preamble\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"id\"\r\n\r\n"
    "40\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"C:\\\\dir\\\\a \\\"b\\\".txt\"\r\n"
    "Content-Type: text/plain\r\n\r\n"
    "line1\r\n--XyNot a boundary\r\nline3\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"empty\"; filename=\"\"\r\n\r\n"
    "\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"fresh\"\r\n\r\n"
    "123\r\n"
    "--XyZ--\r\nepilogue";

TEST(Multipart, SameResultForEveryPieceSize) {
  // The whole body at once is the plain case; one byte at a time splits every boundary, header and
  // escape between two calls.
  for (size_t Piece : {Body.size(), size_t(1), size_t(2), size_t(7), size_t(64)}) {
    SCOPED_TRACE(Piece);
    // Declared outside the block so that the path outlives the parser and the last check can look
    // for the file.
    std::string Path;
    {
      TMultipartParser P("XyZ", TempDir());
      for (size_t I = 0; I < Body.size(); I += Piece)
        P.Feed(std::string_view(Body).substr(I, Piece));
      P.Finish();
      ASSERT_EQ(P.Fields.size(), 2u);
      EXPECT_EQ(P.Fields[0], (std::pair<std::string, std::string>{"id", "40"}));
      EXPECT_EQ(P.Fields[1], (std::pair<std::string, std::string>{"fresh", "123"}));
      ASSERT_EQ(P.Files.size(), 1u);
      EXPECT_EQ(P.Files[0]->FieldName(), "file");
      // The escapes are undone before the path is cut: C:\\dir\\a \"b\".txt becomes C:\dir\a
      // "b".txt, and the part after the last backslash stays.
      EXPECT_EQ(P.Files[0]->FileName(), "a \"b\".txt");
      EXPECT_EQ(P.Files[0]->ContentType(), "text/plain");
      Path = P.Files[0]->TempPath();
      EXPECT_EQ(ReadFileText(Path), "line1\r\n--XyNot a boundary\r\nline3");
      // 5 + 2 + 18 + 2 + 5 bytes: the line break before the closing delimiter belongs to the
      // delimiter, not to the file.
      EXPECT_EQ(P.Files[0]->Size, 32u);
    }
    EXPECT_FALSE(std::filesystem::exists(Path)) << "the temporary file goes with the request";
  }
}

// Browsers send a file's name as the user's system wrote it, backslashes
// and all; only a quote or a backslash after a backslash is escaped. The
// name keeps its last part.
TEST(Multipart, AFileKeepsTheLastPartOfItsName) {
  // In the fifth case, cutting at the last backslash before undoing the escapes would leave only
  // ".txt with its stray quote.
  const std::pair<const char*, const char*> Cases[] = {
      {"C:\\Users\\me\\contract.txt", "contract.txt"},
      {"C:\\\\Users\\\\me\\\\contract.txt", "contract.txt"},
      {"\\\\server\\share\\a.txt", "a.txt"},
      {"a/b/c/x.txt", "x.txt"},
      {"dir\\a \\\"b\\\".txt", "a \"b\".txt"},
      {"plain.txt", "plain.txt"},
  };
  for (auto& [Sent, Kept] : Cases) {
    SCOPED_TRACE(Sent);
    TMultipartParser P("B", TempDir());
    P.Feed(std::string("--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"") + Sent +
           "\"\r\n\r\nx\r\n--B--\r\n");
    P.Finish();
    ASSERT_EQ(P.Files.size(), 1u);
    EXPECT_EQ(P.Files[0]->FileName(), Kept);
  }
}

TEST(Multipart, BrokenBodiesAreRefused) {
  const std::pair<const char*, const char*> Cases[] = {
      {"--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue",
       "closing boundary missing"},
      {"no boundary at all", "closing boundary missing"},
      {"--Bxx", "malformed boundary line"},
  };
  for (auto& [Text, Why] : Cases) {
    SCOPED_TRACE(Text);
    TMultipartParser P("B", TempDir());
    // Either call may throw, as a missing end can be known only at Finish. An exception of another
    // type leaves the loop and fails the test.
    try {
      P.Feed(Text);
      P.Finish();
      ADD_FAILURE() << "accepted";
    } catch (const EMultipartError& E) {
      EXPECT_NE(std::string(E.what()).find(Why), std::string::npos) << E.what();
    }
  }
  TMultipartLimits Small;
  Small.MaxHeaderBytes = 64;
  // The 200 header bytes have no line end, so the limit of 64 must stop them within Feed, without
  // waiting for the header to be complete.
  TMultipartParser P("B", TempDir(), Small);
  EXPECT_THROW(P.Feed("--B\r\n" + std::string(200, 'h')), EMultipartError);
}

TEST(Multipart, BoundaryFromContentType) {
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=----abc"), "----abc");
  EXPECT_EQ(MultipartBoundary("Multipart/Form-Data; charset=utf-8; boundary=\"q r\""), "q r");
  EXPECT_EQ(MultipartBoundary("application/x-www-form-urlencoded"), "");
  EXPECT_EQ(MultipartBoundary("multipart/form-data"), "");
  // 71 characters is one more than a boundary may have; the result is then empty, as for a missing
  // boundary or another content type.
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" + std::string(71, 'x')), "");
}

TEST(Response, HeaderValuesCannotSplitTheReply) {
  TResponse R;
  R.SetHeader("Cache-Control", "no-store");
  // Names compare without regard to case, so the second call replaces the first value and one
  // header remains.
  R.SetHeader("cache-control", "no-cache");
  EXPECT_EQ(R.GetHeader("Cache-Control"), "no-cache");
  EXPECT_EQ(R.Headers().size(), 1u);
  for (const char* Bad : {"a\r\nSet-Cookie: x=1", "a\nb", "a\rb"})
    EXPECT_THROW(R.SetHeader("Location", Bad), EInvalidOperation) << Bad;
  EXPECT_THROW(R.AddCookie({"x", "1\r\nLocation: /", false}), EInvalidOperation);
  // A semicolon would end the value and let the rest pass as an attribute of the cookie.
  EXPECT_THROW(R.AddCookie({"x", "1; Path=/", false}), EInvalidOperation);
  EXPECT_EQ(TResponse::CookieHeader({"sales_browserid", "ID", false}),
            "sales_browserid=ID; HttpOnly; SameSite=Lax");
  EXPECT_EQ(TResponse::CookieHeader({"s", "v", true}), "s=v; HttpOnly; SameSite=Lax; Secure");
}

TEST(Response, SetCookieReplacesOneOfTheSameName) {
  TResponse R;
  R.AddCookie({"a_browserid", "OLD", false});
  R.AddCookie({"a_starturl", "?fm=1", false});
  for (int I = 0; I < 20; ++I) // the list grows meanwhile
    R.SetCookie({"a_browserid", "NEW" + std::to_string(I), false});
  R.SetCookie({"b", "1", false});
  ASSERT_EQ(R.Cookies().size(), 3u);
  // The replaced cookie keeps its place at the front, and a new name goes to the end.
  EXPECT_EQ(R.Cookies()[0].Value, "NEW19");
  EXPECT_EQ(R.Cookies()[1].Name, "a_starturl");
  EXPECT_EQ(R.Cookies()[2].Name, "b");
  EXPECT_THROW(R.SetCookie({"a_browserid", "x; Path=/", false}), EInvalidOperation);
  // The value is checked before the old cookie is touched, so a refused call changes nothing.
  EXPECT_EQ(R.Cookies()[0].Value, "NEW19");
}

} // namespace
} // namespace kx
