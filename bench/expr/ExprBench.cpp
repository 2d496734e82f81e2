// Evaluation speed of the expression language against the same work as
// precompiled Lua 5.4 code reading the same values from a table. Two cases:
//   arithmetic: a typical calculated-field expression over four numbers,
//   built-ins:  a mix of text, number and date calls (CUT, FIND, REPLACEALL,
//               FUPPER, ZEROS, FNUMBER, DAYSBETWEEN, ADDMONTH, ENDMONTH, IIF)
//               over text, number and date fields, Lua using its utf8
//               library for character positions.
// Each expression is parsed once (the parse is timed too) and evaluated
// many times; the results of both sides are compared. Prints the times per
// evaluation and their ratio (target: ours at most twice Lua's).
#include "base/CompilerQuirks.h"
#include "expr/ExprMemRecordSet.h"
#include "expr/ExprParser.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kx;
using Clock = std::chrono::steady_clock;
constexpr int Parses = 10000;

double Seconds(Clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

// One field of the benchmark form: its class, name and value, and the value
// Lua gets (dates as day numbers, as the date-time encoding has them).
struct TBenchField {
  enum TKind { fkNumber, fkText, fkDate } Kind;
  const char* Name;
  double Number;
  const char* Text;
};

struct TBenchCase {
  const char* Title;
  int Evaluations;
  std::vector<TBenchField> Fields;
  const char* Expr;
  // A chunk that returns the function Lua evaluates, given the row table
  // (also the global "row").
  const char* Lua;
};

const TBenchCase Arithmetic{
    "arithmetic",
    1000000,
    {{TBenchField::fkNumber, "Price", 120.5, nullptr},
     {TBenchField::fkNumber, "Qty", 12, nullptr},
     {TBenchField::fkNumber, "Discount", 30, nullptr},
     {TBenchField::fkNumber, "Tax", 18, nullptr}},
    "IIF([Price] * [Qty] - [Discount] > 1000, ([Price] * [Qty] - [Discount]) * 0.95, "
    "[Price] * [Qty] + [Tax])",
    "return function()\n"
    "  local r = row\n"
    "  if r.Price * r.Qty - r.Discount > 1000 then\n"
    "    return (r.Price * r.Qty - r.Discount) * 0.95\n"
    "  else\n"
    "    return r.Price * r.Qty + r.Tax\n"
    "  end\n"
    "end\n"};

// Born 1990-05-17 (day 32980), Due 2024-01-31 (day 45322).
const TBenchCase Builtins{
    "built-ins",
    200000,
    {{TBenchField::fkText, "Name", 0, "Соколова-Орлова Анна"},
     {TBenchField::fkText, "Code", 0, "ab-12-cd-34"},
     {TBenchField::fkText, "City", 0, "new YORK"},
     {TBenchField::fkNumber, "Price", 1234.56, nullptr},
     {TBenchField::fkNumber, "Qty", 7, nullptr},
     {TBenchField::fkDate, "Born", 32980, nullptr},
     {TBenchField::fkDate, "Due", 45322, nullptr}},
    "CUT([Name], 1, FIND('-', [Name], 1) - 1) + ';' + REPLACEALL([Code], '-', '/') + ';' + "
    "FUPPER([City]) + ';' + ZEROS([Qty], 5) + ';' + FNUMBER([Price] * [Qty], 2) + ';' + "
    "IIF(DAYSBETWEEN([Born], ENDMONTH(ADDMONTH([Due], 1))) > 10000, 'old', 'young')",
    R"lua(
local floor, abs, fmt, find, sub, gsub = math.floor, math.abs, string.format, string.find,
  string.sub, string.gsub
local ulen, uoffset = utf8.len, utf8.offset
-- Day numbers from 1899-12-30 and back (proleptic Gregorian calendar).
local function days(y, m, d)
  if m <= 2 then y = y - 1 end
  local era = y // 400
  local yoe = y - era * 400
  local doy = (153 * (m > 2 and m - 3 or m + 9) + 2) // 5 + d - 1
  local doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
  return era * 146097 + doe - 306 - 693593
end
local function civil(t)
  local z = floor(t) + 693593 + 306
  local era = z // 146097
  local doe = z - era * 146097
  local yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
  local doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
  local mp = (5 * doy + 2) // 153
  local d = doy - (153 * mp + 2) // 5 + 1
  local m = mp < 10 and mp + 3 or mp - 9
  return yoe + era * 400 + (m <= 2 and 1 or 0), m, d
end
local mdays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}
local function dim(y, m)
  if m == 2 and y % 4 == 0 and (y % 100 ~= 0 or y % 400 == 0) then return 29 end
  return mdays[m]
end
local function addmonth(t, n)
  local y, m, d = civil(t)
  local total = y * 12 + m - 1 + n
  y, m = total // 12, total % 12 + 1
  local last = dim(y, m)
  return days(y, m, d > last and last or d)
end
local function endmonth(t)
  local y, m = civil(t)
  return days(y, m, dim(y, m))
end
local function daysbetween(a, b)
  return floor(abs(a - b) + 0.5 / 86400000)
end
-- Character positions through the utf8 library, as CUT and FIND count them.
local function findc(what, s, start)
  local from = uoffset(s, start)
  local at = find(s, what, from, true)
  if not at then return 0 end
  return start + ulen(s, from, at - 1)
end
local function cut(s, start, count)
  local b = uoffset(s, start)
  local e = uoffset(s, start + count)
  return sub(s, b, e and e - 1 or #s)
end
local function fupper(s)
  s = s:lower()
  return s:sub(1, 1):upper() .. s:sub(2)
end
local function zeros(x, n)
  return fmt("%0" .. n .. "d", floor(x))
end
local function fnumber(x, n)
  local s = fmt("%." .. n .. "f", x)
  local int, frac = s:match("^(%d+)%.(%d+)$")
  int = int:reverse():gsub("(%d%d%d)", "%1 "):reverse():gsub("^ ", "")
  return int .. "," .. frac
end
return function(r)
  local name = r.Name
  return cut(name, 1, findc("-", name, 1) - 1) .. ";" .. gsub(r.Code, "%-", "/") .. ";" ..
    fupper(r.City) .. ";" .. zeros(r.Qty, 5) .. ";" .. fnumber(r.Price * r.Qty, 2) .. ";" ..
    (daysbetween(r.Born, endmonth(addmonth(r.Due, 1))) > 10000 and "old" or "young")
end
)lua"};

// A value's text for the comparison of both sides.
std::string Text(const Variant& V) {
  return V.IsString() ? V.GetString() : V.AsString();
}
std::string Text(lua_State* L) {
  if (lua_type(L, -1) == LUA_TNUMBER) return Variant(lua_tonumber(L, -1)).AsString();
  return lua_tostring(L, -1);
}

bool Run(const TBenchCase& C) {
  TExprMemSession Session;
  TkxForm Form;
  Form.Id = 1;
  TExprMemRecordSet RS(Session);
  RS.FormCopy = &Form;
  int Id = 0;
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  for (const TBenchField& F : C.Fields) {
    TkxField* Field = nullptr;
    const std::string Column = "f" + std::to_string(++Id);
    switch (F.Kind) {
    case TBenchField::fkNumber:
      Field = Form.CreateComponent<TkxCalcEdit>();
      RS.Data.Set(Column, F.Number);
      break;
    case TBenchField::fkText:
      Field = Form.CreateComponent<TkxEdit>();
      RS.Data.Set(Column, F.Text);
      break;
    case TBenchField::fkDate:
      Field = Form.CreateComponent<TkxDateEdit>();
      RS.Data.Set(Column, Variant::FromDateTime(F.Number));
      break;
    }
    Field->SetParent(&Form);
    Field->Id = Id;
    Field->FieldName = F.Name;
  }
  KX_GCC12_NO_FALSE_RESTRICT_END

  TExpressionBuilder Builder;
  Builder.RecordSet = &RS;
  TExpressionPtr Tree;
  auto T0 = Clock::now();
  for (int I = 0; I < Parses; ++I)
    Tree = Builder.Build(C.Expr);
  const double ParseUs = Seconds(Clock::now() - T0) / Parses * 1e6;

  Variant V;
  std::string Ours;
  T0 = Clock::now();
  for (int I = 0; I < C.Evaluations; ++I)
    Tree->Calc(V);
  const double OursNs = Seconds(Clock::now() - T0) / C.Evaluations * 1e9;
  Ours = Text(V);

  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_newtable(L);
  for (const TBenchField& F : C.Fields) {
    if (F.Kind == TBenchField::fkText)
      lua_pushstring(L, F.Text);
    else
      lua_pushnumber(L, F.Number);
    lua_setfield(L, -2, F.Name);
  }
  lua_pushvalue(L, -1);
  lua_setglobal(L, "row");
  const int Row = luaL_ref(L, LUA_REGISTRYINDEX);
  if (luaL_loadstring(L, C.Lua) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    std::fprintf(stderr, "Lua chunk: %s\n", lua_tostring(L, -1));
    return false;
  }
  const int Fn = luaL_ref(L, LUA_REGISTRYINDEX);
  std::string Theirs;
  T0 = Clock::now();
  for (int I = 0; I < C.Evaluations; ++I) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, Fn);
    lua_rawgeti(L, LUA_REGISTRYINDEX, Row);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      std::fprintf(stderr, "Lua run: %s\n", lua_tostring(L, -1));
      return false;
    }
    if (I + 1 == C.Evaluations) Theirs = Text(L);
    lua_pop(L, 1);
  }
  const double LuaNs = Seconds(Clock::now() - T0) / C.Evaluations * 1e9;
  lua_close(L);

  if (Ours != Theirs) {
    std::fprintf(stderr, "%s: results differ: '%s' and '%s'\n", C.Title, Ours.c_str(),
                 Theirs.c_str());
    return false;
  }
  std::printf("%s: %s\n", C.Title, C.Expr);
  std::printf("  result:            %s\n", Ours.c_str());
  std::printf("  parse once:        %8.2f us\n", ParseUs);
  std::printf("  kexora evaluation: %8.1f ns\n", OursNs);
  std::printf("  lua 5.4:           %8.1f ns\n", LuaNs);
  std::printf("  ratio kexora/lua:  %8.2f (target <= 2)\n", OursNs / LuaNs);
  return true;
}

} // namespace

int main() {
  bool Ok = true;
  for (const TBenchCase* C : {&Arithmetic, &Builtins})
    Ok = Run(*C) && Ok;
  return Ok ? 0 : 1;
}
