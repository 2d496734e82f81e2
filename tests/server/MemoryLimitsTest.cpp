// Memory that runs out, and the budget of pixels decoded at once, over
// HTTP: a request that meets the end of memory is answered 503 with a
// sentence and logged, the next is served; a picture the image library
// cannot allocate says so; an upload past the budget waits, then is told
// to try again, and the picture the page shows stays.
#include "SessionFixture.h"

#include "SamplePictures.h"
#include "TestWaits.h"
#include "model/PictureDecode.h"
#include "model/Pictures.h"
#include "server/MainServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <string>

namespace kxtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const Multipart = "multipart/form-data; boundary=kxb";

std::string UploadBody(const std::string& Token, const std::string& Content) {
  return "--kxb\r\nContent-Disposition: form-data; name=\"fresh\"\r\n\r\n" + Token +
         "\r\n--kxb\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.png\""
         "\r\nContent-Type: image/png\r\n\r\n" +
         Content + "\r\n--kxb--\r\n";
}

// Uploads Picture into customer 1's photo; the reply.
THttpReply UploadPhoto(TBrowser& B, const std::string& Picture) {
  const std::string Token = FreshOf(B.Get("/demo/?fm=2&rec=1").Body);
  return B.Post("/demo/?fm=2&rec=1&imgup=207", UploadBody(Token, Picture), Multipart);
}

const std::string& DemoDb() {
  static const std::string Path = BuildDemoDatabase("memory");
  return Path;
}

TEST(OutOfMemory, ARequestThatRunsOutIsAnswered503AndTheNextIsServed) {
  TInProcessServer Server("oom", "[demo]\nDatabase=" + DemoDb() + "\n", "DebugMode=0\n");
  bool Failed = false;
  Server.Server().BeforeDesignLoad = [&](kx::TMetaData&) {
    if (Failed) return;
    Failed = true;
    throw std::bad_alloc();
  };
  TBrowser B(Server.Port());
  B.Get("/demo/");
  THttpReply R = B.Login("demo", "admin", "admin");
  EXPECT_EQ(R.Status, 503) << R.Body;
  EXPECT_EQ(ErrorText(R), "The server ran short of memory and could not finish this request. "
                          "Try again in a moment.");
  const std::string Log = Server.Folder().Log();
  EXPECT_NE(Log.find("Out of memory: POST /demo/?login from 127.0.0.1 answered 503: "),
            std::string::npos)
      << Log;
  EXPECT_EQ(Log.find("Connect error"), std::string::npos) << Log;
  EXPECT_EQ(LogInToDemo(B), "?fm=2");
}

// The sanitizers' allocator can refuse one large allocation and serve every
// other; a plain build has no such cap (an address-space limit starves the
// whole process, the engine first), so the case needs the sanitized build.
bool SanitizedBuild() {
  return ::dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
}

TEST(OutOfMemory, APictureTheLibraryCannotAllocateSaysSo) {
  if (!SanitizedBuild()) GTEST_SKIP() << "needs AddressSanitizer's max_allocation_size_mb";
  const int Port = FreePort();
  TAppFolder Folder("oom-picture", "[Server]\nPort=" + std::to_string(Port) +
                                       "\nLanguage=en\nDebugMode=0\n\n[demo]\n"
                                       "Database=demo.fdb\nSessionTime=60\n");
  fs::copy_file(DemoDb(), Folder.Dir() + "demo.fdb");
  // An interlaced PNG is read by gd in full, into one block of 4800 x 4800
  // x 3 bytes before its raster: more than the cap.
  TServerProcess P(Folder, {},
                   {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:"
                                    "max_allocation_size_mb=64"});
  ASSERT_TRUE(P.WaitListening(Port)) << P.Output();
  TBrowser B(Port);
  ASSERT_EQ(LogInToDemo(B), "?fm=2");
  THttpReply R = UploadPhoto(B, kx::test::SolidPicture(4800, 4800, kx::pfPng, true));
  EXPECT_EQ(R.Status, 503) << R.Body;
  EXPECT_EQ(ErrorText(R), "The server has too little memory free to read a picture of "
                          "4800 × 4800 pixels. Try again later.");
  EXPECT_NE(Folder.Log().find("Out of memory: an uploaded picture could not be read"),
            std::string::npos)
      << Folder.Log();
  // A picture it can read is taken.
  EXPECT_EQ(UploadPhoto(B, kx::test::SolidPicture(300, 200)).Status, 222);
}

TEST(PictureBudget, AnUploadPastTheBudgetWaitsAndThenIsToldToTryAgain) {
  TInProcessServer Server("budget", "[demo]\nDatabase=" + DemoDb() + "\n",
                          "DebugMode=0\nPicturePixelBudget=1\n");
  TBrowser B(Server.Port());
  ASSERT_EQ(LogInToDemo(B), "?fm=2");
  const std::string Photo = kx::test::SolidPicture(300, 200);
  {
    // Other decodes hold the whole budget for longer than an upload waits.
    kx::TPixelLease Others = kx::LeasePixels(1'000'000);
    const auto Start = std::chrono::steady_clock::now();
    THttpReply R = UploadPhoto(B, Photo);
    EXPECT_GE(std::chrono::steady_clock::now() - Start, kx::PictureBudgetWait);
    EXPECT_EQ(R.Status, 503) << R.Body;
    EXPECT_EQ(ErrorText(R),
              "The server is reading too many pictures at once. Try again in a moment.");
    // The page keeps its photo: nothing was stored.
    const std::string Page = B.Get("/demo/?fm=2&rec=1&imgvw=207").Body;
    EXPECT_NE(Page.find("2-1-207f.png"), std::string::npos) << Page;
  }
  // Given back while an upload waits, the budget takes it.
  kx::TPixelLease Others = kx::LeasePixels(1'000'000);
  std::thread GiveBack([&] {
    std::this_thread::sleep_for(200ms);
    Others.Release();
  });
  EXPECT_EQ(UploadPhoto(B, Photo).Status, 222);
  GiveBack.join();
  B.Post("/demo/?fm=2&rec=1&cancel", "");
}

} // namespace
} // namespace kxtest
