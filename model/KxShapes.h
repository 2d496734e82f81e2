// The classes of a form that show pictures or hold files: the shape (a
// figure drawn as a picture), the image (a design picture or one a script
// set), the class level of the image and file fields (their storage belongs
// to the storage routines, reached through the record set), and the
// row-colouring rules of forms and queries. Pictures are files: a design's
// in the embedded-images folder of the loaded design, one changed at run
// time in the session's cache folder.
#pragma once

#include "base/Colors.h"
#include "base/StringList.h"
#include "model/FieldRules.h"
#include "model/KxComponent.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

enum TShapeType : int32_t {
  stRectangle,
  stSquare,
  stRoundRect,
  stRoundSquare,
  stEllipse,
  stCircle,
  stSquaredDiamond,
  stDiamond,
  stTriangle
};

class TkxShape : public TkxControl {
public:
  TkxShape();
  // Every property; the brush's and pen's handlers are the copy's own.
  TkxShape(const TkxShape& Other);
  const char* ClassName() const override { return "TkxShape"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxShape>(*this); }
  // Brush, pen and shape, then PictureChanged is cleared: a copy is a fresh design.
  void Assign(const TkxComponent& Source) override;

  TkxBrush& Brush() { return FBrush; }
  const TkxBrush& Brush() const { return FBrush; }
  void SetBrush(const TkxBrush& Value) { FBrush.Assign(Value); }
  TkxPen& Pen() { return FPen; }
  const TkxPen& Pen() const { return FPen; }
  void SetPen(const TkxPen& Value) { FPen.Assign(Value); }
  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType Value);

  // The picture's place in a form copy: the session's cache folder
  // (form id "-" record id "-" name ".png") once a script changed it, else the
  // embedded-images folder (form id, name, ".png"). Raises without a record set.
  std::string GetImagePath(bool AsUrl) const;

  bool PictureChanged = false; // changed at run time: must be drawn again

private:
  void PictureChange();

  TkxBrush FBrush;
  TkxPen FPen;
  TShapeType FShape = stRectangle;
};

class TkxImage : public TkxControl {
public:
  const char* ClassName() const override { return "TkxImage"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxImage>(*this); }
  void Assign(const TkxComponent& Source) override; // not PictureChanged

  const std::string& ImageName() const { return FImageName; }
  void SetImageName(const std::string& Value); // reports "bitmap" on a change

  // The picture's place: the application image ImageName (empty when there
  // is no such image), else the own picture (in the session's cache folder
  // once changed, else in the embedded-images folder), else empty.
  std::string GetImagePath(bool AsUrl) const;

  // Script operations on a form copy; each reports "bitmap" when it changes
  // the picture. Failed copies of LoadFromFile and SaveToFile are not reported.
  void Clear();
  void LoadFromFile(const std::string& FileName);
  void LoadFromStream(std::istream& St); // stored as given, named PNG
  void SaveToFile(const std::string& FileName) const;
  void SaveToStream(std::ostream& St) const; // EFOpenError when the picture file is missing

  bool Center = false;
  std::string ImageExt; // extension of the own picture without a dot; empty: none
  bool KeepSize = false;
  bool Proportional = false;
  bool Stretch = false;
  bool PictureChanged = false;

private:
  std::string FImageName;
};

// Storage types of image and file fields.
enum TStorageType : int32_t { stoDatabase = 0, stoFolderCopy = 1, stoLink = 2 };

// Draws the shape's picture (its Width x Height, pen and brush) into
// FileName in the format its extension names; every error is swallowed.
// Defined with the picture routines of the image and file storage.
void SaveShapeImage(const TkxShape& Shape, const std::string& FileName);

// Image and file fields. Their script operations act on the current record
// of the form copy's record set (the storage routines) and raise on a design form.
class TkxDBImage : public TkxField, public TDBImageRules {
public:
  const char* ClassName() const override { return "TkxDBImage"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxDBImage>(*this);
  }
  // Storage type and folder, sizes, ShowThumbnail (and Required; not CheckExpression).
  void Assign(const TkxComponent& Source) override;

  void Clear();
  void SaveToFile(const std::string& FileName);
  void LoadFromFile(const std::string& FileName); // raises the storage's error text
  void SaveToStream(std::ostream& St);
  bool WasChanged();            // the change counter column differs from its old value
  std::string SourceFileName(); // column "f" + Id + "src"
  std::string StoredFileName(); // column "f" + Id + "dest"

  int32_t PrintSize = 0;
  bool ShowThumbnail = false;
  std::string StorageFolder; // every "\" already turned into "/"
  int32_t StorageType = stoDatabase;
  int32_t ThumbSize = 0; // pixels
};

class TkxFile : public TkxField, public TFileRules {
public:
  const char* ClassName() const override { return "TkxFile"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxFile>(*this); }
  void Assign(const TkxComponent& Source) override;

  void Clear();
  void SaveToFile(const std::string& FileName);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(std::ostream& St);
  bool WasChanged();
  std::string SourceFileName();
  std::string StoredFileName();
  std::string Description(); // column "f" + Id + "d"

  std::string StorageFolder;
  int32_t StorageType = stoDatabase;
};

// The parsed form of an expression, made by the expression layer; the model
// only owns it.
class TParsedExpression {
public:
  virtual ~TParsedExpression() = default;
};

// One row-colouring rule.
struct TColoringData {
  TColor Color = clNone;
  std::string FieldName;                   // the column it colours; empty: the whole row
  std::string Expression;                  // the condition
  std::unique_ptr<TParsedExpression> Expr; // made by the record set
};

class TColoringList {
public:
  TColoringList() = default;
  TColoringList(const TColoringList& Source) { Assign(Source); }
  TColoringList& operator=(const TColoringList&) = delete;
  int Count() const { return int(FItems.size()); }
  TColoringData* Items(int Index) const; // EListError outside the list
  TColoringData* Add();
  void Clear() { FItems.clear(); }
  // Appends a copy of each source rule (colour and texts, not the parsed
  // expression); the rules already here stay.
  void Assign(const TColoringList& Source);
  // Appends the rules of a form design's lines: a colour (name or number),
  // ";", and the expression (the text after the first ";").
  void AddFromLines(const TStringList& Lines);

private:
  std::vector<std::unique_ptr<TColoringData>> FItems;
};

} // namespace kx
