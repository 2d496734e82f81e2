// The engine that fills a print template: a tokenizer over the template's
// markup (TXmlParser) and TXmlReport, which streams the template into the
// output once, seeking back in it to repeat a paragraph or table row per
// record of a sub-form or query, and prints fields, group headers, pictures
// and pivot tables. What differs between document formats (which element is
// a paragraph, a row or a picture) is the format profile the format routines
// set (TemplateFormats.cpp).
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxControl;
class TSsRecordSet;

// The tokens of a template.
enum TXmlTokenKind : int32_t {
  xtEnd = 0,
  xtTag = 1,     // "<...>": markup
  xtField = 2,   // "[...]"
  xtBraces = 3,  // "{...}": a template tag
  xtComment = 4, // "<!--...-->"
};

// Reads a template held in memory; seekable, so that a repeated unit is read
// again from where it started.
class TXmlParser {
public:
  explicit TXmlParser(std::string_view Buffer) : FBuf(Buffer) {}

  // The next token: one of TXmlTokenKind, or for a plain character its byte
  // value (Text holds the character). Markup: Text is everything between "<"
  // and its ">"; a nested "<" opens a level whose "<" and ">" are left out.
  // Fields and tags count their inner brackets and keep them. Start() is the
  // position of the token's first byte.
  int NextToken();
  // A field or tag whose closing bracket never came (it took the rest).
  bool Unclosed() const { return FUnclosed; }
  // The element name of a markup token: its first word ("/" in front for a
  // closing tag).
  std::string TagName() const;

  const std::string& Text() const { return FText; }
  size_t Start() const { return FStart; }
  size_t Position() const { return FPos; }
  void Seek(size_t Pos) { FPos = Pos < FBuf.size() ? Pos : FBuf.size(); }

private:
  std::string_view FBuf;
  size_t FPos = 0;
  size_t FStart = 0;
  std::string FText;
  bool FUnclosed = false;
};

// Moves every "<...>" part out of Text and answers them joined in order:
// word processors put run markup inside typed placeholders.
std::string ExtractMarkup(std::string& Text);
// A value as document text: "&", "<", ">", '"' and "'" escaped. With KeepKxV a
// "<kx:v...>" passes whole (values a print handler supplied); with XmlText the
// characters XML 1.0 forbids are dropped.
std::string EscapePrintValue(std::string_view Value, bool KeepKxV, bool XmlText);
// Every CR or LF that does not follow another becomes LineBreak; the others
// are dropped (CR LF is one break). Nothing when LineBreak is empty.
std::string ReplaceLineBreaks(std::string_view Value, std::string_view LineBreak);

struct TGroupRec {
  std::string Name;    // the group's field text
  std::string Value;   // that field's text for the record last shown
  size_t StartPos = 0; // the unit where the group's header starts
  // The first unit after the header; npos while none came (header and
  // details share one unit, which then repeats whole).
  size_t DetailPos = std::string::npos;
};

struct TDataRec {
  TSsRecordSet* RecordSet = nullptr; // null for a source a script provides
  bool IsQuery = false;
  // Form and query in simple mode: record id; other query: record number;
  // 0: not opened yet.
  int64_t SavedPos = 0;
  bool SavedById = false; // a query's SavedPos is a record id
  std::string TagKind;    // "form" or "grid" while a tag runs over the source
  std::string Name;
  size_t StartPos = std::string::npos; // start of the repeated unit of the running tag
  TDataRec* Parent = nullptr;
  std::deque<TGroupRec> Groups; // stable: the current group is held by pointer
  bool Scripted = false;
  // The session's role may not see the grid that shows this sub-form or
  // query on its form (or the sub-form at all, or its parent source is
  // hidden): its fields print empty.
  bool HiddenFromRole = false;
  // Where the source's last loop ended ("end" token) and the number of
  // seeks made until then; EndPass is never while no loop ended since the
  // last start.
  size_t EndPos = 0;
  uint64_t EndPass = UINT64_MAX;
};

