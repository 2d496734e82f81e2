// PrintToTemplate: the print events, the temporary result and the one
// rename that replaces the output.
#include "render/PrintToTemplate.h"

#include "base/Exceptions.h"
#include "base/Logger.h"
#include "base/SysUtils.h"
#include "data/PrintPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/KxForm.h"
#include "render/JsonReplies.h"
#include "render/PrintFileError.h"
#include "render/PrintMessages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace kx {

namespace {

std::string LowerExt(const std::string& Path) {
  std::string E = std::filesystem::path(Path).extension().string();
  for (char& C : E)
    C = char(std::tolower(static_cast<unsigned char>(C)));
  return E;
}

// A file or folder of the print's own, removed when the print ends.
class TScratchPath {
public:
  TScratchPath() = default;
  ~TScratchPath() {
    if (FPath.empty()) return;
    std::error_code Ec;
    std::filesystem::remove_all(FPath, Ec);
  }
  TScratchPath(const TScratchPath&) = delete;
  TScratchPath& operator=(const TScratchPath&) = delete;

  // A new empty file Folder + "temp" + random + Ext (mkstemps: a name met
  // again is never an old print's leftover).
  void MakeFile(const std::string& Folder, const std::string& Ext) {
    std::string T = Folder + "tempXXXXXX" + Ext;
    int Fd = mkstemps(T.data(), int(Ext.size()));
    if (Fd < 0)
      ThrowPrintFileError(EPrintFileError::Document, "Unable to create file \"" + T + "\"");
    close(Fd);
    FPath = T;
  }
  void MakeFolder(const std::string& Parent) {
    std::string T = Parent + "printXXXXXX";
    if (!mkdtemp(T.data()))
      ThrowPrintFileError(EPrintFileError::Document, "Unable to create folder \"" + T + "\"");
    FPath = T + "/";
  }
  const std::string& Path() const { return FPath; }
  void Release() { FPath.clear(); }

private:
  std::string FPath;
};

class TTemplatePrintServices : public IPrintServices {
public:
  bool PrintToTemplate(TSsRecordSet& RS, const std::string& T, const std::string& O,
                       std::string& E) override {
    return kx::PrintToTemplate(RS, T, O, E);
  }
};

void Fire(TkxForm* Form, TPrintActionType Action, const std::string& Source, std::string& Value,
          bool Accept) {
  if (Form) Form->DoPrint(Action, Source, "", Value, Accept);
}

// What the user reads of the failure that stopped a print. A file's
// failure (the template's or the document's, a folder the system refused)
// names the template by its file name, with the reason; the paths go to the
// log. Anything else is told as every command's failure is.
std::string PrintFailureText(const std::exception& E, const std::string& TemplateFile,
                             const TSession& S) {
  const auto* File = dynamic_cast<const EPrintFileError*>(&E);
  const auto* System = dynamic_cast<const std::filesystem::filesystem_error*>(&E);
  if (!File && !System) return BrowserErrorText(E, &S);
  WriteLog("Print of the template " + TemplateFile + ": " + E.what());
  const std::string Name = std::filesystem::path(TemplateFile).filename().string();
  const std::string Reason = File ? File->Reason() : System->code().message();
  if (File && File->Part() == EPrintFileError::Template)
    return Format(rsprinttemplatefailed.Text(), {Name, Reason});
  return Format(rsprintdocumentfailed.Text(), {Name, Reason});
}

} // namespace

IPrintServices& TemplatePrintServices() {
  static TTemplatePrintServices S;
  return S;
}

bool PrintToTemplate(TSsRecordSet& RS, const std::string& TemplateFile, const std::string& OutFile,
                     std::string& Errors) {
  Errors.clear();
  TkxForm* Form = RS.OwnForm();
  std::string Unused;
  bool Written = false;
  try {
    Fire(Form, paBeginPrint, TemplateFile, Unused, true);
    const std::string Ext = LowerExt(TemplateFile);
    using TRoutine = void (*)(TSsRecordSet&, const std::string&, const std::string&,
                              const std::string&, std::string&);
    TRoutine Routine = nullptr;
    if (Ext == ".xml")
      Routine = PrintFlatXml;
    else if (Ext == ".docx" || Ext == ".docm")
      Routine = PrintWordPackage;
    else if (Ext == ".odt")
      Routine = PrintOdt;
    else if (Ext == ".ods")
      Routine = PrintOds;
    else if (Ext == ".html" || Ext == ".htm")
      Routine = PrintHtml;
    // Failing keeps the previous document: the caller would offer a file
    // that is not there.
    if (!Routine) throw Exception(Format(rsunsupportedtemplate.Text(), {Ext}));

    std::filesystem::path OutPath(OutFile);
    std::string Folder = OutPath.parent_path().string();
    if (!Folder.empty()) {
      std::filesystem::create_directories(Folder);
      Folder += "/";
    }
    TScratchPath Result, Scratch;
    Result.MakeFile(Folder, Ext);
    Scratch.MakeFolder(Folder);
    Routine(RS, TemplateFile, Result.Path(), Scratch.Path(), Errors);
    if (std::rename(Result.Path().c_str(), OutFile.c_str()) != 0)
      ThrowPrintFileError(EPrintFileError::Document, "Could not replace the document " + OutFile);
    Result.Release();
    Written = true;
    if (!Errors.empty()) Fire(Form, paPrintError, "", Errors, false);
    Fire(Form, paEndPrint, "", Unused, false);
  } catch (const std::exception& E) {
    // The errors reach the browser in the print reply.
    Errors += PrintFailureText(E, TemplateFile, RS.Session()) + "\n" + rsprintaborted.Text();
    try {
      Fire(Form, paPrintError, "", Errors, false);
    } catch (const std::exception& E2) {
      Errors += "\n" + BrowserErrorText(E2, &RS.Session());
    }
  }
  return Written;
}

} // namespace kx
