// The command vocabulary of session requests: which words the dispatcher
// knows and which of them change data and so must come as POST (a link or
// an image tag must not be able to save, delete or run a button). Which
// renderer operation a command reaches, and what it reads of the request,
// is CommandRouting's.
#pragma once

#include <span>
#include <string_view>

namespace kx {

enum class TCommand {
  Unknown, // not in the table: the script request handler or the 400 page
  ShowForm,
  AddFormRecord,
  ShowEditForm,
  AddTableRow,
  EditTableRow,
  DeleteTableRow,
  ScrollTable,
  FetchTableRows,
  PostRecord,
  UploadImage,
  ShowImage,
  ClearImage,
  UploadFile,
  DownloadFile,
  ClearFile,
  DeleteRecord,
  DeleteFormRecord,
  ShowFilterPage,
  ApplyFilter,
  ApplyFilterPreset,
  ClearFilters,
  Print,
  ShowReport,
  FetchReportRows,
  ExecReport,
  Sort,
  Logout,
  ChangeField,
  ScrollQuery,
  GetList,
  CancelRecord,
  SetPage,
  AddQueryRecord,
  EditQueryRecord,
  DeleteQueryRecord,
  FetchQueryRows,
  AddObjectRecord,
  EditObjectRecord,
  DuplicateRecord,
  DuplicateRecordAll,
  ClickButton,
  ClickMessageButton,
  ShowUserMonitor,
  ShowDebug,
  CloseDebug,
  ClearDebug,
  ShowCompileErrors,
  RuntimeError
};

struct TCommandInfo {
  std::string_view Word;
  TCommand Command;
  bool ChangesData; // refused with 405 unless the method is POST
};

// Every known word, in the dispatcher's order of comparison.
std::span<const TCommandInfo> AllCommands();
// The entry of Word (exact, with case); Command Unknown when none.
const TCommandInfo& FindCommand(std::string_view Word);

// The commands that answer a whole page (and so refuse bad input with an
// error page); every other known command answers the page scripts' fetch
// with a status of its own (222, 223, 224). Unknown words, for a script's
// request handler or the 400 page, count as pages.
bool CommandAnswersPage(TCommand Command);

// False when Word is a known command that changes data and Method is not
// POST (the reply is then 405). Unknown words belong to a script's request
// handler, which judges the method itself.
bool CommandMethodAllowed(std::string_view Word, std::string_view Method);

} // namespace kx
