// The commands of a record page's image and file fields: uploading a
// picture or a file, clearing it, downloading a stored file and showing a
// stored picture full size on a page of its own. Uploads and downloads pass
// through the session's cache folder, which the server also serves under
// "/cache/": each goes through a folder of its own with a random name, so
// that a browser's file name can neither replace a picture the page shows
// nor be guessed by another session.
#include "render/HtmlShow.h"
#include "render/JsonReplies.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/Formats.h"
#include "base/Logger.h"
#include "base/ReplyStatus.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"
#include "base/Variant.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/Fields.h"
#include "model/ComponentCast.h"
#include "model/FieldStorage.h"
#include "model/FormLookups.h"
#include "model/KxForm.h"
#include "model/KxShapes.h"
#include "model/ModelMessages.h"
#include "model/Pictures.h"
#include "render/FilterMessages.h"
#include "render/PageTemplates.h"
#include "render/PageUpdate.h"
#include "render/RenderMessages.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>

namespace kx {

namespace {

namespace fs = std::filesystem;

// A folder of its own in the session's cache folder, Prefix and 32 random
// hex digits. Keep: the folder stays for the browser to fetch from (it goes
// with the session's cache folder, or with the next download of its field);
// otherwise it is removed with all it holds when the object goes, on every
// way out.
class TScratchFolder {
public:
  TScratchFolder(const TSession& Session, bool Keep, std::string_view Prefix = "x") : FKeep(Keep) {
    const std::string Cache = Session.GetCachePath(false);
    if (Cache.empty()) throw EInvalidOperation("The session has no cache folder");
    FName = fmt::format("{}{}", Prefix, StringReplaceAll(CreateGUIDString(), "-", ""));
    FPath = Cache + FName + "/";
    fs::create_directories(FPath);
    FUrl = Session.GetCachePath(true) + FName + "/";
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  ~TScratchFolder() {
    if (FKeep) return;
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
  }
  const std::string& Path() const { return FPath; } // ends in "/"
  const std::string& Url() const { return FUrl; }   // ends in "/"

private:
  bool FKeep;
  std::string FName, FPath, FUrl;
};

// Removes the session's download folders whose names start with Prefix:
// a field's download replaces the copy its last download left, so that
// downloading one file again and again keeps one copy, not one each time.
void RemoveDownloads(const TSession& Session, std::string_view Prefix) {
  const std::string Cache = Session.GetCachePath(false);
  std::error_code Ec;
  for (fs::directory_iterator It(Cache, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    if (Name.compare(0, Prefix.size(), Prefix) != 0) continue;
    std::error_code E;
    if (It->is_directory(E)) fs::remove_all(It->path(), E);
  }
}

// The field with Id of the record set's form as class T; null for none, for
// another class or for one the role may not see (the page has no such field).
template <class T>
T* FindField(THtmlShow& H, int32_t Id) {
  T* Field = ComponentCast<T>(H.RecordSet->OwnForm()->FindById(Id));
  return Field && H.IsShownForRole(*Field) ? Field : nullptr;
}

// Writes the whole stream into Path; raises when it cannot.
void WriteUpload(const std::string& Path, std::istream& Content) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  if (!Out) throw EStreamError("Cannot create the file " + LastFileNameComponent(Path));
  // Inserting an empty stream marks the output failed: an empty file is
  // written by not inserting at all.
  if (Content.peek() != std::istream::traits_type::eof()) Out << Content.rdbuf();
  Out.close();
  if (!Out) throw EStreamError("Cannot write the file " + LastFileNameComponent(Path));
}

// Why an upload is no picture the field can take, checked before anything
// changes (a picture field that took any file would show the "no image"
// picture in place of the one stored); false when it is one. A picture
// over the pixel cap is refused with its size. One the server has no
// memory or no room in its budget to read just now is a picture all the
// same: it answers 503 with a sentence, for the user to try again.
bool RefusedPicture(THtmlShow& H, std::string& Reply, const std::string& Path) {
  const std::string Bytes = ReadFileBytes(Path);
  try {
    if (DetectPictureFormat(Bytes) == pfUnknown) throw EPictureError("unknown format");
    CheckPictureDecodes(Bytes);
    return false;
  } catch (const EPictureTooLarge& E) {
    H.JsonErrorReply(Reply, jeOther, E.what());
  } catch (const EPictureNoMemory& E) {
    WriteLog(std::string("Out of memory: an uploaded picture could not be read: ") + E.what());
    H.JsonErrorReply(Reply, jeOther, E.what());
    H.Code = 503;
  } catch (const EPictureBusy& E) {
    H.JsonErrorReply(Reply, jeOther, E.what());
    H.Code = 503;
  } catch (const EPictureError&) {
    H.JsonErrorReply(Reply, jeOther, rsnotapicture.Text());
  }
  return true;
}

template <class T>
T* ChangeableField(THtmlShow& H, std::string& Reply, std::string_view Missing) {
  auto* Field = ComponentCast<T>(H.RecordSet->OwnForm()->FindById(H.Session->ComponentId));
  if (!Field) {
    H.JsonErrorReply(Reply, jeOther, Missing);
    return nullptr;
  }
  // What the page shows read-only, disabled or not at all takes no upload
  // and no clearing.
  if (!H.CanChangeControl(*Field)) {
    H.JsonErrorReply(Reply, jeOther, rsaccessdenied.Text());
    return nullptr;
  }
  return Field;
}

template <class T>
void Upload(THtmlShow& H, std::string& Reply, const TStringList& Fields, std::string_view FileName,
            std::istream& Content, std::string_view Missing) {
  if (!H.CheckRecordCommand(Reply, &Fields, "FRTWE")) return;
  T* Field = ChangeableField<T>(H, Reply, Missing);
  if (!Field) return;
  if (Field->StorageType == stoLink)
    return H.JsonErrorReply(Reply, jeOther, "StorageTypeLink not support");
  const std::string Name = LastFileNameComponent(FileName);
  if (Name.empty())
    return H.JsonErrorReply(Reply, jeOther, "Invalid file name: \"" + StrToHtml(FileName) + "\"");
  H.RunGuarded(Reply, [&] {
    TScratchFolder Folder(*H.Session, false);
    // The name may be longer than a file on disk can be named; the record
    // keeps it whole.
    const std::string Path = Folder.Path() + DiskFileName(Name);
    WriteUpload(Path, Content);
    if constexpr (std::is_same_v<T, TkxDBImage>)
      if (RefusedPicture(H, Reply, Path)) return;
    // The value is the server's own file: the path of typed values
    // (ChangeFieldValue) takes none for these fields.
    H.RecordSet->ClearChanges();
    H.RecordSet->StoreUpload(*Field, Path, Name);
    BuildFormReply(H, Reply, false);
    H.Code = stJsonOk;
  });
}

template <class T>
void Clear(THtmlShow& H, std::string& Reply, const TStringList& Fields, std::string_view Missing) {
  if (!H.CheckRecordCommand(Reply, &Fields, "FRTWE")) return;
  T* Field = ChangeableField<T>(H, Reply, Missing);
  if (!Field) return;
  H.RunGuarded(Reply, [&] {
    H.RecordSet->ClearChanges();
    H.RecordSet->SetFieldValue(*Field, Variant::Null());
    BuildFormReply(H, Reply, false);
    H.Code = stJsonOk;
  });
}

} // namespace

void THtmlShow::UploadImage(std::string& Reply, const TStringList& Fields,
                            std::string_view FileName, std::istream& Content) {
  Upload<TkxDBImage>(*this, Reply, Fields, FileName, Content, "Img=nil");
}

void THtmlShow::UploadFile(std::string& Reply, const TStringList& Fields, std::string_view FileName,
                           std::istream& Content) {
  Upload<TkxFile>(*this, Reply, Fields, FileName, Content, "Fl=nil");
}

void THtmlShow::ClearImage(std::string& Reply, const TStringList& Fields) {
  Clear<TkxDBImage>(*this, Reply, Fields, "Img=nil");
}

void THtmlShow::ClearFile(std::string& Reply, const TStringList& Fields) {
  Clear<TkxFile>(*this, Reply, Fields, "Fm=nil");
}

void THtmlShow::DownloadFile(std::string& Reply, const TStringList& Fields) {
  if (!CheckRecordCommand(Reply, &Fields, "FRTW")) return;
  TkxFile* Field = FindField<TkxFile>(*this, Session->ComponentId);
  if (!Field) return JsonErrorReply(Reply, jeOther, "Fl=nil");
  // Left without a failure guard: what goes wrong here is the server's.
  TkxDataSet& Data = RecordSet->Data();
  // A control character in a stored name (a tab, a line feed a designer's
  // script or another client wrote) would leave the name unsendable in the
  // reply's header: the name offered has "_" in its place.
  const std::string Name = ReplaceControlChars(LastFileNameComponent(GetDBFileName(*Field, Data)));
  Code = stJsonOk;
  if (Name.empty()) {
    // Nothing stored: no name to offer.
    Reply = JsonObjectText({});
    return;
  }
  // "d", the form's and the field's ids: the folders of one field's copies.
  const std::string Prefix = fmt::format("d{}-{}-", RecordSet->OwnForm()->Id, Field->Id);
  RemoveDownloads(*Session, Prefix);
  TScratchFolder Folder(*Session, true, Prefix);
  const std::string DiskName = DiskFileName(Name);
  const std::string Path = Folder.Path() + DiskName;
  const std::string Error = SaveDBFileToFile(Path, *Field, Data);
  std::error_code Ec;
  if (!Error.empty()) {
    Reply = JsonObjectText({{"error", Error}});
  } else if (fs::is_regular_file(Path, Ec)) { // an empty stored file is a file too
    Session->TrimCache(Path);
    // The whole name rides in the query: the file server gives it back as
    // the attachment's name, whatever the file on disk is called.
    Reply = JsonObjectText(
        {{"file", Folder.Url() + PercentEncode(DiskName) + "?name=" + PercentEncode(Name)}});
  } else {
    Reply = JsonObjectText({});
  }
}

void THtmlShow::ShowImage(std::string& Html) {
  TSession& S = *Session;
  RecordSet = S.FindRecordSet(S.FormId, S.RecId, S.TableId);
  if (!RecordSet || !RecordSet->Data().Active())
    return ShowErrorPage(Html, rserror.Text(), rsnolinkform.Text());
  if (!RecordSet->IsMainForm() && RecordSet->GetRecId() != S.Row)
    return ShowErrorPage(Html, rserror.Text(), rsrecordnotactive.Text());
  TkxDBImage* Image = FindField<TkxDBImage>(*this, S.ComponentId);
  if (!Image)
    return ShowErrorPage(Html, rserror.Text(),
                         Format(rsfieldnotfound.Text(), {FieldStr(S.ComponentId)}));
  TkxDataSet& Data = RecordSet->Data();
  // The copy is named by the stored bytes' own format, never by the name
  // they were uploaded under: a page of the server's own folder must not
  // serve an uploaded file as HTML or script because its name said so.
  std::string Url;
  try {
    std::unique_ptr<std::istream> Stored = GetImageStream(*Image, Data);
    const std::string Bytes = Stored ? std::string(std::istreambuf_iterator<char>(*Stored),
                                                   std::istreambuf_iterator<char>())
                                     : std::string();
    const TPictureFormat Kind = DetectPictureFormat(Bytes);
    if (!Bytes.empty() && Kind == pfUnknown)
      return ShowErrorPage(Html, rserror.Text(), rsnotapicture.Text());
    if (!Bytes.empty()) {
      // Browsers show no TIFF pictures: those are shown as PNG copies.
      const bool Tiff = Kind == pfTiff;
      const std::string Name =
          std::to_string(RecordSet->OwnForm()->Id) + "-" + std::to_string(RecordSet->GetRecId()) +
          "-" + std::to_string(Image->Id) + "f." + PictureFormatExt(Tiff ? pfPng : Kind);
      const std::string Dir = S.GetCachePath(false);
      fs::create_directories(Dir);
      WriteFileReplacing(Dir + Name, Tiff ? ConvertPicture(Bytes, pfPng) : Bytes);
      S.TrimCache(Dir + Name);
      Url = S.GetCachePath(true) + PercentEncode(Name);
    }
  } catch (const std::exception& E) {
    return ShowErrorPage(Html, rserror.Text(), StrToHtml(BrowserErrorText(E, Session), true));
  }
  Html = FillTemplate("imgview.html", {{"[lng]", AppSettings().Language},
                                       {"[title]", StrToPageText(Image->FieldName)},
                                       {"[content]", "<img src=\"" + StrToHtml(Url) + "\"" +
                                                         AltAttr(Image->FieldName) + ">"}});
}

} // namespace kx
