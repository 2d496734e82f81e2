#include "render/HighlightWords.h"

#include "base/TextHelpers.h"
#include "base/Utf8.h"

#include <algorithm>
#include <cstddef>

namespace kx {

namespace {

constexpr size_t MaxRuns = 1000;
constexpr size_t MaxTail = 8096;

// The characters of S lower-cased one by one, and where each starts in S
// (with S.size() after the last).
struct TLowered {
  std::u32string Chars;
  std::vector<size_t> Starts;
};

TLowered Lowered(std::string_view S) {
  TLowered R;
  for (size_t Pos = 0; Pos < S.size();) {
    R.Starts.push_back(Pos);
    R.Chars += Utf8LowerChar(DecodeUtf8(S, Pos));
  }
  R.Starts.push_back(S.size());
  return R;
}

struct TRun {
  size_t Start;
  size_t End; // one past the last character
};

// Adds the occurrence [Start, End): merged with every run it shares a
// character with, else a run of its own while there is room.
void AddOccurrence(std::vector<TRun>& Runs, size_t Start, size_t End) {
  TRun Merged{Start, End};
  bool Overlaps = false;
  // A merged run may reach runs the occurrence alone did not: repeat until
  // nothing more joins.
  for (bool Joined = true; Joined;) {
    Joined = false;
    for (size_t I = 0; I < Runs.size(); ++I) {
      if (Runs[I].Start >= Merged.End || Merged.Start >= Runs[I].End) continue;
      Merged.Start = std::min(Merged.Start, Runs[I].Start);
      Merged.End = std::max(Merged.End, Runs[I].End);
      Runs.erase(Runs.begin() + std::ptrdiff_t(I));
      Overlaps = Joined = true;
      break;
    }
  }
  if (Overlaps || Runs.size() < MaxRuns) Runs.push_back(Merged);
}

} // namespace

std::vector<std::string> SearchWords(std::string_view Typed) {
  std::vector<std::string> Words;
  std::string Word;
  auto Flush = [&] {
    if (!Word.empty()) Words.push_back(Word);
    Word.clear();
  };
  for (size_t Pos = 0; Pos < Typed.size();) {
    char32_t C = DecodeUtf8(Typed, Pos);
    if (C == U' ') {
      Flush();
      continue;
    }
    AppendUtf8(Word, Utf8LowerChar(C));
  }
  Flush();
  std::stable_sort(Words.begin(), Words.end(), [](const std::string& A, const std::string& B) {
    return Utf8Length(A) > Utf8Length(B);
  });
  return Words;
}

std::string HighlightWords(std::string_view Text, const std::vector<std::string>& Words) {
  if (Words.empty()) return StrToHtml(Text);
  const TLowered T = Lowered(Text);
  std::vector<TRun> Runs;
  for (const std::string& W : Words) {
    const std::u32string Word = Lowered(W).Chars;
    if (Word.empty()) continue;
    for (size_t From = 0;;) {
      size_t At = T.Chars.find(Word, From);
      if (At == std::u32string::npos) break;
      AddOccurrence(Runs, At, At + Word.size());
      From = At + Word.size();
    }
  }
  std::sort(Runs.begin(), Runs.end(),
            [](const TRun& A, const TRun& B) { return A.Start < B.Start; });
  auto Piece = [&](size_t From, size_t To) {
    return StrToHtml(Text.substr(T.Starts[From], T.Starts[To] - T.Starts[From]));
  };
  std::string Html;
  size_t Pos = 0;
  for (const TRun& R : Runs) {
    Html += Piece(Pos, R.Start) + "<b>" + Piece(R.Start, R.End) + "</b>";
    Pos = R.End;
  }
  return Html + Piece(Pos, std::min(T.Chars.size(), Pos + MaxTail));
}

} // namespace kx
