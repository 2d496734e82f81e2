// The controls of a form that show text or structure rather than hold a
// record value: the label (a calculated label when it has an expression),
// the button with its action list, and the containers group box, chart,
// page control and tab sheet.
#pragma once

#include "base/Variant.h"
#include "model/FieldRules.h"
#include "model/KxComponent.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

class IFormRecordSet;
class TkxTabSheet;

enum TAlignment : int32_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

class TkxLabel : public TkxControl, public TLabelRules {
public:
  const char* ClassName() const override { return "TkxLabel"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxLabel>(*this); }
  void Assign(const TkxComponent& Source) override; // the caption included

  TAlignment Alignment = taLeftJustify;
  std::string FieldName; // the label's name in expressions (the design reader gives it the caption)
  Variant Value;         // the last computed value
};

class TkxButton : public TkxControl {
public:
  const char* ClassName() const override { return "TkxButton"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxButton>(*this);
  }
  void Assign(const TkxComponent& Source) override; // not OnClick

  // Runs the action list when there is one, else the script handler; true
  // when either ran. A run that stops to wait for the browser is kept by the
  // form's record set to be resumed; the runner kept from an earlier run is
  // dropped first (a runner that is running right now stays alive with the
  // caller that runs it). Raises when the list should run on a design form.
  bool Click();
  void SetClickHandler(TNotifyEvent ClickHandler) { OnClick = std::move(ClickHandler); }

  std::string ActionOnClick; // action-list XML
  bool HasGlyph = false;     // the design gave a picture, saved as a PNG by the design reader
  std::string ImageName;     // an application image shown on the button
  TNotifyEvent OnClick;
};

class TkxGroupBox : public TkxWinControl {
public:
  const char* ClassName() const override { return "TkxGroupBox"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxGroupBox>(*this);
  }
  void Assign(const TkxComponent& Source) override; // the caption included
};

class TkxChart : public TkxWinControl {
public:
  const char* ClassName() const override { return "TkxChart"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxChart>(*this); }
};

class TkxPageControl : public TkxWinControl {
public:
  const char* ClassName() const override { return "TkxPageControl"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxPageControl>(*this);
  }
  void Assign(const TkxComponent& Source) override;

  int PageCount() const { return ControlCount(); }
  // The i-th child as a tab sheet; null for a child of another class.
  TkxTabSheet* Pages(int Index) const;

  int32_t ActivePageIndex() const { return FActivePageIndex; }
  void SetActivePageIndex(int32_t Value); // reports "tabindex" on a change
  // Activates the nearest page before the active one that is visible and
  // allowed for the role, else the nearest after it, else none (-1).
  void SelectVisiblePage();

private:
  int32_t FActivePageIndex = 0; // -1: no page
};

class TkxTabSheet : public TkxWinControl {
public:
  const char* ClassName() const override { return "TkxTabSheet"; }
  std::unique_ptr<TkxComponent> Clone() const override {
    return std::make_unique<TkxTabSheet>(*this);
  }
  void Assign(const TkxComponent& Source) override; // caption and RoleVisible

  // The position in the parent's Controls; -1 without a parent.
  int PageIndex() const;
  bool TabVisible() const { return Visible(); }
  // Sets Visible; hiding the active page makes its page control choose another.
  void SetTabVisible(bool Value);

  bool RoleVisible = false; // set for every page of a form copy from the role's rights
};

} // namespace kx
