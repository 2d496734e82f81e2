// The message registry and the PO file reader that translates it.
#include "base/Messages.h"

#include "base/FileText.h"
#include "base/Utf8.h"

#include <deque>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace kx {

namespace {

// Message objects add themselves to one list under Lock as they are constructed, and translation
// later walks that list to point each object at a new text. A PO file is read into entries first,
// then indexed by identifier and by English text, and then matched against the list. Lock guards
// Items and Texts. Reading a message's current text takes no lock, since it goes through the
// atomic pointer in the object itself.
struct TRegistry {
  std::mutex Lock;
  std::vector<TResourceString*> Items;
  // Translated texts; a deque keeps their addresses stable while the message
  // objects point at them. Texts of an earlier translation are kept (a reader
  // may still hold a reference); translation happens once per process.
  std::deque<std::string> Texts;
};

// The function-local static is built on first call, so message objects constructed during static
// initialization in any translation unit find a ready registry.
TRegistry& Registry() {
  static TRegistry R;
  return R;
}

// --- PO syntax ---

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Reads the C string literal at the start of S (after blanks) into Out.
// False when S holds no complete literal.
bool ReadPoString(std::string_view S, std::string& Out) {
  // Decoded characters are appended to Out without clearing it, which lets the caller join
  // continued lines. On false, Out keeps what was decoded so far.
  size_t I = 0;
  while (I < S.size() && (S[I] == ' ' || S[I] == '\t'))
    ++I;
  if (I >= S.size() || S[I] != '"') return false;
  ++I;
  while (I < S.size()) {
    char C = S[I++];
    if (C == '"') return true;
    if (C != '\\') {
      Out += C;
      continue;
    }
    if (I >= S.size()) return false;
    char E = S[I++];
    switch (E) {
    case 'n':
      Out += '\n';
      break;
    case 't':
      Out += '\t';
      break;
    case 'r':
      Out += '\r';
      break;
    case 'a':
      Out += '\a';
      break;
    case 'b':
      Out += '\b';
      break;
    case 'f':
      Out += '\f';
      break;
    case 'v':
      Out += '\v';
      break;
    // At most two hex digits are taken, so \x41B gives "A" (4 * 16 + 1 = 65) followed by "B". With
    // no digit after it, the x stands for itself.
    case 'x': {
      int V = 0, N = 0;
      while (I < S.size() && N < 2 && HexValue(S[I]) >= 0)
        V = V * 16 + HexValue(S[I++]), ++N;
      if (N == 0)
        Out += 'x';
      else
        Out += char(V);
      break;
    }
    default:
      if (E >= '0' && E <= '7') {
        // Up to three octal digits: \101 gives 65, "A". The mask matters above \377, as \777 is
        // 511 and becomes 255.
        int V = E - '0', N = 1;
        while (I < S.size() && N < 3 && S[I] >= '0' && S[I] <= '7')
          V = V * 8 + (S[I++] - '0'), ++N;
        Out += char(V & 0xFF);
      } else {
        Out += E; // \" \\ \' \? and anything unknown stand for themselves
      }
    }
  }
  return false;
}

bool StartsWith(std::string_view S, std::string_view P) {
  return S.substr(0, P.size()) == P;
}

std::string LowerAscii(std::string_view S) {
  return AsciiLowerCase(S);
}

} // namespace

// FCurrent points into the object itself, so a message has a valid text before any translation is
// loaded.
TResourceString::TResourceString(const char* Id, const char* Default)
    : FId(Id), FDefault(Default), FDefaultText(Default), FCurrent(&FDefaultText) {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  R.Items.push_back(this);
}

// The first registered match wins, and its text is copied out.
std::string ResourceText(std::string_view Id) {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  for (TResourceString* S : R.Items)
    if (SameText(S->Id(), Id)) return S->Text();
  return {};
}

std::vector<std::string> ResourceIds() {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  std::vector<std::string> Ids;
  for (TResourceString* S : R.Items)
    Ids.emplace_back(S->Id());
  return Ids;
}

