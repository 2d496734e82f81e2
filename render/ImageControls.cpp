// The controls that show pictures or files: image fields (their pictures
// and thumbnails are written into the session's cache folder and shown by
// URL), file fields, static pictures and shapes.
#include "render/HtmlShow.h"

#include "data/Session.h"
#include "db/DataSet.h"
#include "db/Fields.h"
#include "model/FieldStorage.h"
#include "model/FormLookups.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"

#include <filesystem>
#include <string>

namespace kx {

namespace {

// The session's cache folder in file form, made when missing; "" without
// a session or design (nothing can be written then).
std::string CacheFolder(const TSession* Session) {
  if (!Session) return {};
  std::string Dir = Session->GetCachePath(false);
  if (Dir.empty()) return {};
  std::error_code Ec;
  std::filesystem::create_directories(Dir, Ec);
  return Dir;
}

int32_t OwnerFormId(const TkxComponent& C) {
  const TkxForm* Form = FormOf(C);
  return Form ? Form->Id : 0;
}

} // namespace

std::string THtmlShow::PictureFileName(const TkxDBImage& Control, int64_t RecId, bool Thumb) {
  return std::to_string(OwnerFormId(Control)) + "-" + std::to_string(RecId) + "-" +
         std::to_string(Control.Id) + (Thumb ? "t.png" : ".png");
}

std::string THtmlShow::GetThumbnailHtml(TDataSet& DataSet, const TkxDBImage& Control,
                                        bool UrlOnly) {
  if (Control.ThumbSize == 0) return {};
  TField* Thumb = DataSet.FindField(FieldStr(Control.Id) + "thumb");
  if (!Thumb || Thumb->IsNull()) return {};
  std::string Url;
  try {
    std::string Dir = CacheFolder(Session);
    if (!Dir.empty() && DataSet.FieldCount() > 0) {
      std::string Name = PictureFileName(Control, DataSet.Fields(0).AsInteger(), true);
      if (SaveThumbnailToFile(Dir + Name, Control, DataSet))
        Url = Session->GetCachePath(true) + Name;
    }
  } catch (const std::exception&) {
    // A thumbnail that cannot be written shows as none; the page goes on.
    Url.clear();
  }
  if (UrlOnly) return Url;
  return "<img class=\"thumb\" src=\"" + Url + "\" width=" + std::to_string(Control.ThumbSize) +
         "px height=" + std::to_string(Control.ThumbSize) + ">";
}

} // namespace kx
