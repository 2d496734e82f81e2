#include "base/HostObject.h"

namespace kx {

HostObject::~HostObject() {
  if (FLink) FLink->Obj = nullptr;
}

const std::shared_ptr<HostLink>& HostObject::Link() {
  if (!FLink) {
    FLink = std::make_shared<HostLink>();
    FLink->Obj = this;
  }
  return FLink;
}

void HostObject::Detach() {
  if (!FLink) return;
  FLink->Obj = nullptr;
  FLink.reset();
}

} // namespace kx