std::vector<TPoEntry> ParsePoText(std::string_view Text) {
  std::vector<TPoEntry> Entries;
  TPoEntry Cur;
  bool HasContent = false; // Cur holds something
  bool HasMsgStr = false;  // Cur has reached its msgstr: the next keyword starts a new entry
  std::string* Target = nullptr;
  std::string Ignored;
  // Dropping Target as well means a stray quoted line after a blank line is not added to the
  // finished entry.
  auto Flush = [&] {
    if (HasContent) Entries.push_back(std::move(Cur));
    Cur = TPoEntry();
    HasContent = HasMsgStr = false;
    Target = nullptr;
  };
  if (StartsWith(Text, "\xEF\xBB\xBF")) Text.remove_prefix(3);
  size_t Pos = 0;
  // The bound is inclusive, yet the loop ends: the last line sets Pos to size + 1. Text ending in
  // LF yields one more empty line, which merely flushes.
  while (Pos <= Text.size()) {
    size_t End = Text.find('\n', Pos);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Trim(Text.substr(Pos, End - Pos));
    Pos = End + 1;
    if (Line.empty()) {
      Flush();
      continue;
    }
    if (Line[0] == '#') {
      // Comments stand before the entry they describe, so one that follows a msgstr opens the next
      // entry even without a blank line between.
      if (HasMsgStr) Flush();
      Target = nullptr;
      if (StartsWith(Line, "#~")) continue; // obsolete entry
      if (StartsWith(Line, "#:")) {
        std::istringstream Words{std::string(Line.substr(2))};
        for (std::string W; Words >> W;)
          Cur.References.push_back(W);
        HasContent = true;
      } else if (StartsWith(Line, "#,")) {
        if (Line.find("fuzzy") != std::string_view::npos) Cur.Fuzzy = true;
        HasContent = true;
      }
      continue;
    }
    if (Line[0] == '"') {
      if (Target) ReadPoString(Line, *Target);
      continue;
    }
    // Stopping at a quote too accepts a keyword with no blank before its text. Rest keeps the
    // quote for ReadPoString.
    size_t KeyEnd = Line.find_first_of(" \t\"");
    std::string_view Key = Line.substr(0, KeyEnd);
    std::string_view Rest =
        KeyEnd == std::string_view::npos ? std::string_view() : Line.substr(KeyEnd);
    if ((Key == "msgctxt" || Key == "msgid") && HasMsgStr) Flush();
    Target = nullptr;
    if (Key == "msgctxt")
      Target = &Cur.MsgCtxt;
    else if (Key == "msgid")
      Target = &Cur.MsgId;
    else if (Key == "msgstr" || Key == "msgstr[0]") {
      Target = &Cur.MsgStr;
      HasMsgStr = true;
    } else if (StartsWith(Key, "msgid_plural") || StartsWith(Key, "msgstr[")) {
      // Plural forms other than [0] go to a throwaway string, so their continued lines do not end
      // up in MsgStr.
      Target = &Ignored;
      HasMsgStr = HasMsgStr || StartsWith(Key, "msgstr[");
    } else {
      continue; // not PO syntax: skipped
    }
    HasContent = true;
    Target->clear();
    // A malformed literal leaves the field empty instead of half decoded; an entry with an empty
    // msgid or msgstr is later skipped.
    if (!ReadPoString(Rest, *Target)) Target->clear();
  }
  Flush();
  return Entries;
}

int TranslateResourceStrings(const std::string& PoFileName) {
  TFileText File = TFileText::Read(PoFileName);
  if (!File) return -1;
  const std::string& Text = File.Text();

  std::unordered_map<std::string, std::string> ById, ByMsgId;
  for (TPoEntry& E : ParsePoText(Text)) {
    // The empty msgid test also drops the header entry.
    if (E.Fuzzy || E.MsgStr.empty() || E.MsgId.empty()) continue;
    for (const std::string& Ref : E.References) {
      size_t Dot = Ref.rfind('.');
      // "kxwebsrv.rsIncorrectUserOrPwd" is indexed as "rsincorrectuserorpwd". As emplace keeps an
      // existing key, the first entry wins on duplicates.
      std::string Id = LowerAscii(Dot == std::string::npos ? Ref : Ref.substr(Dot + 1));
      ById.emplace(std::move(Id), E.MsgStr);
    }
    ByMsgId.emplace(E.MsgId, E.MsgStr);
  }

  TRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  int Count = 0;
  for (TResourceString* S : R.Items) {
    const std::string* Found = nullptr;
    // The identifier is tried first, so two messages with the same English text can be translated
    // differently.
    if (auto It = ById.find(LowerAscii(S->Id())); It != ById.end())
      Found = &It->second;
    else if (auto It2 = ByMsgId.find(S->Default()); It2 != ByMsgId.end())
      Found = &It2->second;
    if (!Found) {
      // A message without a match returns to English, so no text of an earlier translation stays
      // mixed in with the new ones.
      S->ResetText();
      continue;
    }
    // The text is stored before its address is published, so a concurrent reader sees a complete
    // string.
    R.Texts.push_back(*Found);
    S->SetText(&R.Texts.back());
    ++Count;
  }
  return Count;
}

int TranslateMessages(const std::string& AppDir, std::string_view Language) {
  std::string Path = AppDir;
  // "/opt/app" with "de" gives "/opt/app/languages/kxwebsrv.de.po"; an empty AppDir leaves the
  // path relative to the current directory.
  if (!Path.empty() && Path.back() != '/') Path += '/';
  Path += "languages/kxwebsrv.";
  Path += Language;
  Path += ".po";
  return TranslateResourceStrings(Path);
}

// Texts is not cleared here, so references obtained before the reset stay valid.
void ResetResourceStrings() {
  TRegistry& R = Registry();
  std::lock_guard<std::mutex> G(R.Lock);
  for (TResourceString* S : R.Items)
    S->ResetText();
}

} // namespace kx
