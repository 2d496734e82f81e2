// The component classes by name: the design reader and scripts create every
// component through this registry (the virtual constructor of the class
// tree). Names are matched ASCII case-insensitively; an unknown name gives a
// plain TkxControl, so a design with a class this server does not know still
// loads. A higher layer may register a class of its own under a name (the
// renderer's pivot grid, say), replacing the model's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kx {

class TkxComponent;

using TkxComponentFactory = std::function<std::unique_ptr<TkxComponent>()>;

class TkxClassRegistry {
public:
  // The process-wide registry, holding every class of the model.
  static TkxClassRegistry& Instance();

  // Adds Factory under Name, or replaces the one registered under that name.
  // Meant for start-up, before requests are served.
  void Register(std::string_view Name, TkxComponentFactory Factory);
  bool IsRegistered(std::string_view Name) const;
  // A new component of the named class, unowned; a TkxControl for an unknown name.
  std::unique_ptr<TkxComponent> Create(std::string_view Name) const;
  // The registered names in registration order.
  std::vector<std::string> Names() const;

private:
  TkxClassRegistry();
  struct TEntry {
    std::string Name;
    TkxComponentFactory Factory;
  };
  const TEntry* Find(std::string_view Name) const;
  static std::string Key(std::string_view Name); // ASCII lower case
  std::vector<TEntry> FEntries;
  // Key(name) -> position in FEntries: a design names a class per object.
  std::unordered_map<std::string, size_t> FIndex;
};

// Creates a component of the named class owned by Owner (the design
// reader's Create(AOwner)) and returns it.
TkxComponent* CreateComponent(std::string_view ClassName, TkxComponent& Owner);
// Creates an unowned component of the named class (the root form).
std::unique_ptr<TkxComponent> CreateComponent(std::string_view ClassName);

} // namespace kx
