// The commands whose pages come with later work: each answers the one
// "not available" page (501), so that every command word already reaches
// its operation and a page that is built replaces exactly one body here.
#include "render/HtmlShow.h"

namespace kx {

void THtmlShow::UploadImage(std::string& Reply, const TStringList& /*Fields*/,
                            std::string_view /*FileName*/, std::istream& /*Content*/) {
  NotBuilt(Reply);
}

void THtmlShow::UploadFile(std::string& Reply, const TStringList& /*Fields*/,
                           std::string_view /*FileName*/, std::istream& /*Content*/) {
  NotBuilt(Reply);
}

void THtmlShow::ClearImage(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::ClearFile(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::DownloadFile(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::ShowImage(std::string& Html) {
  NotBuilt(Html);
}

void THtmlShow::GetFieldList(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::GetFilterList(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::GetReportFilterList(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

void THtmlShow::SetPage(std::string& Reply, const TStringList& /*Fields*/) {
  NotBuilt(Reply);
}

} // namespace kx
