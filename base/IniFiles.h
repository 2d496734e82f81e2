// The INI files scripts read and write (TIniFile). Unlike the configuration
// reader beside it (base/IniFile.h) this one keeps the file's comments and
// order and writes it back: at once after every change, or, with
// CacheUpdates, at UpdateFile and when the object goes. Sections and keys
// compare ASCII case-insensitively unless CaseSensitive; comments begin
// with ";"; a key given twice keeps its first value for reading.
#pragma once

#include "base/HostObject.h"
#include "base/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TStream;

// Options, as bits of their ordinals.
enum TIniFileOption : uint32_t {
  ifoStripComments = 1,   // comments are dropped when the file is read
  ifoStripInvalid = 2,    // lines that are neither key=value nor comments are dropped
  ifoEscapeLineFeeds = 4, // a line ending in "\" goes on in the next line
  ifoCaseSensitive = 8,
  ifoStripQuotes = 16, // quotes around a whole value are removed when read
  ifoFormatSettingsActive = 32,
};

class TIniFile : public HostObject {
public:
  // Reads the file when it exists (a missing file is an empty one).
  TIniFile(std::string FileName, uint32_t Options);
  ~TIniFile() override; // writes pending cached changes; errors are lost then
  // A script's Free: pending cached changes are written at once (a failure
  // reaches the script).
  void Detached() override;
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Ident) const;
  std::string ReadString(std::string_view Section, std::string_view Ident,
                         std::string_view Default) const;
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
  int64_t ReadInt64(std::string_view Section, std::string_view Ident, int64_t Default) const;
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;
  double ReadFloat(std::string_view Section, std::string_view Ident, double Default) const;
  TDateTime ReadDate(std::string_view Section, std::string_view Ident, TDateTime Default) const;
  TDateTime ReadDateTime(std::string_view Section, std::string_view Ident, TDateTime Default) const;
  TDateTime ReadTime(std::string_view Section, std::string_view Ident, TDateTime Default) const;
  // The value as hex digits, two per byte: the bytes go to Value at its
  // position; returns their number (0 for a missing or bad value).
  int ReadBinaryStream(std::string_view Section, std::string_view Name, TStream& Value) const;
  // Writes the whole of Value as hex digits.
  void WriteBinaryStream(std::string_view Section, std::string_view Name, TStream& Value);

  std::vector<std::string> ReadSection(std::string_view Section) const; // the keys
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSectionValues(std::string_view Section) const; // key=value
  std::vector<std::string> ReadSectionRaw(std::string_view Section) const;    // comments too
  void EraseSection(std::string_view Section);
  void DeleteKey(std::string_view Section, std::string_view Ident);
  // Writes the file now (EFOpenError when it cannot).
  void UpdateFile();

  const std::string& FileName() const { return FFileName; }
  bool EscapeLineFeeds() const { return FOptions & ifoEscapeLineFeeds; }
  bool CaseSensitive() const { return FOptions & ifoCaseSensitive; }
  void SetCaseSensitive(bool B);
  bool StripQuotes() const { return FOptions & ifoStripQuotes; }
  void SetStripQuotes(bool B);
  bool CacheUpdates() const { return FCacheUpdates; }
  // Turning it off writes pending changes.
  void SetCacheUpdates(bool B);
  std::string_view ImplClassName() const override { return "TIniFile"; }

private:
  struct TLine {
    std::string Key; // empty: a comment or other raw line, kept as Raw
    std::string Value;
    std::string Raw;
    bool IsKey = false;
  };
  struct TSection {
    std::string Name;
    std::vector<TLine> Lines;
  };
  bool Same(std::string_view A, std::string_view B) const;
  const TSection* Find(std::string_view Section) const;
  TSection* Find(std::string_view Section);
  const TLine* FindKey(std::string_view Section, std::string_view Ident) const;
  void Parse(std::string_view Text);
  void Changed();

  std::string FFileName;
  uint32_t FOptions;
  bool FCacheUpdates = false;
  bool FDirty = false;
  std::vector<TSection> FSections; // the first, unnamed, holds lines before any section
};

} // namespace kx
