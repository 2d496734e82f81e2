// What the controls of a record page cost: one round makes the record set
// of the controls fixture form (a control of every class), opens record 1
// (with a thumbnail, no picture to scale), renders the data-state input and
// every control, and deletes the record set. The anchor runs the record
// set's statement bare through the ISC API on a connection of its own and
// fetches its row. The two take turns; medians of each are printed with
// their ratio (target at most 2). Apart from that, the same round on record
// 2, whose picture is decoded and scaled afresh every time.
// The anchor does: prepare, execute and fetch the record's select on a
// connection of its own. It does not do: the record set, its form copy,
// the lookups, the thumbnail or any HTML.
//
//   bench_controls [scratch folder, default $KX_BENCH_TMP or /tmp] [rounds, default 300]
#include "bench/BenchReport.h"
#include "bench/db/BareFetch.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/KxDataSet.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/Pictures.h"
#include "render/HtmlShow.h"

#include <gd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

std::string Picture(int W, int H) {
  gdImagePtr Im = gdImageCreateTrueColor(W, H);
  for (int Y = 0; Y < H; Y += 8)
    gdImageFilledRectangle(Im, 0, Y, W - 1, Y + 3, gdTrueColor(Y % 256, 90, 200));
  int Size = 0;
  void* P = gdImagePngPtr(Im, &Size);
  std::string S(static_cast<char*>(P), size_t(Size));
  gdFree(P);
  gdImageDestroy(Im);
  return S;
}

std::string Hex(const std::string& Bytes) {
  static const char D[] = "0123456789ABCDEF";
  std::string S;
  for (unsigned char C : Bytes) {
    S += D[C >> 4];
    S += D[C & 15];
  }
  return S;
}

// One round: the record page's record set and the HTML of its controls;
// Rendering gets the time of the HTML alone.
size_t RenderRound(TSession& S, const TkxForm& Design, int64_t RecId, double& Rendering) {
  TSsRecordSet& RS = S.AddRecordSet(Design);
  RS.OpenRecord(RecId);
  auto T0 = Clock::now();
  THtmlShow H;
  H.Session = &S;
  H.RecordSet = &RS;
  std::string Html = H.RenderDataState() + H.RenderControls(*RS.OwnForm()) + H.GetStyleSheet();
  Rendering = bench::Seconds(T0);
  S.FormRecordSets().DeleteRecordSet(&RS);
  return Html.size();
}

} // namespace

int main(int Argc, char** Argv) {
  const std::string Dir = bench::ScratchFolder(Argc, Argv, "controls");
  int Rounds = Argc > 2 ? std::atoi(Argv[2]) : 300;
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_controls: the number of rounds must be positive\n");
    return 2;
  }
  int Status = 0;
  try {
    std::string Path = Dir + "/controls.fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    SetDBClient(Client);
    TAppDatabaseBuilder(Client, KX_BENCH_DESIGN_DIR).Build(Path);
    {
      TDBEngine E(Client);
      E.SetDatabase(Path);
      E.Connect();
      E.Execute("update t2 set f223 = x'" + Hex(Picture(60, 60)) +
                "', f223src = 'badge.png', f223thumb = x'" + Hex(Picture(40, 40)) +
                "' where id = 1;"
                "update t2 set f222 = x'" +
                Hex(Picture(1600, 1200)) + "', f222src = 'photo.png' where id = 2");
    }
    SetAppDir(Dir + "/");
    AppSettings().LoadFromText("[Controls]\nDatabase=" + Path + "\n");

    TMetaManager Designs;
    {
      TSession S("bench", "Controls");
      S.OpenDesign(Designs, "Controls");
      S.RoleId = -1;
      S.FormId = 2;
      const TkxForm& Design = *S.GetFormMan().FindForm(2);

      std::string Statement;
      {
        TSsRecordSet& RS = S.AddRecordSet(Design);
        RS.OpenRecord(1);
        Statement = RS.Data().SQL;
        S.FormRecordSets().DeleteRecordSet(&RS);
      }
      TFbConnection Conn(Client);
      Conn.DatabaseName = Path;
      Conn.Open();
      TFbTransaction Trans(Conn);
      Trans.Params = {"read", "read_committed", "rec_version", "nowait"};
      long Check = 0, Rows = 0;

      std::vector<double> Round, Anchor, Scaled, Html;
      size_t Size = 0;
      for (int R = 0; R < Rounds; ++R) {
        S.RecId = 1;
        auto T0 = Clock::now();
        double Rendering = 0;
        Size = RenderRound(S, Design, 1, Rendering);
        Round.push_back(bench::Seconds(T0));
        Html.push_back(Rendering);
        Anchor.push_back(bench::BareFetch(Conn, Trans, Statement, Check, Rows));
      }
      if (Rows != 1) throw Exception("the bare statement fetched no record");
      int ScaledRounds = std::max(1, Rounds / 10);
      for (int R = 0; R < ScaledRounds; ++R) {
        S.RecId = 2;
        S.CachedPictures.clear(); // decode and scale every time
        auto T0 = Clock::now();
        double Rendering = 0;
        RenderRound(S, Design, 2, Rendering);
        Scaled.push_back(bench::Seconds(T0));
      }
      Trans.Commit();
      double RoundM = Median(Round), AnchorM = Median(Anchor), ScaledM = Median(Scaled);
      std::printf("rounds:                       %d (page body %zu bytes)\n", Rounds, Size);
      std::printf("record and its controls:      %.1f us (median)\n", RoundM * 1e6);
      std::printf("the statement bare (ISC API): %.1f us (median)\n", AnchorM * 1e6);
      std::printf("ratio:                        %.2f (target at most 2)\n", RoundM / AnchorM);
      kxbench::ReportPair("controls record + render vs bare select", RoundM * 1e6, AnchorM * 1e6,
                          "us", "<=2");
      std::printf("of the round, the HTML alone: %.1f us (median)\n", Median(Html) * 1e6);
      std::printf("with a 1600x1200 picture scaled afresh: %.1f us (median of %d)\n", ScaledM * 1e6,
                  ScaledRounds);
      if (Check == 42) std::printf("\n"); // keeps the touched values alive
    }
    AppSettings().LoadFromText("");
    SetAppDir("");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_controls: %s\n", Err.what());
    Status = 1;
  }
  std::error_code Ec;
  std::filesystem::remove_all(Dir, Ec);
  return Status;
}
