// The format routines: each gives the engine its profile, decides which part
// of the document is filled and adds the printed pictures to the document
// (relationships and content types for Word packages, manifest entries for
// OpenDocument, embedded base64 for flat Word XML).
#include "render/PrintToTemplate.h"

#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/SysUtils.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "render/PrintFileError.h"
#include "render/PrintMessages.h"
#include "render/XmlReport.h"
#include "render/ZipPackage.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kx {

namespace {

const char* const kImageRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

std::string NameOf(const std::string& Path) {
  return std::filesystem::path(Path).filename().string();
}

std::string ExtOf(const std::string& Path) {
  return std::filesystem::path(Path).extension().string();
}

// A file of the print read whole (the template, or a scratch file or
// picture of its document); a file larger than a package part may be is
// refused.
std::string ReadWholeFile(const std::string& Path, EPrintFileError::TPart Part) {
  std::error_code Ec;
  const auto Size = std::filesystem::file_size(Path, Ec);
  if (Ec)
    throw EPrintFileError(Part, Ec.message(),
                          "Unable to open file \"" + Path + "\": " + Ec.message());
  if (Size > MaxPackagePartSize) {
    const std::string Reason = Format(rspartoversized.Text(), {NameOf(Path)});
    throw EPrintFileError(Part, Reason, Path + ": " + Reason);
  }
  std::ifstream In(Path, std::ios::binary);
  if (!In) ThrowPrintFileError(Part, "Unable to open file \"" + Path + "\"");
  std::string Data(size_t(Size), '\0');
  In.read(Data.data(), std::streamsize(Data.size()));
  if (size_t(In.gcount()) != Data.size())
    throw EPrintFileError(Part, "the file ended early", "Unable to read file \"" + Path + "\"");
  return Data;
}

void WriteWhole(const std::string& Path, const std::string& Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  if (!Out)
    ThrowPrintFileError(EPrintFileError::Document, "Unable to create file \"" + Path + "\"");
  Out.write(Data.data(), std::streamsize(Data.size()));
  Out.close();
  if (!Out)
    ThrowPrintFileError(EPrintFileError::Document, "Unable to write to file \"" + Path + "\"");
}

// Init, Render, the errors, and the positions put back on every way out.
void RunEngine(TXmlReport& R, TSsRecordSet& RS, std::string_view Source, std::ostream& Out,
               std::string& Errors) {
  R.Source = Source;
  R.Output = &Out;
  R.CachePath = RS.Session().GetCacheDir();
  try {
    R.Init(RS);
    R.Render();
  } catch (...) {
    Errors = R.Errors;
    try {
      R.RestorePositions();
    } catch (...) {
      // the print's own error is the one to report
    }
    throw;
  }
  Errors = R.Errors;
  R.RestorePositions();
  if (!Out) throw Exception("Unable to write the printed document");
}

void RunEngineToFile(TXmlReport& R, TSsRecordSet& RS, std::string_view Source,
                     const std::string& OutPath, std::string& Errors) {
  std::ofstream Out(OutPath, std::ios::binary | std::ios::trunc);
  if (!Out)
    ThrowPrintFileError(EPrintFileError::Document, "Unable to create file \"" + OutPath + "\"");
  RunEngine(R, RS, Source, Out, Errors);
  Out.close();
  if (!Out)
    ThrowPrintFileError(EPrintFileError::Document, "Unable to write to file \"" + OutPath + "\"");
}

void WordProfile(TXmlReport& R) {
  R.RowElem = "w:tr";
  R.ParagraphElem = "w:p";
  R.LineBreak = "</w:t></w:r><w:r><w:br/><w:t>";
}

void Word2003Profile(TXmlReport& R) {
  WordProfile(R);
  R.ImageElem = "v:imagedata";
  R.ImageAttr = "src";
  R.ImagePrefix = "wordml://images/";
  R.FrameElem = "v:shape";
  R.WidthAttr = "width:";
  R.HeightAttr = "height:";
}

void WordPackageProfile(TXmlReport& R) {
  WordProfile(R);
  R.ImageElem = "a:blip";
  R.ImageAttr = "r:embed";
  R.LinkAttr = "r:link";
  R.FrameElem = "wp:extent";
  R.ExtElem = "a:ext";
  R.WidthAttr = "cx=\"";
  R.HeightAttr = "cy=\"";
  R.UseRelIds = true;
}

void OpenDocumentProfile(TXmlReport& R) {
  R.RowElem = "table:table-row";
  R.ParagraphElem = "text:p";
  R.ImageElem = "draw:image";
  R.ImageAttr = "xlink:href";
  R.ImagePrefix = "images/";
  R.FrameElem = "draw:frame";
  R.WidthAttr = "svg:width=\"";
  R.HeightAttr = "svg:height=\"";
}

// Every entry goes in at the same place, so the last picture's comes first.
void InsertEach(std::string& Text, size_t At, const std::vector<std::string>& Entries) {
  for (const std::string& E : Entries)
    Text.insert(At, E);
}

// The picture files of a print, each once, in the order first printed: the
// shared blank picture is printed for every empty picture field, and a
// package holds a part (a manifest lists an entry) once per name.
std::vector<std::string> DistinctFiles(const std::vector<std::string>& Images) {
  std::vector<std::string> Out;
  for (const std::string& F : Images)
    if (std::find(Out.begin(), Out.end(), F) == Out.end()) Out.push_back(F);
  return Out;
}

// A folder of its own below the session's images folder: pictures of
// earlier documents there keep their names, since documents refer to them.
std::string SharedImagesDir(TSsRecordSet& RS) {
  const std::string Images = RS.Session().GetCacheDir() + "images/";
  std::filesystem::create_directories(Images);
  std::string T = Images + "pXXXXXX";
  if (!mkdtemp(T.data()))
    ThrowPrintFileError(EPrintFileError::Document, "Unable to create folder \"" + T + "\"");
  return T + "/";
}

void RemoveIfEmpty(const std::string& Dir) {
  std::error_code Ec;
  if (std::filesystem::is_empty(Dir, Ec)) std::filesystem::remove(Dir, Ec);
}

enum class TFlatDialect { Word2003, Package };

TFlatDialect FlatDialect(std::string_view Source) {
  TXmlParser P(Source);
  for (int K = P.NextToken(); K != xtEnd; K = P.NextToken()) {
    if (K != xtTag) continue;
    std::string N = P.TagName();
    for (char& C : N)
      C = char(std::tolower(static_cast<unsigned char>(C)));
    if (N == "w:worddocument") return TFlatDialect::Word2003;
    if (N == "pkg:package") return TFlatDialect::Package;
  }
  // Neither root: the package profile is what current Word writes.
  return TFlatDialect::Package;
}

std::string Relationship(size_t I, const std::string& File) {
  return "<Relationship Id=\"rId" + std::to_string(1000 + I) + "\" Type=\"" + kImageRelType +
         "\" Target=\"images/" + NameOf(File) + "\"/>";
}

// Inserts before the first Marker (after From); false when there is none.
bool InsertBefore(std::string& Text, std::string_view Marker,
                  const std::vector<std::string>& Entries, size_t From = 0) {
  size_t P = Text.find(Marker, From);
  if (P == std::string::npos) return false;
  InsertEach(Text, P, Entries);
  return true;
}

void AddWordPictures(TZipPackage& Z, const std::vector<std::string>& Images) {
  const std::string RelsName = "word/_rels/document.xml.rels";
  std::string Rels =
      Z.Has(RelsName)
          ? Z.Read(RelsName)
          : std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "relationships\"></Relationships>");
  std::vector<std::string> Entries;
  for (size_t I = 0; I < Images.size(); ++I)
    Entries.push_back(Relationship(I, Images[I]));
  InsertBefore(Rels, "</Relationships>", Entries);
  Z.PutText(RelsName, std::move(Rels));

