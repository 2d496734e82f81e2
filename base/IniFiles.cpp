/*
 * Parses a file into sections of lines, answers typed reads from that list and writes the list
 * back as text. Element 0 of the section list is unnamed and holds what precedes the first header;
 * named lookups start at element 1. The typed readers and the stream functions go through
 * ReadString and WriteString, so conversion is done on text at each call. Every edit ends in
 * Changed, which marks the object dirty and, unless updates are cached, rewrites the whole file
 * through UpdateFile.
 */
#include "base/IniFiles.h"

#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/Streams.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "base/WholeFile.h"

#include <filesystem>

namespace kx {

// The unnamed section must exist before Parse, which starts filling at FSections[0]. With the
// error code, exists() reports a failed check as false instead of throwing, so such a file is
// treated as missing.
TIniFile::TIniFile(std::string FileName, uint32_t Options)
    : FFileName(std::move(FileName)), FOptions(Options) {
  FSections.push_back(TSection{});
  std::error_code Ec;
  if (!FFileName.empty() && std::filesystem::exists(FFileName, Ec)) Parse(ReadFileText(FFileName));
}

// Without cached updates the object is still dirty here only when an earlier write threw; the
// write is then tried once more. An exception leaving a destructor would end the program, hence
// the catch.
TIniFile::~TIniFile() {
  if (!FDirty) return;
  try {
    UpdateFile();
  } catch (...) {
    // A destructor cannot report it; a script that must know calls UpdateFile.
  }
}

void TIniFile::Detached() {
  if (FDirty) UpdateFile();
}

bool TIniFile::Same(std::string_view A, std::string_view B) const {
  return CaseSensitive() ? A == B : SameText(A, B);
}

// Starts at 1, so an empty name never finds the lines before the first header, though it can find
// a section written as "[]".
const TIniFile::TSection* TIniFile::Find(std::string_view Section) const {
  for (size_t I = 1; I < FSections.size(); ++I)
    if (Same(FSections[I].Name, Section)) return &FSections[I];
  return nullptr;
}

TIniFile::TSection* TIniFile::Find(std::string_view Section) {
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->Find(Section));
}

// The pointer goes into the section's Lines and is good only until lines or sections are added or
// erased. The first match wins, which is what gives a repeated key its first value.
const TIniFile::TLine* TIniFile::FindKey(std::string_view Section, std::string_view Ident) const {
  const TSection* S = Find(Section);
  if (!S) return nullptr;
  for (const TLine& L : S->Lines)
    if (L.IsKey && Same(L.Key, Ident)) return &L;
  return nullptr;
}

