// The three base classes of every form component (TkxComponent, TkxControl,
// TkxWinControl), the data-bound base TkxField, their two lists, and the
// property-change notification: every setter of a visible property reports
// the change by name to a sink, so the record set that owns a form copy can
// send only the changed properties to the browser. A design form has no sink
// and its setters only store.
//
// Ownership: an owner (the form) holds every component it owns, flat; the
// container tree is formed by the non-owning Parent pointers and Controls
// lists. Destructors never unlink themselves from lists: only whole forms are
// freed, and ExtractComponent is the one way to take a component out.
//
// Copies: every class has Clone, a component of its own class with every
// property and event of the source but nothing that links it to others (no
// owner, parent, children or owned components) and no run-time link (no
// property sink, record set or data set). Unlike Assign, which copies what
// the class's design says it copies, Clone leaves nothing out. CopyForm
// (FormCopy.h) builds whole trees of clones.
#pragma once

#include "base/HostObject.h"
#include "model/KxGraphics.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxComponent;
class TkxControl;
class TkxWinControl;
class TkxForm;

// Script events; the script layer binds these to script methods.
using TNotifyEvent = std::function<void(TkxComponent* Sender)>;
// Sender, the form a script created for a lookup box or query grid.
using TCreateFormEvent = std::function<void(TkxComponent* Sender, TkxForm* Fm)>;

// Receives (control, property name) for every visible property change of a
// form copy. The names are the lower-case keys of the JSON page update:
// "bounds", "caption", "color", "enabled", "visible", "font", "tabindex",
// "bitmap". Implemented by the record set that owns the copy.
class IPropertyChangeSink {
public:
  virtual void PropertyChanged(TkxControl& Sender, std::string_view PropName) = 0;

protected:
  ~IPropertyChangeSink() = default;
};

// The components a component owns, in creation order.
class TComponentList {
public:
  int Count() const { return int(FItems.size()); }
  TkxComponent* Items(int Index) const; // EListError outside the list
  TkxComponent* Add(std::unique_ptr<TkxComponent> C);
  // Takes C out of the list and hands it over; null when C is not in it.
  std::unique_ptr<TkxComponent> Extract(const TkxComponent* C);
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<std::unique_ptr<TkxComponent>> FItems;
};

// The direct children of a container in design order; not owned.
class TControlList {
public:
  int Count() const { return int(FItems.size()); }
  TkxControl* Items(int Index) const; // EListError outside the list
  int IndexOf(const TkxControl* C) const;
  void Add(TkxControl* C) { FItems.push_back(C); }
  void Remove(const TkxControl* C); // the first occurrence; nothing when absent
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<TkxControl*> FItems;
};

// Scripts hold components (Self, Edit1, a sender) through handles that see
// a freed component as gone (HostObject).
class TkxComponent : public HostObject {
public:
  TkxComponent() = default;
  TkxComponent& operator=(const TkxComponent&) = delete;
  virtual ~TkxComponent();

  // See "Copies" above. Each class overrides it; CopyForm checks that the
  // clone's class is the source's.
  virtual std::unique_ptr<TkxComponent> Clone() const;

  // The class name of the design text; page updates and scripts use it.
  virtual const char* ClassName() const { return "TkxComponent"; }
  // Scripts know a component by its class name (the script classes take the
  // design's names); the two control bases are found by their C++ type.
  std::string_view ScriptClassName() const override { return ClassName(); }
  // Copies what the class's design properties are; each class adds its own
  // and copies them only from a source of its class (or a descendant).
  virtual void Assign(const TkxComponent& Source);

  std::string Name; // from the design; never checked for uniqueness

  TkxComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return FComponents.Count(); }
  TkxComponent* Components(int Index) const { return FComponents.Items(Index); }
  const TComponentList& ComponentList() const { return FComponents; }

  // Takes ownership of C and makes this its owner (the virtual constructor's
  // Create(AOwner)); returns C.
  TkxComponent* InsertComponent(std::unique_ptr<TkxComponent> C);
  // Creates a component of class T owned by this one.
  template <class T>
  T* CreateComponent() {
    return static_cast<T*>(InsertComponent(std::make_unique<T>()));
  }
  // Takes C out of the owned list and out of its container's Controls (its
  // Parent pointer stays); the caller owns it afterwards. Null when C is not
  // owned by this component.
  std::unique_ptr<TkxComponent> ExtractComponent(const TkxComponent* C);

  // The first owned component whose Name equals AName ignoring ASCII case;
  // only this component's own list is searched (for a form: all its components).
  TkxComponent* FindComponent(std::string_view AName) const;

  // A component a script freed goes when the run ends; the components it
  // owns are gone for scripts at once, as it is.
  void Detached() override;

protected:
  // The name only: the copy owns nothing and has no owner. Scripts see the
  // copy as an object of its own (HostObject's copy).
  TkxComponent(const TkxComponent& Other) : HostObject(Other), Name(Other.Name) {}

