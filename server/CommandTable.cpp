/*
 * Maps a request's command word to its command and to the rule whether it must come as POST. One
 * constant table holds both, so the lookup, the method test and the listing of all words read the
 * same rows. CommandMethodAllowed builds on FindCommand, while CommandAnswersPage works from the
 * command alone. Nothing here changes at run time, so calls need no lock and no order.
 */
#include "server/CommandTable.h"

#include <array>

namespace kx {

namespace {

using C = TCommand;

// In the dispatcher's order of comparison. Only the browsing commands are
// safe for GET: pages, filters that only choose what is shown, the user
// monitor, picture views, downloads, the debug panel, the error pages and
// logout.
constexpr std::array<TCommandInfo, 50> Table = {{
    {"fm", C::ShowForm, false},
    {"pg", C::ShowForm, false},
    {"formadd", C::AddFormRecord, true},
    {"rec", C::ShowEditForm, false},
    {"row", C::ShowEditForm, false},
    {"tableadd", C::AddTableRow, true},
    {"tableedit", C::EditTableRow, true},
    {"tabledel", C::DeleteTableRow, true},
    {"tablescroll", C::ScrollTable, true},
    {"tablefetch", C::FetchTableRows, true},
    {"post", C::PostRecord, true},
    {"imgup", C::UploadImage, true},
    {"imgvw", C::ShowImage, false},
    {"imgclr", C::ClearImage, true},
    {"flup", C::UploadFile, true},
    {"fldl", C::DownloadFile, false},
    {"flclr", C::ClearFile, true},
    {"del", C::DeleteRecord, true},
    {"formdel", C::DeleteFormRecord, true},
    {"flt", C::ShowFilterPage, false},
    {"fltok", C::ApplyFilter, true},
    {"fltpr", C::ApplyFilterPreset, false},
    {"fltclr", C::ClearFilters, false},
    {"print", C::Print, true},
    {"rp", C::ShowReport, false},
    {"rpfetch", C::FetchReportRows, true},
    {"exec", C::ExecReport, true},
    {"sort", C::Sort, true},
    {"logout", C::Logout, false},
    {"fieldchange", C::ChangeField, true},
    {"queryscroll", C::ScrollQuery, true},
    {"getlist", C::GetList, true},
    {"cancel", C::CancelRecord, true},
    {"setpage", C::SetPage, true},
    {"queryadd", C::AddQueryRecord, true},
    {"queryedit", C::EditQueryRecord, true},
    {"querydel", C::DeleteQueryRecord, true},
    {"queryfetch", C::FetchQueryRows, true},
    {"objadd", C::AddObjectRecord, true},
    {"objedit", C::EditObjectRecord, true},
    {"dup", C::DuplicateRecord, true},
    {"dupall", C::DuplicateRecordAll, true},
    {"bnclick", C::ClickButton, true},
    {"msgbnclick", C::ClickMessageButton, true},
    {"usermon", C::ShowUserMonitor, false},
    {"showdbg", C::ShowDebug, false},
    {"closedbg", C::CloseDebug, true},
    {"cleardbg", C::ClearDebug, true},
    {"compileerror", C::ShowCompileErrors, false},
    {"runtimeerror", C::RuntimeError, false},
}};

// What a lookup gives for a word outside the table; its false flag lets CommandMethodAllowed pass
// such a word with any method.
constexpr TCommandInfo UnknownCommand = {"", C::Unknown, false};

} // namespace

std::span<const TCommandInfo> AllCommands() {
  return Table;
}

// Words may share a command ("rec" and "row" both give ShowEditForm), but no word stands twice, so
// the first match is the only one. The reference is to static data and stays valid.
const TCommandInfo& FindCommand(std::string_view Word) {
  for (auto& E : Table)
    if (E.Word == Word) return E;
  return UnknownCommand;
}

bool CommandAnswersPage(TCommand Command) {
  switch (Command) {
  case C::Unknown:
  case C::ShowForm:
  case C::ShowEditForm:
  case C::ShowImage:
  case C::ShowFilterPage:
  case C::ApplyFilterPreset:
  case C::ClearFilters:
  case C::ShowReport:
  case C::Logout:
  case C::ShowUserMonitor:
  case C::ShowCompileErrors:
  case C::RuntimeError:
    return true;
  // A newly added command lands here and counts as a fetch answer until it is listed above.
  default:
    return false;
  }
}

bool CommandMethodAllowed(std::string_view Word, std::string_view Method) {
  // "sort" with GET gives false, "fm" with GET true without a look at the method. The comparison
  // is exact, so "post" does not pass for "POST".
  return !FindCommand(Word).ChangesData || Method == "POST";
}

} // namespace kx
