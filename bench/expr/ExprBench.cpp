// Evaluation speed of the expression language on the record set the server
// evaluates on (a form record set of a session, its record opened from a
// Firebird database, fields read from the fetched row) against the same
// work as precompiled Lua 5.4 code reading the same values from a table.
// Two cases:
//   arithmetic: a typical calculated-field expression over four numbers,
//   built-ins:  a mix of text, number and date calls (CUT, FIND, REPLACEALL,
//               FUPPER, ZEROS, FNUMBER, DAYSBETWEEN, ADDMONTH, ENDMONTH, IIF)
//               over text, number and date fields, Lua using its utf8
//               library for character positions.
// The anchor does: a call of the compiled Lua function per evaluation
// (lua_call inside one protected call per batch, so no error-handler set-up
// per call), table lookups of the row's values, Lua's own number and string
// operations and its GC. It does not do: any type check (Lua's arithmetic
// has no Null, integer/float/currency kinds or overflow rule), any parse,
// record-set or data-set indirection (the row is a plain table), nor the
// expression language's error positions and wrapping.
// Each expression is parsed once (the parse is timed too) and evaluated in
// batches; the two sides take turns batch by batch and the medians are
// compared, so load on a shared machine hits both alike. The results of
// both sides are compared. Targets: arithmetic at most Lua's time,
// built-ins at most twice.
//
//   bench_expr [rounds, default 41] [scratch folder, default $KX_BENCH_TMP or /tmp]
//              [only the case of this title, for a profiler]
#include "bench/BenchReport.h"

#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbClient.h"
#include "expr/ExprParser.h"
#include "model/FormManager.h"

#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kx;
using Clock = std::chrono::steady_clock;
constexpr int Parses = 10000;