  const std::string TypesName = "[Content_Types].xml";
  std::string Types = Z.Read(TypesName);
  std::vector<std::string> Defaults;
  for (const std::string& File : Images) {
    std::string Ext = ExtOf(File);
    if (!Ext.empty()) Ext.erase(0, 1);
    for (char& C : Ext)
      C = char(std::tolower(static_cast<unsigned char>(C)));
    // The registered media type, as the picture parts get it elsewhere:
    // "image/jpg" and "image/tif" are no media types.
    const std::string Entry =
        "<Default Extension=\"" + Ext + "\" ContentType=\"" + GetImageMimeType(File) + "\"/>";
    bool Known = Types.find("<Default Extension=\"" + Ext + "\"") != std::string::npos;
    for (const std::string& D : Defaults)
      Known = Known || D == Entry;
    if (!Known) Defaults.push_back(Entry);
  }
  size_t At = Types.find("<Default Extension");
  if (At == std::string::npos) {
    // Without a default yet the entries go right inside the root element:
    // in front of the declaration they would make the part unreadable.
    size_t Root = Types.find("<Types");
    size_t Close = Root == std::string::npos ? std::string::npos : Types.find('>', Root);
    At = Close == std::string::npos ? Types.size() : Close + 1;
  }
  InsertEach(Types, At, Defaults);
  Z.PutText(TypesName, std::move(Types));
  for (const std::string& File : DistinctFiles(Images))
    Z.PutFile("word/images/" + NameOf(File), File);
}