private:
  friend struct TTreeLinks; // CopyForm's linking of the copies
  TComponentList FComponents;
  TkxComponent* FOwner = nullptr;
};

class TkxControl : public TkxComponent {
public:
  TkxControl();
  const char* ClassName() const override { return "TkxControl"; }
  std::unique_ptr<TkxComponent> Clone() const override;
  // Name, then bounds and colour through the setters, the font, TabOrder,
  // TabStop and ParentFont. Caption, Enabled, Visible, Parent and
  // FontStyleSet are not copied.
  void Assign(const TkxComponent& Source) override;

  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetLeft(int32_t Value);
  void SetTop(int32_t Value);
  void SetWidth(int32_t Value);
  void SetHeight(int32_t Value);
  // Sets all four without comparing and reports "bounds" once.
  void SetBounds(int32_t X, int32_t Y, int32_t W, int32_t H);
  // Sums and differences wrap around as the class library's integers do:
  // stored bounds may lie anywhere in the integer range.
  TRect BoundsRect() const {
    return {FLeft, FTop, int32_t(uint32_t(FLeft) + uint32_t(FWidth)),
            int32_t(uint32_t(FTop) + uint32_t(FHeight))};
  }
  void SetBoundsRect(const TRect& R);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Hide() { SetVisible(false); }
  void Show() { SetVisible(true); }

  // The control's own font; its changes report "font" and pass down to the
  // children that take their container's font.
  TkxFont& Font() { return FFont; }
  const TkxFont& Font() const { return FFont; }
  void SetFont(const TkxFont& Value) { FFont.Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  // The font of the nearest control up the Parent chain (this one first)
  // that does not take its container's font, or of the root.
  const TkxFont& FindInheritedFont() const;

  TkxWinControl* Parent() const { return FParent; }
  // Moves the control into Value's Controls; reports nothing for the parent.
  // Raises EInvalidOperation when Value is the control or lies inside it.
  void SetParent(TkxWinControl* Value);

  IPropertyChangeSink* OnPropertyChange() const { return FOnPropertyChange; }
  void SetOnPropertyChange(IPropertyChangeSink* Sink) { FOnPropertyChange = Sink; }
  void DoPropertyChange(std::string_view PropName);

  int32_t TabOrder = 0;
  bool TabStop = true;       // "StopTab" in the design text
  bool FontStyleSet = false; // the design text gave Font.Style (design reader only)

protected:
  // Every property; no parent and no property sink. The font's change
  // handler is the copy's own.
  TkxControl(const TkxControl& Other);

private:
  friend struct TTreeLinks;
  void FontChanged();

  std::string FCaption;
  TColor FColor = clDefault;
  bool FEnabled = true;
  TkxFont FFont;
  int32_t FHeight = 0;
  int32_t FLeft = 0;
  IPropertyChangeSink* FOnPropertyChange = nullptr;
  TkxWinControl* FParent = nullptr;
  bool FParentFont = true;
  int32_t FTop = 0;
  bool FVisible = true;
  int32_t FWidth = 0;
};

class TkxWinControl : public TkxControl {
public:
  TkxWinControl() = default;
  const char* ClassName() const override { return "TkxWinControl"; }
  std::unique_ptr<TkxComponent> Clone() const override;
  int ControlCount() const { return FControls.Count(); }
  TkxControl* Controls(int Index) const { return FControls.Items(Index); }
  const TControlList& ControlList() const { return FControls; }
  // Takes C out of the children without touching C (the form's extraction
  // of its list grid and tree).
  void RemoveControl(const TkxControl* C) { FControls.Remove(C); }

protected:
  // A copy starts without children: its Controls would name the source's.
  TkxWinControl(const TkxWinControl& Other) : TkxControl(Other) {}

private:
  friend class TkxControl; // SetParent keeps the lists
  friend struct TTreeLinks;
  TControlList FControls;
};

// Raises EInvalidOperation unless Copy is of Source's own class (a class
// that does not override Clone gives a clone of its base).
void CheckCloneClass(const TkxComponent& Source, const TkxComponent& Copy);

// Source's Clone as Source's static type, checked by CheckCloneClass.
template <class T>
std::unique_ptr<T> CloneOf(const T& Source) {
  std::unique_ptr<TkxComponent> Copy = Source.Clone();
  CheckCloneClass(Source, *Copy);
  return std::unique_ptr<T>(static_cast<T*>(Copy.release()));
}

// A component that holds a value of the form's record: its table column is
// "f" + Id, and expressions, filters and scripts name it by FieldName
// (compared UTF-8 case-insensitively everywhere).
class TkxField : public TkxControl {
public:
  const char* ClassName() const override { return "TkxField"; }
  std::unique_ptr<TkxComponent> Clone() const override;
  void Assign(const TkxComponent& Source) override; // control, then Id and FieldName

  std::string FieldName;
  int32_t Id = 0;
};

} // namespace kx
