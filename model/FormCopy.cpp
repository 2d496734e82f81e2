#include "model/FormCopy.h"

#include "base/Exceptions.h"
#include "model/ComponentCast.h"
#include "model/KxComponent.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace kx {

// A friend of the component classes: the links are set field by field, so
// linking neither hands fonts down (SetParent would) nor reports anything.
struct TTreeLinks {
  // (source, copy), sorted by source once every clone is made.
  std::vector<std::pair<const TkxComponent*, TkxComponent*>> Copies;

  void Add(const TkxComponent& From, TkxComponent& To) { Copies.emplace_back(&From, &To); }

  void CloneOwned(const TkxComponent& From, TkxComponent& To) {
    for (const auto& C : From.FComponents) {
      TkxComponent* Copy = To.InsertComponent(CloneOf(*C));
      Add(*C, *Copy);
      CloneOwned(*C, *Copy);
    }
  }

  TkxComponent& CopyOf(const TkxComponent& Holder, const TkxComponent* C) const {
    auto It = std::lower_bound(Copies.begin(), Copies.end(), C, [](const auto& P, const auto* X) {
      return std::less<const TkxComponent*>()(P.first, X);
    });
    if (It == Copies.end() || It->first != C)
      throw EInvalidOperation("Form copy: " + Holder.Name + " is linked to a component " +
                              "the form does not hold");
    return *It->second;
  }

  void Link() {
    std::sort(Copies.begin(), Copies.end(), [](const auto& A, const auto& B) {
      return std::less<const TkxComponent*>()(A.first, B.first);
    });
    for (const auto& [From, To] : Copies) {
      const auto* FromCtl = ComponentCast<const TkxControl>(From);
      if (!FromCtl) continue;
      // The clone is of the source's class (CloneOf), so the casts hold.
      auto* ToCtl = static_cast<TkxControl*>(To);
      if (FromCtl->FParent)
        ToCtl->FParent = static_cast<TkxWinControl*>(&CopyOf(*From, FromCtl->FParent));
      const auto* FromWin = ComponentCast<const TkxWinControl>(FromCtl);
      if (!FromWin) continue;
      auto* ToWin = static_cast<TkxWinControl*>(ToCtl);
      for (const TkxControl* Child : FromWin->FControls)
        ToWin->FControls.Add(static_cast<TkxControl*>(&CopyOf(*From, Child)));
    }
  }
};

std::unique_ptr<TkxForm> CopyForm(const TkxForm& Source) {
  std::unique_ptr<TkxForm> Copy = CloneOf(Source);
  TTreeLinks Links;
  Links.Add(Source, *Copy);
  Links.CloneOwned(Source, *Copy);
  if (Source.Grid) {
    Links.Add(*Source.Grid, *Copy->Grid);
    Links.CloneOwned(*Source.Grid, *Copy->Grid);
  }
  if (Source.Tree) {
    Links.Add(*Source.Tree, *Copy->Tree);
    Links.CloneOwned(*Source.Tree, *Copy->Tree);
  }
  Links.Link();
  return Copy;
}

} // namespace kx
