// Objects of the server that scripts may hold. A script keeps a handle to
// such an object, not a pointer: the handle shares a small link with the
// object, and the object clears the link when it is destroyed (or detached).
// So a script that keeps a handle to a form or control the server has freed
// gets a script error when it uses it, never a dangling pointer; and the
// handles of one object compare equal (Sender = Edit1). The form components
// and the session derive from it; the script engine (pascal/HostObject.h)
// builds its handles on the link.
#pragma once

#include <memory>
#include <string_view>

namespace kx {

class HostObject;

struct HostLink {
  HostObject* Obj = nullptr; // null once the object is gone
};

class HostObject {
public:
  HostObject() = default;
  // A copy is another object: it gets its own link when scripts first see it.
  HostObject(const HostObject&) {}
  HostObject& operator=(const HostObject&) { return *this; }
  virtual ~HostObject();
  // The object's link, made on first use.
  const std::shared_ptr<HostLink>& Link();
  // From now on every handle sees the object as gone, although it is not
  // destroyed yet.
  void Detach();
  // Called by Detach: an object a script freed may be destroyed only when
  // the run ends, so one holding an outside resource (an open file) lets it
  // go here.
  virtual void Detached() {}
  // The script class of this object when its C++ type is not the one bound to
  // it (empty: found by its C++ type).
  virtual std::string_view ScriptClassName() const { return {}; }
  // What the script's ClassName answers: the name of the implementation
  // class, which may differ from the script class of the handle (a script
  // TComponent is a TkxComponent). Empty: the script class's name.
  virtual std::string_view ImplClassName() const { return ScriptClassName(); }

private:
  std::shared_ptr<HostLink> FLink;
};

} // namespace kx
