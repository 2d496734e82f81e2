// Parses a typical calculated-field expression once (timing the parse) and
// evaluates it 1 000 000 times over four number fields of an in-memory
// record; then runs the same computation as a precompiled Lua 5.4 chunk that
// reads the same values from a table. Prints both times per evaluation and
// their ratio (target: ours at most twice Lua's).
#include "expr/ExprMemRecordSet.h"
#include "expr/ExprParser.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Evaluations = 1000000;
constexpr int Parses = 10000;

const char* ExprText =
    "IIF([Price] * [Qty] - [Discount] > 1000, ([Price] * [Qty] - [Discount]) * 0.95, "
    "[Price] * [Qty] + [Tax])";
const char* LuaChunk = "local r = row\n"
                       "if r.Price * r.Qty - r.Discount > 1000 then\n"
                       "  return (r.Price * r.Qty - r.Discount) * 0.95\n"
                       "else\n"
                       "  return r.Price * r.Qty + r.Tax\n"
                       "end\n";
const struct {
  const char* Name;
  double Value;
} Values[] = {{"Price", 120.5}, {"Qty", 12}, {"Discount", 30}, {"Tax", 18}};

double Seconds(Clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

} // namespace

int main() {
  using namespace kx;
  TExprMemSession Session;
  TkxForm Form;
  Form.Id = 1;
  for (int I = 0; I < 4; ++I) {
    auto* F = Form.CreateComponent<TkxCalcEdit>();
    F->SetParent(&Form);
    F->Id = I + 1;
    F->FieldName = Values[I].Name;
  }
  TExprMemRecordSet RS(Session);
  RS.FormCopy = &Form;
  for (int I = 0; I < 4; ++I)
    RS.Data.Set("f" + std::to_string(I + 1), Values[I].Value);

  TExpressionBuilder Builder;
  Builder.RecordSet = &RS;
  TExpressionPtr Tree;
  auto T0 = Clock::now();
  for (int I = 0; I < Parses; ++I)
    Tree = Builder.Build(ExprText);
  double ParseUs = Seconds(Clock::now() - T0) / Parses * 1e6;

  double Ours = 0;
  Variant V;
  T0 = Clock::now();
  for (int I = 0; I < Evaluations; ++I) {
    Tree->Calc(V);
    Ours += V.GetDouble();
  }
  double OursNs = Seconds(Clock::now() - T0) / Evaluations * 1e9;

  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_newtable(L);
  for (const auto& F : Values) {
    lua_pushnumber(L, F.Value);
    lua_setfield(L, -2, F.Name);
  }
  lua_setglobal(L, "row");
  if (luaL_loadstring(L, LuaChunk) != LUA_OK) {
    std::fprintf(stderr, "Lua chunk: %s\n", lua_tostring(L, -1));
    return 1;
  }
  int Chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  double Theirs = 0;
  T0 = Clock::now();
  for (int I = 0; I < Evaluations; ++I) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, Chunk);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      std::fprintf(stderr, "Lua run: %s\n", lua_tostring(L, -1));
      return 1;
    }
    Theirs += lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  double LuaNs = Seconds(Clock::now() - T0) / Evaluations * 1e9;
  lua_close(L);

  if (std::fabs(Ours - Theirs) > 1e-6 * std::fabs(Theirs)) {
    std::fprintf(stderr, "results differ: %.6f and %.6f\n", Ours, Theirs);
    return 1;
  }
  std::printf("expression: %s\n", ExprText);
  std::printf("parse once:        %8.2f us\n", ParseUs);
  std::printf("kexora evaluation: %8.1f ns\n", OursNs);
  std::printf("lua 5.4 chunk:     %8.1f ns\n", LuaNs);
  std::printf("ratio kexora/lua:  %8.2f (target <= 2)\n", OursNs / LuaNs);
  return 0;
}
