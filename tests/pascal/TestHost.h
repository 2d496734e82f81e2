// A small host API for the engine's tests, registered the way the server
// registers its script API: a string list with a default Strings[] property
// and a change event, controls with click and validate events, a read-only
// property, a record, an enumeration and a set, a host exception class and
// host-owned objects the host may destroy while scripts hold them.
#pragma once

#include "base/Exceptions.h"
#include "pascal/Compiler.h"
#include "pascal/HostObject.h"
#include "pascal/ScriptEvent.h"

#include <bitset>
#include <memory>
#include <string>
#include <vector>

namespace kx::pascal::testhost {

KX_DECLARE_EXCEPTION(EHostError, Exception);

struct TStringList : HostObject {
  std::vector<std::string> Items;
  ScriptEvent OnChange;
  void Changed();
};

struct TControl : HostObject {
  std::string Name, Caption;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
  std::bitset<256> Style; // set of TFontStyle
  int Align = 0;          // TAlign
  HostPtr<TControl> Parent;
  std::vector<HostPtr<TControl>> Children;
  ScriptEvent OnClick, OnValidate;
  int Clicks = 0;
  void Click();
};

struct TButton : TControl {};

// Objects the host owns for a test: a form with two buttons.
struct Scene {
  TControl Form;
  std::unique_ptr<TButton> Ok = std::make_unique<TButton>();
  std::unique_ptr<TButton> Cancel = std::make_unique<TButton>();
  Scene();
};

// Declares the API; Host (when given) answers the global function HostForm.
void Register(Compiler& C, Scene* Host = nullptr);

} // namespace kx::pascal::testhost
