#include "pascal/Program.h"

#include "pascal/Interp.h"
#include "pascal/Parser.h"

namespace kx::pascal {

Program::Program() = default;

Program::~Program() {
  // Statements first: they hold values that refer to the constants below.
  FMain.reset();
  FInit.reset();
  FRoutines.clear();
}

const Routine* Program::FindRoutine(const std::string& Name) const {
  auto It = FRoutineByName.find(UpperAscii(Name));
  return It == FRoutineByName.end() ? nullptr : It->second;
}

const GlobalVar* Program::FindGlobal(const std::string& Name) const {
  auto It = FGlobalByName.find(UpperAscii(Name));
  return It == FGlobalByName.end() ? nullptr : &FGlobals[It->second];
}

const ClassInfo* Program::FindClass(const std::string& Name) const {
  auto It = FClassByName.find(UpperAscii(Name));
  return It == FClassByName.end() ? nullptr : It->second;
}

const ClassInfo* Program::FindClassOf(const std::type_info& T) const {
  auto It = FClassByType.find(std::type_index(T));
  return It == FClassByType.end() ? nullptr : It->second;
}

} // namespace kx::pascal