void AddOdfPictures(TZipPackage& Z, const std::vector<std::string>& Images) {
  const std::string ManifestName = "META-INF/manifest.xml";
  if (Z.Has(ManifestName)) {
    std::string M = Z.Read(ManifestName);
    std::vector<std::string> Entries;
    for (const std::string& File : DistinctFiles(Images))
      Entries.push_back("<manifest:file-entry manifest:full-path=\"images/" + NameOf(File) +
                        "\" manifest:media-type=\"" + GetImageMimeType(File) + "\"/>");
    // A manifest without its end tag is left as it is: entries in front of
    // its declaration would make it unreadable.
    if (InsertBefore(M, "</manifest:manifest>", Entries)) Z.PutText(ManifestName, std::move(M));
  }
  for (const std::string& File : DistinctFiles(Images))
    Z.PutFile("images/" + NameOf(File), File);
}

// The zipped formats: the content part read into memory, filled into a
// scratch file, then a copy of the template at the result path edited in
// place.
void PrintPackage(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
                  const std::string& ScratchDir, std::string& Errors, const std::string& Part,
                  void (*Profile)(TXmlReport&), bool Odf, bool Spreadsheet) {
  std::string Content;
  {
    TZipPackage Source(Template);
    Content = Source.Read(Part);
  }
  TXmlReport R;
  Profile(R);
  R.ImagesDir = ScratchDir + "images/";
  const std::string Filled = ScratchDir + "part.xml";
  RunEngineToFile(R, RS, Content, Filled, Errors);
  Content.clear();
  Content.shrink_to_fit();

  std::filesystem::copy_file(Template, ResultFile,
                             std::filesystem::copy_options::overwrite_existing);
  TZipPackage Z(ResultFile, EPrintFileError::Document);
  if (Spreadsheet) {
    Z.PutText(Part, FixSpreadsheetCells(ReadWholeFile(Filled, EPrintFileError::Document)));
  } else {
    Z.PutFile(Part, Filled);
  }
  if (!R.Images.empty()) {
    if (Odf)
      AddOdfPictures(Z, R.Images);
    else
      AddWordPictures(Z, R.Images);
  }
  Z.Commit();
}

} // namespace

std::string GetImageMimeType(const std::string& FileName) {
  std::string E = ExtOf(FileName);
  for (char& C : E)
    C = char(std::tolower(static_cast<unsigned char>(C)));
  if (E == ".jpg" || E == ".jpeg") return "image/jpeg";
  if (E == ".tif" || E == ".tiff") return "image/tiff";
  return "image/png";
}

std::string FileToBase64(const std::string& FileName) {
  const std::string Data = ReadWholeFile(FileName, EPrintFileError::Document);
  std::string Enc(4 * ((Data.size() + 2) / 3) + 1, '\0');
  const int N =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Enc.data()),
                      reinterpret_cast<const unsigned char*>(Data.data()), int(Data.size()));
  Enc.resize(size_t(N));
  std::string Out;
  Out.reserve(Enc.size() + Enc.size() / 38);
  for (size_t I = 0; I < Enc.size(); I += 76) {
    if (I) Out += "\r\n";
    Out.append(Enc, I, 76);
  }
  return Out;
}

