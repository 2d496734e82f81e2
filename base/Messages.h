// The program's message table: every text shown to users has an identifier
// beginning "rs" and an English default, declared with KX_RESOURCESTRING in
// whatever folder uses it. Declared strings register themselves in one
// process-wide registry; at start-up the registry is translated from the GNU
// gettext PO file "kxwebsrv.<language>.po" of the "languages" folder, after
// which the texts are read-only.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One message of the table. Objects of this class are meant to have static
// storage duration (they register themselves and are never unregistered).
class TResourceString {
public:
  TResourceString(const char* Id, const char* Default);
  TResourceString(const TResourceString&) = delete;
  TResourceString& operator=(const TResourceString&) = delete;

  const char* Id() const { return FId; }
  const char* Default() const { return FDefault; }
  // The current text: the translation when one was loaded, else the default.
  const std::string& Text() const { return *FCurrent.load(std::memory_order_acquire); }
  operator const std::string&() const { return Text(); }

  // Used by the registry only.
  void SetText(const std::string* S) { FCurrent.store(S, std::memory_order_release); }
  void ResetText() { FCurrent.store(&FDefaultText, std::memory_order_release); }

private:
  const char* FId;
  const char* FDefault;
  std::string FDefaultText;
  std::atomic<const std::string*> FCurrent;
};

// Defines the message object Name with its English default. Use it at
// namespace scope in a header (the object is an inline variable) or a .cpp.
// The identifier is the lower-case name, e.g.
//   KX_RESOURCESTRING(rsincorrectuserorpwd, "Incorrect user or password");
#define KX_RESOURCESTRING(Name, DefaultText)                                                       \
  inline ::kx::TResourceString Name {                                                              \
#Name, DefaultText                                                                             \
  }

// The current text of the message with that identifier (ASCII
// case-insensitive); the empty text when no such message is declared.
std::string ResourceText(std::string_view Id);
// The identifiers of every declared message, in registration order.
std::vector<std::string> ResourceIds();

// --- PO files ---

// One entry of a PO file. Texts are decoded (continued lines joined, C
// escapes resolved). References are the words of the "#:" comments.
struct TPoEntry {
  std::vector<std::string> References;
  std::string MsgCtxt;
  std::string MsgId;
  std::string MsgStr; // msgstr, or msgstr[0] of a plural entry
  bool Fuzzy = false;
};

// Reads the entries of a PO text. Lines it does not understand are skipped;
// the header entry (empty msgid) is returned like any other.
std::vector<TPoEntry> ParsePoText(std::string_view Text);

// Translates the declared messages from a PO file: an entry applies to the
// message named by the part after the last "." of one of its "#:" references
// (e.g. "kxwebsrv.rsincorrectuserorpwd"), or else to every message whose
// English default equals its msgid. Fuzzy entries and empty translations are
// ignored. Returns the number of messages translated, or -1 when the file
// does not exist or cannot be read (the texts are then left as they were).
int TranslateResourceStrings(const std::string& PoFileName);
// The start-up step: AppDir + "languages/kxwebsrv." + Language + ".po".
// A missing file keeps the English texts; nothing is logged.
int TranslateMessages(const std::string& AppDir, std::string_view Language);
// Puts every message back to its English default (for tests).
void ResetResourceStrings();

} // namespace kx
