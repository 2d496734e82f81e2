/*
 * Implements the ownership list, the container tree and the change reports that the form
 * components build on. A setter stores its value and passes the property name to the sink, if
 * there is one. Ownership and tree are separate structures: inserting a component sets its owner
 * only, and SetParent alone puts a control among a container's children. Font changes are the one
 * property that travels, running from a container down through the children that follow its font.
 */
#include "model/KxComponent.h"

#include "model/FieldRules.h"

#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <algorithm>
#include <typeinfo>

namespace kx {

namespace {

[[noreturn]] void RaiseIndexError(int Index) {
  throw EListError("List index (" + IntToStr(Index) + ") out of bounds");
}

} // namespace

// --- lists ---

TkxComponent* TComponentList::Items(int Index) const {
  if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
  return FItems[size_t(Index)].get();
}

TkxComponent* TComponentList::Add(std::unique_ptr<TkxComponent> C) {
  return FItems.emplace_back(std::move(C)).get();
}

std::unique_ptr<TkxComponent> TComponentList::Extract(const TkxComponent* C) {
  auto It = std::find_if(FItems.begin(), FItems.end(), [C](auto& P) { return P.get() == C; });
  if (It == FItems.end()) return nullptr;
  // Moved out before the erase, so that erase destroys an empty pointer and not the component.
  std::unique_ptr<TkxComponent> Result = std::move(*It);
  FItems.erase(It);
  return Result;
}

TkxControl* TControlList::Items(int Index) const {
  if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
  return FItems[size_t(Index)];
}

int TControlList::IndexOf(const TkxControl* C) const {
  auto It = std::find(FItems.begin(), FItems.end(), C);
  return It == FItems.end() ? -1 : int(It - FItems.begin());
}

void TControlList::Remove(const TkxControl* C) {
  auto It = std::find(FItems.begin(), FItems.end(), C);
  if (It != FItems.end()) FItems.erase(It);
}

// --- TkxComponent ---

// The owned components go with the list; none of them unlinks itself.
TkxComponent::~TkxComponent() = default;

void TkxComponent::Assign(const TkxComponent& Source) {
  Name = Source.Name;
  // The rules live in a separate base class, so a cast across to it finds them in whatever class
  // this is. Descendants reach this line through their inherited Assign and need not copy the
  // rules themselves.
  if (auto* Rules = dynamic_cast<IFieldRules*>(this)) Rules->AssignRules(Source);
}

std::unique_ptr<TkxComponent> TkxComponent::Clone() const {
  // The copy constructor is protected, which make_unique could not call; hence the plain new here
  // and in the two control bases.
  return std::unique_ptr<TkxComponent>(new TkxComponent(*this));
}

TkxComponent* TkxComponent::InsertComponent(std::unique_ptr<TkxComponent> C) {
  // The owner must be set before the move, which leaves C empty. C must not be null.
  C->FOwner = this;
  return FComponents.Add(std::move(C));
}

std::unique_ptr<TkxComponent> TkxComponent::ExtractComponent(const TkxComponent* C) {
  std::unique_ptr<TkxComponent> Result = FComponents.Extract(C);
  if (!Result) return nullptr;
  Result->FOwner = nullptr;
  // Out of its container's children too, so that the tree never lists a
  // control that someone else may free. Parent stays for font look-ups.
  if (auto* Ctl = dynamic_cast<TkxControl*>(Result.get()))
    if (Ctl->Parent()) Ctl->Parent()->RemoveControl(Ctl);
  return Result;
}

void TkxComponent::Detached() {
  for (const auto& C : FComponents)
    C->Detach();
}

TkxComponent* TkxComponent::FindComponent(std::string_view AName) const {
  for (auto& C : FComponents)
    if (SameText(C->Name, AName)) return C.get();
  return nullptr;
}

// --- TkxControl ---

TkxControl::TkxControl() {
  FFont.OnChange = [this] { FontChanged(); };
}

TkxControl::TkxControl(const TkxControl& Other)
    : TkxComponent(Other), TabOrder(Other.TabOrder), TabStop(Other.TabStop),
      FontStyleSet(Other.FontStyleSet), FCaption(Other.FCaption), FColor(Other.FColor),
      FEnabled(Other.FEnabled), FFont(Other.FFont), FHeight(Other.FHeight), FLeft(Other.FLeft),
      FParentFont(Other.FParentFont), FTop(Other.FTop), FVisible(Other.FVisible),
      FWidth(Other.FWidth) {
  // The handler has to capture the copy's own this; one bound to Other would report the copy's
  // font changes on the source.
  FFont.OnChange = [this] { FontChanged(); };
}

std::unique_ptr<TkxComponent> TkxControl::Clone() const {
  return std::unique_ptr<TkxComponent>(new TkxControl(*this));
}

void TkxControl::Assign(const TkxComponent& Source) {
  TkxComponent::Assign(Source);
  auto* S = dynamic_cast<const TkxControl*>(&Source);
  // A source that is no control has still given its name and rules by now.
  if (!S) return;
  SetLeft(S->FLeft);
  SetTop(S->FTop);
  SetWidth(S->FWidth);
  SetHeight(S->FHeight);
  SetColor(S->FColor);
  FFont.Assign(S->FFont);
  TabOrder = S->TabOrder;
  TabStop = S->TabStop;
  // Must follow the font: FontChanged recomputes FParentFont, so a flag set earlier could be
  // overwritten. When this turns the flag on, the inherited font replaces the one just copied.
  SetParentFont(S->FParentFont);
}

void TkxControl::DoPropertyChange(std::string_view PropName) {
  if (FOnPropertyChange) FOnPropertyChange->PropertyChanged(*this, PropName);
}

void TkxControl::SetLeft(int32_t Value) {
  if (Value == FLeft) return;
  FLeft = Value;
  DoPropertyChange("bounds");
}

void TkxControl::SetTop(int32_t Value) {
  if (Value == FTop) return;
  FTop = Value;
  DoPropertyChange("bounds");
}

void TkxControl::SetWidth(int32_t Value) {
  if (Value == FWidth) return;
  FWidth = Value;
  DoPropertyChange("bounds");
}

void TkxControl::SetHeight(int32_t Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  DoPropertyChange("bounds");
}

void TkxControl::SetBounds(int32_t X, int32_t Y, int32_t W, int32_t H) {
  FLeft = X;
  FTop = Y;
  FWidth = W;
  FHeight = H;
  DoPropertyChange("bounds");
}

void TkxControl::SetBoundsRect(const TRect& R) {
  // Unsigned subtraction wraps where signed overflow would be undefined. Left 2147483647 with
  // Right -2147483648 gives width 1, the exact reverse of BoundsRect for that position and width.
  SetBounds(R.Left, R.Top, int32_t(uint32_t(R.Right) - uint32_t(R.Left)),
            int32_t(uint32_t(R.Bottom) - uint32_t(R.Top)));
}

void TkxControl::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  DoPropertyChange("caption");
}

