// The commands whose pages come with later work: each answers the one
// "not available" page (501), so that every command word already reaches
// its operation and a page that is built replaces exactly one body here.
#include "render/HtmlShow.h"

namespace kx {

void THtmlShow::AddTableRow(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::EditTableRow(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::DeleteTableRow(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::ScrollTable(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::FetchTableRows(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::ScrollQuery(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::DeleteQueryRecord(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::AddQueryRecord(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::EditQueryRecord(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::FetchQueryRows(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::AddObjectRecord(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::EditObjectRecord(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::DuplicateRecord(std::string& Reply, const TStringList& /*Fields*/, int /*Mode*/) {
  NotBuilt(Reply);
}

void THtmlShow::ClickButton(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::ClickMessageButton(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

} // namespace kx
