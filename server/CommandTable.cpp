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
    {"fm", C::ShowForm, false, false},
    {"pg", C::ShowForm, false, false},
    {"formadd", C::AddFormRecord, true, true},
    {"rec", C::ShowEditForm, false, false},
    {"row", C::ShowEditForm, false, false},
    {"tableadd", C::AddTableRow, true, true},
    {"tableedit", C::EditTableRow, true, true},
    {"tabledel", C::DeleteTableRow, true, true},
    {"tablescroll", C::ScrollTable, true, true},
    {"tablefetch", C::FetchTableRows, true, true},
    {"post", C::PostRecord, true, true},
    {"imgup", C::UploadImage, true, true},
    {"imgvw", C::ShowImage, false, false},
    {"imgclr", C::ClearImage, true, true},
    {"flup", C::UploadFile, true, true},
    {"fldl", C::DownloadFile, true, false},
    {"flclr", C::ClearFile, true, true},
    {"del", C::DeleteRecord, true, true},
    {"formdel", C::DeleteFormRecord, false, true},
    {"flt", C::ShowFilterPage, false, false},
    {"fltok", C::ApplyFilter, true, true},
    {"fltpr", C::ApplyFilterPreset, false, false},
    {"fltclr", C::ClearFilters, false, false},
    {"print", C::Print, true, true},
    {"rp", C::ShowReport, false, false},
    {"rpfetch", C::FetchReportRows, true, true},
    {"exec", C::ExecReport, true, true},
    {"sort", C::Sort, true, true},
    {"logout", C::Logout, false, false},
    {"fieldchange", C::ChangeField, true, true},
    {"queryscroll", C::ScrollQuery, true, true},
    {"getlist", C::GetList, true, true},
    {"cancel", C::CancelRecord, false, true},
    {"setpage", C::SetPage, true, true},
    {"queryadd", C::AddQueryRecord, true, true},
    {"queryedit", C::EditQueryRecord, true, true},
    {"querydel", C::DeleteQueryRecord, true, true},
    {"queryfetch", C::FetchQueryRows, true, true},
    {"objadd", C::AddObjectRecord, true, true},
    {"objedit", C::EditObjectRecord, true, true},
    {"dup", C::DuplicateRecord, true, true},
    {"dupall", C::DuplicateRecordAll, true, true},
    {"bnclick", C::ClickButton, true, true},
    {"msgbnclick", C::ClickMessageButton, true, true},
    {"usermon", C::ShowUserMonitor, false, false},
    {"showdbg", C::ShowDebug, false, false},
    {"closedbg", C::CloseDebug, false, true},
    {"cleardbg", C::ClearDebug, false, true},
    {"compileerror", C::ShowCompileErrors, false, false},
    {"runtimeerror", C::RuntimeError, false, false},
}};

constexpr TCommandInfo UnknownCommand = {"", C::Unknown, false, false};

} // namespace

const TCommandInfo& FindCommand(std::string_view Word) {
  for (auto& E : Table)
    if (E.Word == Word) return E;
  return UnknownCommand;
}

bool CommandMethodAllowed(std::string_view Word, std::string_view Method) {
  return !FindCommand(Word).ChangesData || Method == "POST";
}

} // namespace kx