void TkxControl::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  DoPropertyChange("color");
}

void TkxControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  DoPropertyChange("enabled");
}

void TkxControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  DoPropertyChange("visible");
}

const TkxFont& TkxControl::FindInheritedFont() const {
  const TkxControl* C = this;
  while (C->FParentFont && C->FParent)
    C = C->FParent;
  return C->FFont;
}

void TkxControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  // The flag is stored first because FindInheritedFont reads it: while it was still false, the
  // walk would stop here and return the control's own font. Turning the flag off keeps the current
  // font.
  if (Value) FFont.Assign(FindInheritedFont());
}

void TkxControl::SetParent(TkxWinControl* Value) {
  if (Value == FParent) return;
  // A control inside itself would make every walk of the tree endless.
  for (const TkxControl* P = Value; P; P = P->FParent)
    if (P == this) throw EInvalidOperation("Control " + Name + ": cannot be placed inside itself");
  // Nothing has changed before this point, so a refused move leaves the control and both child
  // lists as they were.
  if (FParent) FParent->FControls.Remove(this);
  FParent = Value;
  if (FParent) FParent->FControls.Add(this);
  // Needs the new FParent, from which the walk for the inherited font starts.
  if (FParentFont) FFont.Assign(FindInheritedFont());
}

void TkxControl::FontChanged() {
  DoPropertyChange("font");
  // The flag follows the fonts: a font that differs from the container's ends inheritance, and one
  // that equals it resumes it. Without a parent the flag becomes false.
  FParentFont = FParent && FFont.IsEqual(FParent->FFont);
  auto* Win = dynamic_cast<TkxWinControl*>(this);
  if (!Win) return;
  // Assigning a child's font runs that child's own FontChanged, which carries the change a level
  // deeper. The child then compares equal to this font and so keeps its flag; children with a font
  // of their own are passed over.
  for (TkxControl* Child : Win->FControls)
    if (Child->FParentFont) Child->FFont.Assign(FFont);
}

void CheckCloneClass(const TkxComponent& Source, const TkxComponent& Copy) {
  // On references to a polymorphic class typeid gives the run-time class, so a copy of a base
  // class does not pass for its descendant.
  if (typeid(Source) == typeid(Copy)) return;
  throw EInvalidOperation("Component " + Source.Name + ": class " + Source.ClassName() +
                          " cannot be copied (its copy is a " + Copy.ClassName() + ")");
}

// --- TkxWinControl ---

std::unique_ptr<TkxComponent> TkxWinControl::Clone() const {
  return std::unique_ptr<TkxComponent>(new TkxWinControl(*this));
}

// --- TkxField ---

std::unique_ptr<TkxComponent> TkxField::Clone() const {
  return std::make_unique<TkxField>(*this);
}

void TkxField::Assign(const TkxComponent& Source) {
  TkxControl::Assign(Source);
  auto* S = dynamic_cast<const TkxField*>(&Source);
  if (!S) return;
  Id = S->Id;
  FieldName = S->FieldName;
}

} // namespace kx
