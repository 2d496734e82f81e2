/*
 * Keeps track of where the pictures of shapes and images lie and copies them in and out, while
 * image and file fields pass their work to the record set. GetImagePath builds each path from the
 * component's current state, so a change must update that state before asking for the path. Shapes
 * and images then report "bitmap" through DoPropertyChange. The record set reached through
 * RecordSetOf supplies form id, record id, session folders and column values. Colouring rules
 * stand apart as an owning list filled by copy or from text lines.
 */
#include "model/KxShapes.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"
#include "base/FileText.h"
#include "base/SysUtils.h"
#include "model/KxForm.h"
#include "model/Pictures.h"
#include "model/RecordSetPort.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <system_error>

namespace kx {

namespace {

namespace fs = std::filesystem;

// The name part of a picture in a folder: form id, then for a run-time
// picture "-" record id "-", then the component name.
std::string PictureFileName(const TkxComponent& C, bool Changed, std::string_view Ext) {
  // For form 12, record 7 and a component Logo, a changed PNG is "12-7-Logo.png" and the design's
  // is "12Logo.png". The record id keeps the run-time pictures of two records of one form apart.
  IFormRecordSet& RS = RecordSetOf(C);
  std::string FormId = IntToStr(RS.Form().Id);
  if (Changed)
    return FormId + "-" + IntToStr(RS.GetRecId()) + "-" + C.Name + "." + std::string(Ext);
  return FormId + C.Name + "." + std::string(Ext);
}

std::string PicturePath(const TkxComponent& C, bool Changed, std::string_view Ext, bool AsUrl) {
  ISessionPort& S = RecordSetOf(C).Session();
  std::string Folder = Changed ? S.CachePath(AsUrl) : S.EmbeddedImagesPath(AsUrl);
  // Nothing is put between folder and name, so the session's folder texts must already end in a
  // separator.
  return Folder + PictureFileName(C, Changed, Ext);
}

// The extension of a file name without its dot ("" when it has none).
std::string ExtensionOf(const std::string& FileName) {
  // "a/photo.tar.gz" gives "gz". A name such as ".png" counts as having no extension in
  // std::filesystem, so it gives "".
  std::string Ext = fs::path(FileName).extension().string();
  return Ext.empty() ? Ext : Ext.substr(1);
}

// Through a temporary file and a rename, as every picture others may be
// reading: the page loads it by URL without the session's lock.
void CopyQuietly(const std::string& From, const std::string& To) {
  try {
    CopyFileReplacing(From, To);
  } catch (const Exception&) {
    // A failed copy is not reported: the page shows no picture.
  }
}

// The dataset column that holds one part of a field's data: field id 12 with suffix "src" gives
// "f12src".
std::string Column(const TkxField& F, std::string_view Suffix) {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return "f" + IntToStr(F.Id) + std::string(Suffix);
  KX_GCC12_NO_FALSE_RESTRICT_END
}

std::string ColumnText(TkxField& F, std::string_view Suffix) {
  return RecordSetOf(F).DataSet().FieldValue(Column(F, Suffix)).AsString();
}

// Compares the change counter with its old value in the dataset, so the stored bytes themselves
// are not read.
bool CounterChanged(TkxField& F) {
  IDataSetPort& DS = RecordSetOf(F).DataSet();
  std::string C = Column(F, "c");
  return !DS.FieldValue(C).SameAs(DS.OldFieldValue(C));
}

} // namespace

// --- TkxShape ---

TkxShape::TkxShape() {
  // The defaults go in before the handlers, so construction reports nothing.
  FPen.SetColor(0x0A0A0A);
  FPen.SetStyle(psSolid);
  FPen.SetWidth(1);
  FPen.OnChange = [this] { PictureChange(); };
  FBrush.SetColor(0xFFFFFF);
  FBrush.SetStyle(bsSolid);
  FBrush.OnChange = [this] { PictureChange(); };
}

// Each handler captures this. One bound to Other would mark the wrong shape and would dangle once
// Other is destroyed, so the copy binds its own.
TkxShape::TkxShape(const TkxShape& Other)
    : TkxControl(Other), PictureChanged(Other.PictureChanged), FBrush(Other.FBrush),
      FPen(Other.FPen), FShape(Other.FShape) {
  FPen.OnChange = [this] { PictureChange(); };
  FBrush.OnChange = [this] { PictureChange(); };
}

// The flag is set before the report, so a listener that asks for GetImagePath already gets the
// cache path.
void TkxShape::PictureChange() {
  PictureChanged = true;
  DoPropertyChange("bitmap");
}

void TkxShape::SetShape(TShapeType Value) {
  // Setting the same figure again must not set PictureChanged, or the path would move from the
  // design's picture to the cache folder.
  if (Value == FShape) return;
  FShape = Value;
  PictureChange();
}

void TkxShape::Assign(const TkxComponent& Source) {
  TkxControl::Assign(Source);
  auto* S = dynamic_cast<const TkxShape*>(&Source);
  if (!S) return;
  FBrush.Assign(S->FBrush);
  FPen.Assign(S->FPen);
  SetShape(S->FShape);
  // This must come last, because SetShape above sets the flag when the two figures differ.
  PictureChanged = false;
}

std::string TkxShape::GetImagePath(bool AsUrl) const {
  return PicturePath(*this, PictureChanged, "png", AsUrl);
}

// --- TkxImage ---

void TkxImage::Assign(const TkxComponent& Source) {
  TkxControl::Assign(Source);
  auto* S = dynamic_cast<const TkxImage*>(&Source);
  if (!S) return;
  ImageExt = S->ImageExt;
  Center = S->Center;
  Proportional = S->Proportional;
  Stretch = S->Stretch;
  KeepSize = S->KeepSize;
  // The name goes last: its setter may report "bitmap", and a listener should then find the other
  // properties already copied.
  SetImageName(S->FImageName);
}

// ImageExt and PictureChanged stay as they are, so setting the name back to empty makes
// GetImagePath return the own picture again.
void TkxImage::SetImageName(const std::string& Value) {
  if (Value == FImageName) return;
  FImageName = Value;
  DoPropertyChange("bitmap");
}

std::string TkxImage::GetImagePath(bool AsUrl) const {
  // A name takes precedence over the own picture. FindAppImage fills in the extension, so "logo"
  // with "png" ends in "logo.png"; an unknown name gives an empty path and does not fall back to
  // the own picture.
  if (!FImageName.empty()) {
    ISessionPort& S = RecordSetOf(*this).Session();
    std::string Ext;
    if (!S.FindAppImage(FImageName, Ext)) return {};
    return S.ImagesCachePath(AsUrl) + FImageName + "." + Ext;
  }
  if (ImageExt.empty()) return {};
  return PicturePath(*this, PictureChanged, ImageExt, AsUrl);
}

// With both the name and the extension empty, GetImagePath returns an empty path. The picture
// files themselves are not touched.
void TkxImage::Clear() {
  FImageName.clear();
  ImageExt.clear();
  PictureChanged = true;
  DoPropertyChange("bitmap");
}

void TkxImage::LoadFromFile(const std::string& FileName) {
  FImageName.clear();
  ImageExt = ExtensionOf(FileName);
  PictureChanged = true;
  // The target path is derived from the three fields set above, so they must be set first: loading
  // "b.jpg" makes the target a ".jpg" file in the cache folder.
  CopyQuietly(FileName, GetImagePath(false));
  DoPropertyChange("bitmap");
}

void TkxImage::LoadFromStream(std::istream& St) {
  FImageName.clear();
  ImageExt = "png";
  PictureChanged = true;
  std::string Path = GetImagePath(false);
  // A stream read to its end may carry a fail state in which seekg does nothing, so the state is
  // cleared before going back to the start.
  St.clear();
  St.seekg(0);
  // The buffer iterators take the raw bytes, white space included, which formatted reading with >>
  // would skip.
  std::string Bytes((std::istreambuf_iterator<char>(St)), std::istreambuf_iterator<char>());
  try {
    WriteFileReplacing(Path, Bytes);
  } catch (const Exception&) {
    // The error leaves before "bitmap" is reported.
    throw EStreamError("Image " + Name + ": unable to create file \"" + Path + "\"");
  }
  DoPropertyChange("bitmap");
}

void TkxImage::SaveToFile(const std::string& FileName) const {
  CopyQuietly(GetImagePath(false), FileName);
}

void TkxImage::SaveToStream(std::ostream& St) const {
  const std::string Path = GetImagePath(false);
  // The whole file is read before anything is written, so a picture that cannot be opened leaves
  // the stream untouched.
  TFileText Picture = TFileText::Read(Path);
  if (!Picture)
    throw EFOpenError("Image " + Name + ": unable to open file \"" + Path +
                      "\": " + Picture.Reason());
  St.write(Picture.Text().data(), std::streamsize(Picture.Text().size()));
}

// --- TkxDBImage and TkxFile ---

void TkxDBImage::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = dynamic_cast<const TkxDBImage*>(&Source);
  // A source of another class gives only what TkxField::Assign takes from it.
  if (!S) return;
  StorageType = S->StorageType;
  StorageFolder = S->StorageFolder;
  ThumbSize = S->ThumbSize;
  PrintSize = S->PrintSize;
  ShowThumbnail = S->ShowThumbnail;
}