void PrintFlatXml(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
                  const std::string& ScratchDir, std::string& Errors) {
  const std::string Source = ReadWholeFile(Template, EPrintFileError::Template);
  const TFlatDialect Dialect = FlatDialect(Source);
  TXmlReport R;
  if (Dialect == TFlatDialect::Word2003)
    Word2003Profile(R);
  else
    WordPackageProfile(R);
  // The pictures are embedded: they only pass through the print's own folder.
  R.ImagesDir = ScratchDir + "images/";
  std::ostringstream Out;
  RunEngine(R, RS, Source, Out, Errors);
  std::string Doc = std::move(Out).str();
  if (!R.Images.empty()) {
    if (Dialect == TFlatDialect::Word2003) {
      std::vector<std::string> Bins;
      for (const std::string& File : DistinctFiles(R.Images))
        Bins.push_back("<w:binData xml:space=\"preserve\" w:name=\"wordml://images/" +
                       NameOf(File) + "\">" + FileToBase64(File) + "</w:binData>");
      InsertBefore(Doc, "<w:body", Bins);
    } else {
      size_t Rels = Doc.find("document.xml.rels");
      if (Rels != std::string::npos) {
        std::vector<std::string> Entries;
        for (size_t I = 0; I < R.Images.size(); ++I)
          Entries.push_back(Relationship(I, R.Images[I]));
        InsertBefore(Doc, "</Relationships>", Entries, Rels);
      }
      std::vector<std::string> Parts;
      for (const std::string& File : DistinctFiles(R.Images))
        Parts.push_back("<pkg:part pkg:contentType=\"" + GetImageMimeType(File) +
                        "\" pkg:name=\"/word/images/" + NameOf(File) +
                        "\" pkg:compression=\"store\"><pkg:binaryData>" + FileToBase64(File) +
                        "</pkg:binaryData></pkg:part>");
      InsertBefore(Doc, "<pkg:part", Parts);
    }
  }
  WriteWhole(ResultFile, Doc);
}

void PrintWordPackage(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
                      const std::string& ScratchDir, std::string& Errors) {
  PrintPackage(RS, Template, ResultFile, ScratchDir, Errors, "word/document.xml",
               WordPackageProfile, false, false);
}

void PrintOdt(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
              const std::string& ScratchDir, std::string& Errors) {
  PrintPackage(
      RS, Template, ResultFile, ScratchDir, Errors, "content.xml",
      [](TXmlReport& R) {
        OpenDocumentProfile(R);
        R.LineBreak = "<text:line-break />";
        R.KeepFraction = true;
      },
      true, false);
}

void PrintOds(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
              const std::string& ScratchDir, std::string& Errors) {
  PrintPackage(
      RS, Template, ResultFile, ScratchDir, Errors, "content.xml",
      [](TXmlReport& R) {
        OpenDocumentProfile(R);
        R.LineBreak = "</text:p><text:p>";
        R.IsSpreadsheet = true;
      },
      true, true);
}

void PrintHtml(TSsRecordSet& RS, const std::string& Template, const std::string& ResultFile,
               const std::string& /*ScratchDir*/, std::string& Errors) {
  const std::string Source = ReadWholeFile(Template, EPrintFileError::Template);
  TXmlReport R;
  R.RowElem = "tr";
  R.ParagraphElem = "p";
  R.LineBreak = "<br>";
  R.ImageElem = "img";
  R.ImageAttr = "src";
  R.FrameElem = "img";
  R.WidthAttr = "width";
  R.HeightAttr = "height";
  R.HtmlSizes = true;
  R.XmlText = false;
  // Pictures stay beside the document, which refers to them.
  const std::string Dir = SharedImagesDir(RS);
  R.ImagesDir = Dir;
  R.ImagePrefix = "images/" + std::filesystem::path(Dir).parent_path().filename().string() + "/";
  try {
    RunEngineToFile(R, RS, Source, ResultFile, Errors);
  } catch (...) {
    std::error_code Ec;
    std::filesystem::remove_all(Dir, Ec);
    throw;
  }
  RemoveIfEmpty(Dir);
}

} // namespace kx
