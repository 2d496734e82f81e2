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
  // The parts of an aggregate constant are constants of their own, each in
  // the list once: the aggregates let go of them first, so that the order in
  // which the list frees them does not matter.
  for (std::unique_ptr<HeapObj>& C : FConstants)
    if (auto* A = dynamic_cast<AggObj*>(C.get()))
      for (Value& E : A->E)
        if (E.K >= VK::Str && E.P && E.P->Immortal()) {
          E.K = VK::None;
          E.I = 0;
        }
  FConstants.clear();
}

const Routine* Program::FindRoutine(const std::string& Name) const {
  auto It = FRoutineByName.find(UpperAscii(Name));
  return It == FRoutineByName.end() ? nullptr : It->second;
}

bool Program::HasType(const std::string& Name) const {
  const std::string Key = UpperAscii(Name);
  for (const auto& T : FTypes)
    if (UpperAscii(T->Name) == Key) return true;
  return false;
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
