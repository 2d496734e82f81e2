// A compiled script program: immutable after compilation and shared by every
// runner of every session (runners keep their own globals and stacks).
#pragma once

#include "pascal/Types.h"

#include <deque>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kx::pascal {

class HostLibrary;
class Stmt;

struct GlobalVar {
  std::string Name;
  const Type* T = nullptr;
  int Slot = 0; // first slot
  bool ByRef = false;
};

class Program {
public:
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Script routines and global variables by name (case-insensitive); null when none.
  const Routine* FindRoutine(const std::string& Name) const;
  const GlobalVar* FindGlobal(const std::string& Name) const;
  const ClassInfo* FindClass(const std::string& Name) const; // host classes it knows
  // Whether a type of that name (case-insensitive) was declared, by the host
  // or by the script.
  bool HasType(const std::string& Name) const;
  // The script class bound to a C++ type (see Compiler::DeclareClass<T>); null when none.
  const ClassInfo* FindClassOf(const std::type_info& T) const;
  const ClassInfo* ExceptionClass() const { return FExceptionClass; }
  const std::vector<GlobalVar>& Globals() const { return FGlobals; }
  int GlobalSlots() const { return FGlobalSlots; }
  const Stmt* Main() const { return FMain.get(); } // null without a main block
  const Stmt* Init() const { return FInit.get(); } // initialised globals
  const std::vector<std::pair<int, const Type*>>& GlobalInit() const { return FGlobalInit; }
  bool HasMain() const { return FMain != nullptr; }

private:
  friend class Parser;
  friend class Compiler;
  std::shared_ptr<const HostLibrary> FLibrary; // keeps host callbacks alive
  std::deque<std::string> FModuleNames;        // positions point here
  std::vector<std::unique_ptr<Type>> FTypes;
  std::vector<std::unique_ptr<Routine>> FRoutines;
  std::vector<std::unique_ptr<ClassInfo>> FClasses;
  std::unordered_map<std::string, const ClassInfo*> FClassByName; // upper-case keys
  std::unordered_map<std::type_index, const ClassInfo*> FClassByType;
  const ClassInfo* FExceptionClass = nullptr;
  std::unordered_map<std::string, const Routine*> FRoutineByName; // upper-case keys
  std::vector<GlobalVar> FGlobals;
  std::unordered_map<std::string, size_t> FGlobalByName;
  std::vector<std::pair<int, const Type*>> FGlobalInit;
  int FGlobalSlots = 0;
  std::unique_ptr<Stmt> FMain;
  std::unique_ptr<Stmt> FInit;
  std::vector<std::unique_ptr<HeapObj>> FConstants; // immortal values of literals
};

} // namespace kx::pascal