void TIniFile::Parse(std::string_view Text) {
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  std::vector<std::string> Lines;
  size_t Start = 0;
  // Runs one step past the end so that the last line is stored without a line break after it. CR,
  // LF and CR LF each end one line: in "a\r\nb" the CR stores "a", the LF is skipped and Start
  // becomes 3.
  for (size_t I = 0; I <= Text.size(); ++I) {
    if (I < Text.size() && Text[I] != '\n' && Text[I] != '\r') continue;
    Lines.emplace_back(Text.substr(Start, I - Start));
    if (I < Text.size() && Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  // Text that ends in a line break, or is empty, leaves one empty entry here that is no line of
  // the file.
  if (!Lines.empty() && Lines.back().empty()) Lines.pop_back();
  TSection* Cur = &FSections[0];
  for (size_t I = 0; I < Lines.size(); ++I) {
    std::string Line = Lines[I];
    // The backslash gives way to a line feed, so "k=a\" followed by "b" becomes the value "a",
    // line feed, "b". It must be the very last character, as trimming comes later. On the file's
    // last line it stays, having nothing to join.
    if (EscapeLineFeeds())
      while (!Line.empty() && Line.back() == '\\' && I + 1 < Lines.size()) {
        Line.pop_back();
        Line += "\n" + Lines[++I];
      }
    std::string_view T = Trim(Line);
    if (T.empty()) continue; // blank lines are written between sections anew
    if (T[0] == ';') {
      if (!(FOptions & ifoStripComments))
        Cur->Lines.push_back(TLine{"", "", std::string(T), false});
      continue;
    }
    if (T[0] == '[' && T.back() == ']') {
      std::string Name(Trim(T.substr(1, T.size() - 2)));
      // A repeated header continues the earlier section, so its keys and comments are written back
      // there and the second header disappears.
      TSection* Old = Find(Name);
      if (Old) {
        Cur = Old;
      } else {
        FSections.push_back(TSection{Name, {}});
        Cur = &FSections.back();
      }
      continue;
    }
    size_t Eq = T.find('=');
    if (Eq == std::string_view::npos) {
      if (!(FOptions & ifoStripInvalid)) Cur->Lines.push_back(TLine{"", "", std::string(T), false});
      continue;
    }
    std::string Value(Trim(T.substr(Eq + 1)));
    // The size test keeps a lone quote character from counting as both its opening and closing
    // quote. Only one matching pair goes: "'a'" gives "a", while a value with differing ends stays
    // whole.
    if (StripQuotes() && Value.size() > 1 && (Value[0] == '"' || Value[0] == '\'') &&
        Value.back() == Value[0])
      Value = Value.substr(1, Value.size() - 2);
    // A repeated key is stored as a line of its own, not dropped, so it survives a rewrite of the
    // file.
    Cur->Lines.push_back(TLine{std::string(Trim(T.substr(0, Eq))), Value, "", true});
  }
}

void TIniFile::Changed() {
  FDirty = true;
  if (!FCacheUpdates) UpdateFile();
}

// The text is built completely before the file is touched. FDirty is cleared only after the write
// returns, so a failed write leaves the changes pending for the next attempt.
void TIniFile::UpdateFile() {
  std::string Out;
  auto Emit = [&](const TSection& S) {
    for (const TLine& L : S.Lines) {
      if (!L.IsKey) {
        Out += L.Raw + "\n";
        continue;
      }
      std::string V = L.Value;
      // Reverses the joining in Parse: each line feed in a value becomes a backslash and a line
      // break.
      if (EscapeLineFeeds()) V = StringReplaceAll(V, "\n", "\\\n");
      Out += L.Key + "=" + V + "\n";
    }
  };
  Emit(FSections[0]);
  for (size_t I = 1; I < FSections.size(); ++I) {
    if (!Out.empty()) Out += "\n";
    Out += "[" + FSections[I].Name + "]\n";
    Emit(FSections[I]);
  }
  WriteWholeFile(FFileName, Out);
  FDirty = false;
}

bool TIniFile::SectionExists(std::string_view Section) const {
  return Find(Section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  return FindKey(Section, Ident) != nullptr;
}

// A key that is present with an empty value returns the empty text, not Default.
std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default) const {
  const TLine* L = FindKey(Section, Ident);
  return L ? L->Value : std::string(Default);
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident,
                           std::string_view Value) {
  TSection* S = Find(Section);
  if (!S) {
    FSections.push_back(TSection{std::string(Section), {}});
    S = &FSections.back();
  }
  // Looked up after the section is added, since adding one may move the others. With a repeated
  // key the first line is changed, the same one reads return.
  auto* L = const_cast<TLine*>(FindKey(Section, Ident));
  if (L)
    L->Value = std::string(Value);
  else
    S->Lines.push_back(TLine{std::string(Ident), std::string(Value), "", true});
  Changed();
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                              int32_t Default) const {
  int32_t V = 0;
  // A missing key arrives as empty text; whatever does not convert gives Default. The other
  // numeric and date readers work alike.
  return TryStrToInt(ReadString(Section, Ident, ""), V) ? V : Default;
}

int64_t TIniFile::ReadInt64(std::string_view Section, std::string_view Ident,
                            int64_t Default) const {
  int64_t V = 0;
  return TryStrToInt64(ReadString(Section, Ident, ""), V) ? V : Default;
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  std::string S = ReadString(Section, Ident, "");
  if (S.empty()) return Default;
  // A single character is true unless it is "0", so "N" reads as true. Longer text must be true,
  // false or a number: "-1" is true, "0.0" false, and "no" gives Default.
  if (S.size() == 1) return S[0] != '0';
  if (SameText(S, "true")) return true;
  if (SameText(S, "false")) return false;
  double D = 0;
  return TryStrToFloat(S, D) ? D != 0 : Default;
}

double TIniFile::ReadFloat(std::string_view Section, std::string_view Ident, double Default) const {
  double V = 0;
  return TryStrToFloat(ReadString(Section, Ident, ""), V) ? V : Default;
}

TDateTime TIniFile::ReadDate(std::string_view Section, std::string_view Ident,
                             TDateTime Default) const {
  TDateTime V = 0;
  return TryStrToDate(ReadString(Section, Ident, ""), V) ? V : Default;
}

TDateTime TIniFile::ReadDateTime(std::string_view Section, std::string_view Ident,
                                 TDateTime Default) const {
  TDateTime V = 0;
  return TryStrToDateTime(ReadString(Section, Ident, ""), V) ? V : Default;
}

TDateTime TIniFile::ReadTime(std::string_view Section, std::string_view Ident,
                             TDateTime Default) const {
  TDateTime V = 0;
  return TryStrToTime(ReadString(Section, Ident, ""), V) ? V : Default;
}

int TIniFile::ReadBinaryStream(std::string_view Section, std::string_view Name,
                               TStream& Value) const {
  std::string S = ReadString(Section, Name, "");
  // The length must be even, which also keeps S[I + 1] inside the text in the loop below.
  if (S.size() % 2) return 0;
  std::string Bytes;
  auto Digit = [](char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  };
  for (size_t I = 0; I < S.size(); I += 2) {
    int Hi = Digit(S[I]), Lo = Digit(S[I + 1]);
    if (Hi < 0 || Lo < 0) return 0;
    // For example "4A" gives 4 * 16 + 10 = 74.
    Bytes += char(Hi * 16 + Lo);
  }
  // Written only once every digit has been accepted, so a bad value leaves the stream untouched.
  Value.WriteText(Bytes);
  return int(Bytes.size());
}

void TIniFile::WriteBinaryStream(std::string_view Section, std::string_view Name, TStream& Value) {
  static const char Hex[] = "0123456789ABCDEF";
  // Rewinds first, so the whole stream is stored wherever the caller had left its position.
  Value.SetPosition(0);
  std::string Bytes = Value.ReadRest(), S;
  // C is unsigned, so the shift gives 0 to 15; a negative char would index before the table.
  for (unsigned char C : Bytes) {
    S += Hex[C >> 4];
    S += Hex[C & 15];
  }
  WriteString(Section, Name, S);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view Section) const {
  std::vector<std::string> R;
  if (const TSection* S = Find(Section))
    for (const TLine& L : S->Lines)
      if (L.IsKey) R.push_back(L.Key);
  return R;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> R;
  for (size_t I = 1; I < FSections.size(); ++I)
    R.push_back(FSections[I].Name);
  return R;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view Section) const {
  std::vector<std::string> R;
  if (const TSection* S = Find(Section))
    for (const TLine& L : S->Lines)
      if (L.IsKey) R.push_back(L.Key + "=" + L.Value);
  return R;
}

// Lines appear in stored order, with key lines rebuilt from their trimmed parts.
std::vector<std::string> TIniFile::ReadSectionRaw(std::string_view Section) const {
  std::vector<std::string> R;
  if (const TSection* S = Find(Section))
    for (const TLine& L : S->Lines)
      R.push_back(L.IsKey ? L.Key + "=" + L.Value : L.Raw);
  return R;
}

void TIniFile::EraseSection(std::string_view Section) {
  for (size_t I = 1; I < FSections.size(); ++I)
    if (Same(FSections[I].Name, Section)) {
      // Erasing shifts the later sections down, so the loop must end here. When no section
      // matches, nothing is marked changed or written.
      FSections.erase(FSections.begin() + std::ptrdiff_t(I));
      Changed();
      return;
    }
}

// Removes only the first line with this key; if the key was repeated, the next line then supplies
// its value.
void TIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  TSection* S = Find(Section);
  if (!S) return;
  for (size_t I = 0; I < S->Lines.size(); ++I)
    if (S->Lines[I].IsKey && Same(S->Lines[I].Key, Ident)) {
      S->Lines.erase(S->Lines.begin() + std::ptrdiff_t(I));
      Changed();
      return;
    }
}

// Affects later comparisons only. Sections read apart as "A" and "a" stay apart when this is
// turned off, and lookups then find the first of them.
void TIniFile::SetCaseSensitive(bool B) {
  FOptions = B ? (FOptions | ifoCaseSensitive) : (FOptions & ~uint32_t(ifoCaseSensitive));
}

void TIniFile::SetStripQuotes(bool B) {
  FOptions = B ? (FOptions | ifoStripQuotes) : (FOptions & ~uint32_t(ifoStripQuotes));
}

// The flag changes before the write, so if the write throws, caching is already off and the
// changes remain pending.
void TIniFile::SetCacheUpdates(bool B) {
  FCacheUpdates = B;
  if (!B && FDirty) UpdateFile();
}

} // namespace kx
