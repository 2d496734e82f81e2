// The settings form of an extension action, as its declaration describes it
// in XML: the controls a designer fills in (text fields, numbers, pickers of
// forms, fields, reports..., and grids whose controls are their columns) and
// the checks of the entered values (if, and ifgrid over a grid's rows).
// TUIReader reads the description once per design and rejects a malformed
// one with a message; the server itself uses only each control's kind, name
// and columns (to turn stored setting values into the arguments of the
// action's procedure), the rest is read, checked and kept.
#pragma once

#include "base/SAXBaseReader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

enum TEAControlType : int32_t {
  eacNone,
  eacGrid,
  eacText,
  eacNumber,
  eacCheckBox,
  eacFile,
  eacFolder,
  eacExpr,
  eacForm,
  eacChildForm,
  eacQuery,
  eacObject,
  eacField,
  eacComponent,
  eacReport,
  eacTemplate,
  eacList,
  eacFilter,
  eacDivider,
  eacColor,
  eacImage
};

class TEAControl;

// Controls in order; the list owns them.
class TEAControls {
public:
  int Count() const { return int(FItems.size()); }
  TEAControl& operator[](int Index) const { return *FItems.at(size_t(Index)); }
  TEAControl& Add(TEAControlType Type);
  // The first control whose name equals Name, ASCII case-insensitively; -1 when none.
  int IndexOfName(std::string_view Name) const;
  // The controls that give an argument: all but the dividers.
  int ArgCount() const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TEAControl>> FItems;
};

class TEAControl {
public:
  TEAControls Controls; // a grid's columns; empty for other kinds
  TEAControlType ControlType = eacNone;
  std::string Name, Caption, Filter, Source, Form, Items, DefaultValue, TextHint;
  int32_t Width = 0, Height = 0;
  bool Required = false, NoForm = false, Editing = false;
};

class TEACheck;

class TEACheckList {
public:
  int Count() const { return int(FItems.size()); }
  TEACheck& operator[](int Index) const { return *FItems.at(size_t(Index)); }
  TEACheck& Add();
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TEACheck>> FItems;
};

// An if check (Expr, Msg, Focus), or an ifgrid check (Grid) with the checks
// inside it. The server checks their syntax but never evaluates them.
class TEACheck {
public:
  TEACheckList Checks;
  std::string Expr, Msg, Focus, Grid;
};

// Reads a user-interface description into Controls and Checks. Any fault
// raises an Exception with its message; what was read before it stays.
class TUIReader : public TSAXBaseReader {
public:
  TUIReader(TEAControls& Controls, TEACheckList& Checks) : FControls(Controls), FChecks(Checks) {}
  void ParseUI(std::string_view Text) { Parse(Text); }

protected:
  void DoStartElement(const std::string& NamespaceURI, const std::string& LocalName,
                      const std::string& QName, const TXmlAttributes& Atts) override;
  void DoEndElement(const std::string& NamespaceURI, const std::string& LocalName,
                    const std::string& QName) override;

private:
  void ReadControl(TEAControlType Type, const std::string& Tag, const TXmlAttributes& Atts);
  void ReadIf(const TXmlAttributes& Atts);
  void ReadIfGrid(const TXmlAttributes& Atts);
  void CheckName(const std::string& Name, const std::string& Tag, TEAControlType Type) const;
  bool Defined(std::string_view Name) const;

  TEAControls& FControls;
  TEACheckList& FChecks;
  TEAControl* FGrid = nullptr;     // the open grid element's control
  TEACheck* FIfGrid = nullptr;     // the open ifgrid element's check
  std::vector<std::string> FNames; // the names defined so far
};

} // namespace kx
