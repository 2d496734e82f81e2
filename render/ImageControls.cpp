// The controls that show pictures or files: image fields (their pictures
// and thumbnails are written into the session's cache folder and shown by
// URL), file fields, static pictures and shapes.
#include "render/HtmlShow.h"

#include "base/RecentStats.h"
#include "base/SysUtils.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "data/SqlSelect.h"
#include "db/DataSet.h"
#include "db/Fields.h"
#include "model/ComponentCast.h"
#include "model/FieldStorage.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"
#include "render/ControlStyle.h"
#include "render/RenderMessages.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <istream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace kx {

namespace {

// The session's cache folder in file form; "" without a session or design
// (nothing can be written then). MakeFolder makes it before a picture is
// written: one already there needs no folder made.
std::string CacheFolder(const TSession* Session) {
  if (!Session) return {};
  return Session->GetCachePath(false);
}

// The check runs for every picture of every page: a stat at most a second
// old answers it (the files this process removes are forgotten at once).
bool FileExists(const std::string& Path) {
  struct stat St {};
  return RecentStat(Path, St);
}

void MakeFolder(const std::string& Dir) {
  std::error_code Ec;
  std::filesystem::create_directories(Dir, Ec);
}

int32_t OwnerFormId(const TkxComponent& C) {
  const TkxForm* Form = FormOf(C);
  return Form ? Form->Id : 0;
}

std::string Num(int64_t N) {
  return std::to_string(N);
}

// What a picture file was written from: the size it was scaled to and a
// digest of the stored bytes. The change counter alone would not do: it
// starts again at 0 whenever the record is read anew, also after another
// session stored a different picture.
std::string PictureVersion(const std::string& Bytes, int32_t Size) {
  return std::to_string(Size) + ":" + std::to_string(std::hash<std::string>{}(Bytes)) + ":" +
         std::to_string(Bytes.size());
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
  if (!Thumb) return {};
  // A list page's rows carry their version: with the id of a blob not read
  // yet it names the thumbnail's bytes, so a cached one needs no blob read.
  const TField* RowVersion = DataSet.FindField(RecordVersionColumn);
  uint64_t BlobRef = 0;
  const bool ByVersion =
      RowVersion && !RowVersion->IsNull() && DataSet.PendingRef(Thumb->Index(), BlobRef);
  if (!ByVersion && Thumb->IsNull()) return {};
  std::string Url;
  try {
    std::string Dir = CacheFolder(Session);
    if (!Dir.empty() && DataSet.FieldCount() > 0) {
      std::string Name = PictureFileName(Control, DataSet.Fields(0).AsInteger(), true);
      std::string Version;
      if (ByVersion) {
        Version = std::to_string(Control.ThumbSize) + ":v" + RowVersion->AsString() + ":" +
                  std::to_string(BlobRef);
      } else {
        const Variant& Bytes = Thumb->Value();
        static const std::string NoBytes;
        Version = PictureVersion(Bytes.IsString() ? Bytes.GetString() : NoBytes, Control.ThumbSize);
      }
      // Lists show the same thumbnails page after page: one already written
      // from the same bytes is not written again.
      auto Known = Session->CachedPictures.find(Name);
      if (Known != Session->CachedPictures.end() && Known->second == Version &&
          FileExists(Dir + Name)) {
        Url = Session->GetCachePath(true) + Name;
      } else {
        Session->CachedPictures.erase(Name);
        MakeFolder(Dir);
        if (SaveThumbnailToFile(Dir + Name, Control, DataSet)) {
          Session->CachedPictures[Name] = Version;
          Url = Session->GetCachePath(true) + Name;
        }
      }
    }
  } catch (const std::exception&) {
    // A thumbnail that cannot be written shows as none; the page goes on.
    Url.clear();
  }
  if (UrlOnly) return Url;
  return "<img class=\"thumb\" src=\"" + Url + "\" width=" + std::to_string(Control.ThumbSize) +
         "px height=" + std::to_string(Control.ThumbSize) + " alt=\"\">";
}

std::string THtmlShow::RenderDBImage(TkxControl& Control, bool UrlOnly) {
  auto& Image = ComponentRef<TkxDBImage>(Control);
  std::string Url;
  if (RecordSet && RecordSet->Data().Active()) {
    TkxDataSet& Data = RecordSet->Data();
    if (Image.ShowThumbnail) {
      Url = GetThumbnailHtml(Data, Image, true);
      const TField* Source = Data.FindField(FieldStr(Image.Id) + "src");
      if (!Source || Source->IsNull())
        Url = "/img/noimg.svg";
      else if (Url.empty())
        Url = "/img/nothumb.svg";
    } else {
      try {
        std::string Dir = CacheFolder(Session);
        if (!Dir.empty()) {
          int32_t Size = std::max(Image.Width(), Image.Height());
          std::string Name = PictureFileName(Image, Session->GetCurrentRecId(), false);
          std::unique_ptr<std::istream> In = GetImageStream(Image, Data);
          if (!In) {
            Session->CachedPictures.erase(Name);
          } else {
            std::string Bytes{std::istreambuf_iterator<char>(*In),
                              std::istreambuf_iterator<char>()};
            std::string Version = PictureVersion(Bytes, Size);
            // The same picture at the same size is on disk already: decoding
            // and scaling it again would only cost time.
            auto Known = Session->CachedPictures.find(Name);
            if (Known != Session->CachedPictures.end() && Known->second == Version &&
                FileExists(Dir + Name)) {
              Url = Session->GetCachePath(true) + Name;
            } else {
              Session->CachedPictures.erase(Name);
              MakeFolder(Dir);
              if (SaveImageScaledToFile(Dir + Name, Size, Image, Data)) {
                Session->CachedPictures[Name] = Version;
                Url = Session->GetCachePath(true) + Name;
              }
            }
          }
        }
      } catch (const std::exception&) {
        // An unreadable picture shows as none; the page goes on.
        Url.clear();
      }
      if (Url.empty()) Url = "/img/noimg.svg";
    }
  } else {
    Url = "/img/noimg.svg";
  }
  if (UrlOnly) return Url;
  return "<img id=f" + Num(Image.Id) + " class=\"" + GetControlClass(Image) + "\"" +
         AltAttr(GetFieldNameText(Image)) +
         // A button that opens the picture's menu (controls.js).
         " role=button aria-haspopup=menu aria-expanded=false" +
         (IsReadOnly(Image) ? " data-readonly" : "") +
         (Image.StorageType == stoLink ? " data-noupload" : "") + " style=\"cursor: pointer; " +
         GetBoundsCss(Image) + GetHiddenCss(Image) + "\" src=\"" + Url +
         "\" tabindex=" + Num(IsControlEnabled(Image) ? TabIndexOf(&Image) : -1) + " " +
         GetDisabledAttr(Image) + "onclick=\"showImageMenu(" + Num(Image.Id) + ")\">";
}

std::string THtmlShow::RenderFile(TkxControl& Control) {
  auto& File = ComponentRef<TkxFile>(Control);
  std::string Id = Num(File.Id);
  std::string Hidden = GetHiddenCss(File);
  std::string Disabled = GetDisabledAttr(File);
  return "<input class=\"" + GetControlClass(File) + "\" name=f" + Id + " id=f" + Id +
         GetFieldNameAttrs(File) + " type=text value=\"" + GetFieldValueText(File) + "\" style=\"" +
         GetBoundsCss(File) + Hidden + "\" tabindex=" + Num(TabIndexOf(&File)) + Disabled +
         " readonly" + (IsReadOnly(File) ? " file-readonly" : "") +
         "><button class=editbn type=button style=\"left: " + Num(File.Left() + File.Width() + 2) +
         "px; top: " + Num(File.Top()) + "px; width: " + Num(File.Height()) +
         "px; height: " + Num(File.Height()) + "px; position: absolute; padding: 0px;" + Hidden +
         "\"" + AriaLabelAttr(Format(rsfilemenu.Text(), {Variant(GetFieldNameText(File))})) +
         " aria-haspopup=menu aria-expanded=false" + (Disabled.empty() ? " " : Disabled) +
         "onclick=\"showFileMenu(" + Id + ")\"><img src=\"/img/file.svg\" alt=\"\"></button>";
}

std::string THtmlShow::RenderImage(TkxControl& Control) {
  auto& Image = ComponentRef<TkxImage>(Control);
  return "<img id=" + Image.Name + " class=\"" + GetControlClass(Image) + "\" style=\"" +
         GetBoundsCss(Image) + GetHiddenCss(Image) + "\"" +
         (GetDisabledAttr(Image).empty() ? " " : GetDisabledAttr(Image)) + "src=\"" +
         PictureUrl(Image.GetImagePath(true)) + "\" alt=\"\">";
}

std::string THtmlShow::RenderShape(TkxControl& Control) {
  auto& Shape = ComponentRef<TkxShape>(Control);
  return "<img id=" + Shape.Name + " style=\"" + GetBoundsCss(Shape) + GetHiddenCss(Shape) +
         "\" src=\"" + PictureUrl(Shape.GetImagePath(true)) + "\" alt=\"\">";
}

} // namespace kx
