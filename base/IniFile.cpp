// The INI reader of the configuration file.
#include "base/IniFile.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"

namespace kx {

namespace {

// The newline keeps the two names apart, so ("ab", "c") and ("a", "bc") give different entries.
// SetText splits at newlines, so no name it stores contains one. Both sides are lower-cased
// because lookups ignore ASCII case too, and WasRead must match whatever case the caller used.
std::string ReadKey(std::string_view Section, std::string_view Key) {
  std::string K = AsciiLowerCase(Section);
  K += '\n';
  K += AsciiLowerCase(Key);
  return K;
}

} // namespace

void TIniReader::SetText(std::string_view Text) {
  FSections.clear();
  FIgnored.clear();
  FRead.clear();
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  // Points into FSections, whose push_back may move the elements, so it is set anew right after
  // each one. Null until the first header.
  TSection* Cur = nullptr;
  size_t Pos = 0;
  int Number = 0;
  while (Pos < Text.size()) {
    size_t End = Text.find('\n', Pos);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Trim(Text.substr(Pos, End - Pos));
    Pos = End + 1;
    ++Number;
    if (Line.empty() || Line[0] == ';' || Line[0] == '#') continue;
    if (Line[0] == '[') {
      size_t Close = Line.find(']');
      // Cur stays as it was, so keys after an unclosed header still go to the section before it.
      if (Close == std::string_view::npos) { // not a section header
        FIgnored.push_back({Number, std::string(Line), false});
        continue;
      }
      std::string_view Name = Trim(Line.substr(1, Close - 1));
      Cur = const_cast<TSection*>(FindSection(Name));
      if (!Cur) {
        FSections.push_back(TSection{std::string(Name), {}});
        Cur = &FSections.back();
      }
      continue;
    }
    size_t Eq = Line.find('=');
    std::string_view Key = Eq == std::string_view::npos ? "" : Trim(Line.substr(0, Eq));
    // A line such as "=x" before any section has no key, so it is noted with OutsideSection false.
    if (!Cur || Key.empty()) { // keys before any section, lines without a key: ignored
      FIgnored.push_back({Number, std::string(Line), !Cur && !Key.empty()});
      continue;
    }
    // The first "=" divides the line: "a=b=c" gives key "a" and value "b=c".
    std::string_view Value = Trim(Line.substr(Eq + 1));
    bool Known = false;
    for (const auto& KV : Cur->Keys)
      if (SameText(KV.first, Key)) Known = true;
    if (!Known) Cur->Keys.emplace_back(std::string(Key), std::string(Value));
  }
}

std::vector<std::string> TIniReader::Sections() const {
  std::vector<std::string> R;
  for (const TSection& S : FSections)
    R.push_back(S.Name);
  return R;
}

const TIniReader::TSection* TIniReader::FindSection(std::string_view Section) const {
  for (const TSection& S : FSections)
    if (SameText(S.Name, Section)) return &S;
  return nullptr;
}

// The request is recorded before the lookup, so a key that is missing also counts as read, and so
// does one only tested by ValueExists. The pointer holds until the next SetText.
const std::string* TIniReader::FindValue(std::string_view Section, std::string_view Key) const {
  FRead.insert(ReadKey(Section, Key));
  const TSection* S = FindSection(Section);
  if (!S) return nullptr;
  for (const auto& KV : S->Keys)
    if (SameText(KV.first, Key)) return &KV.second;
  return nullptr;
}

// Goes past FindValue, so listing a section marks none of its keys as read.
std::vector<std::pair<std::string, std::string>> TIniReader::Keys(std::string_view Section) const {
  const TSection* S = FindSection(Section);
  if (!S) return {};
  return S->Keys;
}

bool TIniReader::WasRead(std::string_view Section, std::string_view Key) const {
  return FRead.count(ReadKey(Section, Key)) > 0;
}

bool TIniReader::SectionExists(std::string_view Section) const {
  return FindSection(Section) != nullptr;
}

bool TIniReader::ValueExists(std::string_view Section, std::string_view Key) const {
  return FindValue(Section, Key) != nullptr;
}

std::string TIniReader::ReadString(std::string_view Section, std::string_view Key,
                                   std::string_view Default) const {
  const std::string* V = FindValue(Section, Key);
  if (!V || V->empty()) return std::string(Default);
  return *V;
}

int32_t TIniReader::ReadInteger(std::string_view Section, std::string_view Key,
                                int32_t Default) const {
  const std::string* V = FindValue(Section, Key);
  int32_t R = 0;
  if (!V || V->empty() || !TryStrToInt(*V, R)) return Default;
  return R;
}

bool TIniReader::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
  const std::string* V = FindValue(Section, Key);
  if (!V || V->empty()) return Default;
  // Only the first character counts: "10" is true, "true" is false.
  return (*V)[0] == '1';
}

} // namespace kx