double Seconds(Clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

// One field of the benchmark form (bench/expr/design, whose one record
// holds the same values) as Lua's row table gets it: dates as day numbers,
// as the date-time encoding has them.
struct TBenchField {
  enum TKind { fkNumber, fkText } Kind;
  const char* Name;
  double Number;
  const char* Text;
};

struct TBenchCase {
  const char* Title;
  const char* Key; // the pair's name for run-all
  const char* Target;
  int Evaluations; // per batch
  std::vector<TBenchField> Fields;
  const char* Expr;
  // A chunk that returns the function Lua evaluates, given the row table
  // (also the global "row").
  const char* Lua;
};

const TBenchCase Arithmetic{
    "arithmetic",
    "expr arithmetic vs Lua",
    "<=1.0",
    20000,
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
    "expr built-ins vs Lua",
    "<=2.0",
    2000,
    {{TBenchField::fkText, "Name", 0, "Соколова-Орлова Анна"},
     {TBenchField::fkText, "Code", 0, "ab-12-cd-34"},
     {TBenchField::fkText, "City", 0, "new YORK"},
     {TBenchField::fkNumber, "Price", 120.5, nullptr},
     {TBenchField::fkNumber, "Qty", 12, nullptr},
     {TBenchField::fkNumber, "Born", 32980, nullptr},
     {TBenchField::fkNumber, "Due", 45322, nullptr}},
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

// Calls the function at stack index 1 with the table at index 2 as often as
// the integer at index 3 says, with plain calls; leaves the last result.
int CallBatch(lua_State* L) {
  const lua_Integer N = lua_tointeger(L, 3);
  lua_pushnil(L);
  for (lua_Integer I = 0; I < N; ++I) {
    lua_pop(L, 1);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 1, 1);
  }
  return 1;
}

class TLuaSide {
public:
  explicit TLuaSide(const TBenchCase& C) : L(luaL_newstate()) {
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
    Row = luaL_ref(L, LUA_REGISTRYINDEX);
    if (luaL_loadstring(L, C.Lua) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
      throw std::runtime_error(std::string("Lua chunk: ") + lua_tostring(L, -1));
    Fn = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ~TLuaSide() { lua_close(L); }
  // One batch of N evaluations; the text of the last result.
  std::string Batch(int N) {
    lua_pushcfunction(L, CallBatch);
    lua_rawgeti(L, LUA_REGISTRYINDEX, Fn);
    lua_rawgeti(L, LUA_REGISTRYINDEX, Row);
    lua_pushinteger(L, N);
    if (lua_pcall(L, 3, 1, 0) != LUA_OK)
      throw std::runtime_error(std::string("Lua run: ") + lua_tostring(L, -1));
    std::string T = Text(L);
    lua_pop(L, 1);
    return T;
  }

private:
  lua_State* L;
  int Row = 0, Fn = 0;
};

bool Run(const TBenchCase& C, TSsRecordSet& RS, int Rounds) {
  TExpressionBuilder Builder;
  Builder.RecordSet = &RS;
  TExpressionPtr Tree;
  auto T0 = Clock::now();
  for (int I = 0; I < Parses; ++I)
    Tree = Builder.Build(C.Expr);
  const double ParseUs = Seconds(Clock::now() - T0) / Parses * 1e6;

  TLuaSide Lua(C);
  Variant V;
  std::string Ours, Theirs;
  std::vector<double> OursNs, LuaNs;
  // A first round of each warms the caches and is not counted.
  for (int R = -1; R < Rounds; ++R) {
    T0 = Clock::now();
    for (int I = 0; I < C.Evaluations; ++I)
      Tree->Calc(V);
    const double O = Seconds(Clock::now() - T0) / C.Evaluations * 1e9;
    Ours = Text(V);
    T0 = Clock::now();
    Theirs = Lua.Batch(C.Evaluations);
    const double T = Seconds(Clock::now() - T0) / C.Evaluations * 1e9;
    if (R < 0) continue;
    OursNs.push_back(O);
    LuaNs.push_back(T);
  }
  if (Ours != Theirs) {
    std::fprintf(stderr, "%s: results differ: '%s' and '%s'\n", C.Title, Ours.c_str(),
                 Theirs.c_str());
    return false;
  }
  const double OursM = kxbench::Median(OursNs), LuaM = kxbench::Median(LuaNs);
  std::printf("%s: %s\n", C.Title, C.Expr);
  std::printf("  result:            %s\n", Ours.c_str());
  std::printf("  parse once:        %8.2f us\n", ParseUs);
  std::printf("  kexora evaluation: %8.1f ns (median of %d batches of %d)\n", OursM, Rounds,
              C.Evaluations);
  std::printf("  lua 5.4:           %8.1f ns\n", LuaM);
  std::printf("  ratio kexora/lua:  %8.2f (target %s)\n", OursM / LuaM, C.Target);
  kxbench::ReportPair(C.Key, OursM, LuaM, "ns", C.Target);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  const int Rounds = argc > 1 ? std::atoi(argv[1]) : 41;
  const std::string Only = argc > 3 ? argv[3] : "";
  const char* Tmp = std::getenv("KX_BENCH_TMP");
  const std::string Dir = argc > 2 ? argv[2] : (Tmp && *Tmp ? Tmp : "/tmp");
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_expr: the number of rounds must be positive\n");
    return 2;
  }
  const std::string Base = Dir + "/kx-bench-expr-" + std::to_string(getpid());
  bool Ok = true;
  try {
    std::filesystem::create_directories(Base);
    const std::string Path = Base + "/sales.fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    SetDBClient(Client);
    TAppDatabaseBuilder(Client, KX_BENCH_DESIGN_DIR).Build(Path);
    SetAppDir(Base + "/");
    AppSettings().LoadFromText("[Sales]\nDatabase=" + Path + "\n");
    TMetaManager Designs;
    {
      TSession S("bench", "Sales");
      S.OpenDesign(Designs, "Sales");
      S.RoleId = -1;
      TSsRecordSet& RS = S.AddRecordSet(*S.GetFormMan().FindForm(1));
      RS.OpenRecord(1);
      for (const TBenchCase* C : {&Arithmetic, &Builtins})
        if (Only.empty() || Only == C->Title) Ok = Run(*C, RS, Rounds) && Ok;
      S.FormRecordSets().DeleteRecordSet(&RS);
    }
    AppSettings().LoadFromText("");
    SetAppDir("");
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_expr: %s\n", E.what());
    Ok = false;
  }
  std::error_code Ec;
  std::filesystem::remove_all(Base, Ec);
  return Ok ? 0 : 1;
}
