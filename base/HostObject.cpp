/*
 * Manages the link that script handles share, cleared before the object goes.
 */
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
  if (FLink) {
    // Handles keep the link alive, so it must be nulled before it is dropped.
    FLink->Obj = nullptr;
    FLink.reset();
  }
  Detached();
}

} // namespace kx