void TkxDBImage::Clear() {
  RecordSetOf(*this).ClearFieldData(*this);
}
void TkxDBImage::SaveToFile(const std::string& FileName) {
  RecordSetOf(*this).SaveFieldToFile(*this, FileName);
}
void TkxDBImage::LoadFromFile(const std::string& FileName) {
  // A script must learn that nothing was stored (it may catch the error).
  std::string Error = RecordSetOf(*this).LoadFieldFromFile(*this, FileName);
  // The storage routine returns its failure as a text, and an empty text means success.
  if (!Error.empty()) throw Exception(Error);
}
void TkxDBImage::SaveToStream(std::ostream& St) {
  RecordSetOf(*this).SaveFieldToStream(*this, St);
}
bool TkxDBImage::WasChanged() {
  return CounterChanged(*this);
}
std::string TkxDBImage::SourceFileName() {
  return ColumnText(*this, "src");
}
std::string TkxDBImage::StoredFileName() {
  return ColumnText(*this, "dest");
}

void TkxFile::Assign(const TkxComponent& Source) {
  TkxField::Assign(Source);
  auto* S = dynamic_cast<const TkxFile*>(&Source);
  if (!S) return;
  StorageType = S->StorageType;
  StorageFolder = S->StorageFolder;
}

void TkxFile::Clear() {
  RecordSetOf(*this).ClearFieldData(*this);
}
void TkxFile::SaveToFile(const std::string& FileName) {
  RecordSetOf(*this).SaveFieldToFile(*this, FileName);
}
void TkxFile::LoadFromFile(const std::string& FileName) {
  // A script must learn that nothing was stored (it may catch the error).
  std::string Error = RecordSetOf(*this).LoadFieldFromFile(*this, FileName);
  if (!Error.empty()) throw Exception(Error);
}
void TkxFile::SaveToStream(std::ostream& St) {
  RecordSetOf(*this).SaveFieldToStream(*this, St);
}
bool TkxFile::WasChanged() {
  return CounterChanged(*this);
}
std::string TkxFile::SourceFileName() {
  return ColumnText(*this, "src");
}
std::string TkxFile::StoredFileName() {
  return ColumnText(*this, "dest");
}
std::string TkxFile::Description() {
  return ColumnText(*this, "d");
}

