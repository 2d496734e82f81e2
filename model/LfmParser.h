// The reader of form designs stored as LFM text (kx_forms.form): turns one
// text into a tree of component objects whose root is the TkxForm. It knows
// a fixed table of component classes, each with a fixed list of accepted
// properties, and drops everything else; pictures met in the design (image
// data, button glyphs, shapes) are written as files into ImagesDir so the
// renderer can serve them. One parser serves a whole loading run.
#pragma once

#include "model/LfmTokenizer.h"

#include <memory>
#include <string>
#include <string_view>

namespace kx {

class TkxComponent;
class TkxControl;
class TkxForm;
class TkxFont;
class TStringList;
class TFieldCollection;

class TLfmParser {
public:
  // The root form, or null when the text does not begin with the token
  // "object". Errors of the text raise (ELfmParserError, EConvertError, or
  // Exception for an unknown view type or a root that is not a form), and
  // then nothing is returned.
  std::unique_ptr<TkxForm> Parse(std::string_view Text);

  // Folder, ending in a path separator, that receives the design's pictures;
  // empty: no picture is written.
  std::string ImagesDir;
  // The pictures of this text are already in ImagesDir (an earlier read of
  // the same text wrote them): the components get their picture names,
  // nothing is drawn or written.
  bool PicturesWritten = false;

private:
  void ReadObject(int Depth);
  void ReadProperty(const std::string& Name);
  void SkipValue();
  bool IsAccepted(const TkxComponent& C, const std::string& Name) const;
  void ReadStringList(TStringList& List);
  // Reads an item collection up to ">"; for each item calls Item(name, value
  // token) for its property lines after Begin() opened it.
  template <class TBegin, class TItem>
  void ReadCollection(TBegin Begin, TItem Item);

  // The property applier (LfmProperties.cpp).
  void ApplyProperty(TkxComponent& C, const std::string& Name);
  bool ApplyControlProperty(TkxControl& C, const std::string& Name);
  bool ApplyClassProperty(TkxComponent& C, const std::string& Name);
  bool ApplyPivotProperty(TkxComponent& C, const std::string& Name);
  void ApplyFontPart(TkxFont& Font, std::string_view Part, const std::string& Value);
  void ReadPivotFields(TFieldCollection& Fields);
  void WriteImageData(TkxComponent& Image, const std::string& Block);
  void WriteGlyph(TkxComponent& Button, const std::string& Block);
  std::string PicturePrefix() const; // ImagesDir + root form id

  TLfmTokenizer FTok;
  TkxComponent* FCurrent = nullptr;
  TkxForm* FRoot = nullptr;
  std::unique_ptr<TkxForm>* FRootHolder = nullptr; // Parse's result while reading
};

// Value conversions of the design text, shared with the tests.
int32_t LfmInteger(std::string_view S); // strict; EConvertError
bool LfmBoolean(std::string_view S);    // exactly "True"
double LfmFloat(std::string_view S);    // "." always; EConvertError
std::string LfmHexToBytes(std::string_view Block);

} // namespace kx