// The format profile and the state of one print.
class TXmlReport {
public:
  TXmlReport();
  ~TXmlReport();
  TXmlReport(const TXmlReport&) = delete;
  TXmlReport& operator=(const TXmlReport&) = delete;

  // --- format profile ---
  std::string RowElem, ParagraphElem, LineBreak;
  std::string ImageElem, ImageAttr, LinkAttr, ImagePrefix;
  std::string FrameElem, ExtElem, WidthAttr, HeightAttr;
  bool UseRelIds = false;
  bool KeepFraction = false;
  bool IsSpreadsheet = false;
  // An XML format: forbidden characters are dropped from values, and no
  // pivot table (HTML) is written.
  bool XmlText = true;
  bool HtmlSizes = false; // size numbers follow WidthAttr/HeightAttr and '="'
  std::string ImagesDir;  // receives the picture files, with a trailing "/"
  std::string CachePath;

  // --- streams (not owned) ---
  std::string_view Source;
  std::ostream* Output = nullptr;

  // --- results ---
  std::vector<std::string> Images; // full paths of the picture files written
  std::string Errors;

  // Clears Errors, keeps the record set and builds the data sources.
  void Init(TSsRecordSet& RecordSet);
  // Evaluates Source into Output; raises the errors that abort a print.
  void Render();
  // Puts every record set back where it was and frees the sources.
  void RestorePositions();
  void AddError(const std::string& Msg);
  TDataRec* FindSource(std::string_view Name);

private:
  // A printed value: its text and, for a typed value of a spreadsheet, the
  // cell mark written before it (never part of the text, which is escaped).
  struct TFieldText {
    TFieldText() = default;
    TFieldText(std::string AText) : Text(std::move(AText)) {}
    std::string Text;
    std::string Mark;
    bool FromHandler = false;
  };

  void AddSources(TSsRecordSet& RS, TDataRec* Parent);
  void HandleMarkup();
  void HandleField();
  void HandleTag();
  void TagFormGrid(const std::string& Kind, const std::string& Param);
  void TagEnd();
  void TagGroup(const std::string& Param);
  void TagPivot(const std::string& Param);
  size_t RestartPos(TDataRec& Src);
  void WriteValue(const TFieldText& V);
  TFieldText GetFieldText(TDataRec& Src, const std::string& Field);
  TFieldText FormFieldText(TDataRec& Src, const std::string& Field);
  TFieldText QueryFieldText(TDataRec& Src, const std::string& Field);
  TFieldText Typed(std::string Text, char Type, int Decimals) const;
  TFieldText VariantText(const Variant& V) const;
  void PrintPicture(TSsRecordSet& RS, const class TkxDBImage& Image);
  void RewriteImageRef(std::string& Tag);
  void FitSize(std::string& Tag);
  bool DoPrint(int Action, const std::string& Source, const std::string& Field, std::string& Value,
               bool Accept);
  bool IsNamed(TDataRec& Src, std::string_view Name);
  // The printed record set's role may see the control (IsShownToRole): a
  // field tag of a control the role may not see prints empty.
  bool RoleMaySee(const TkxControl& Control) const;
  bool RoleMaySeeForm(int32_t FormId) const;

  TSsRecordSet* FRecordSet = nullptr;
  std::vector<std::unique_ptr<TDataRec>> FSources;
  std::unique_ptr<TXmlParser> FParser;
  // Render state.
  TDataRec* FCurrent = nullptr;
  std::vector<TDataRec*> FStack;
  TGroupRec* FGroup = nullptr;
  size_t FLastParagraph = 0, FLastRow = 0;
  bool FFormRepeat = false, FGridRepeat = false, FGroupOpen = false;
  bool FFormDetail = false, FGridDetail = false;
  uint64_t FSeeks = 0; // repeats so far: seeks back in the template
  int FImageCounter = 1000;
  bool FImagePending = false, FFramePending = false, FExtPending = false;
  std::string FImageFile;
  int32_t FImageWidth = 0, FImageHeight = 0;
};

} // namespace kx