// --- TColoringList ---

TColoringData* TColoringList::Items(int Index) const {
  // The rule stays owned by the list. Each one has its own allocation, so the pointer survives
  // later calls of Add and ends with Clear.
  if (Index < 0 || Index >= Count())
    throw EListError("List index (" + IntToStr(Index) + ") out of bounds");
  return FItems[size_t(Index)].get();
}

TColoringData* TColoringList::Add() {
  return FItems.emplace_back(std::make_unique<TColoringData>()).get();
}

void TColoringList::Assign(const TColoringList& Source) {
  size_t N = Source.FItems.size(); // appending to itself copies each rule once
  for (size_t I = 0; I < N; ++I) {
    // This reference stays valid while Add grows the vector, even when Source is this list,
    // because only the owning pointers move. Expr is left null in the copy.
    const TColoringData& S = *Source.FItems[I];
    TColoringData* D = Add();
    D->Color = S.Color;
    D->FieldName = S.FieldName;
    D->Expression = S.Expression;
  }
}

void TColoringList::AddFromLines(const TStringList& Lines) {
  for (auto& Line : Lines) {
    std::string_view L = Line.Str;
    size_t Semi = L.find(';');
    TColoringData* D = Add();
    // "255;Total > 5" gives the colour text "255" and the expression "Total > 5". Without a
    // semicolon the whole line is the colour and the expression stays empty. FieldName is not set,
    // so such a rule colours the whole row.
    D->Color = StringToColor(L.substr(0, Semi));
    if (Semi != std::string_view::npos) D->Expression = std::string(L.substr(Semi + 1));
  }
}

} // namespace kx
