// What a form module's field-change handler costs: on a demo customer's
// record set (in edit state) the handler reads five fields, sets two and
// calls Trim, UpperCase and FormatFloat. The anchor is the same logic in
// Lua 5.4, reading and writing the fields through C functions over the same
// record-set operations, installed as the form's handler in its place. Both
// are called as the record set calls them (the form's OnFieldChange with
// the field "Name"); the two fields they set call the handler again, which
// returns at once. The two take turns in batches; the medians per call are
// printed with their ratio (target at most 3), once with the script run-time
// limit off and once on, and the compile time of the customers' module.
// The anchor does: the same logic in Lua 5.4, reading and writing through
// C functions over the same record-set operations. It does not do:
// Pascal Script's typed variables and checks, the run-time limit or the
// variant conversions of the script API.
//
//   bench_script_fieldchange [calls per batch, default 2000] [scratch folder, default /tmp]
#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/SqlLiterals.h"
#include "bench/BenchReport.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbClient.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "script/ScriptModules.h"
#include "script/ScriptServices.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Batches = 15;
constexpr int CompileRounds = 20;

const char* const Module =
    "procedure DoChange(Sender, Control: TObject; const FieldName: String);\n"
    "var Name, Notes: String; Limit: Double; Active: Integer; Since: TDateTime;\n"
    "begin\n"
    "  if FieldName <> 'Name' then Exit;\n"
    "  Name := Self.AsS['Name'];\n"
    "  Notes := Self.AsS['Notes'];\n"
    "  Limit := Self.AsF['Credit limit'];\n"
    "  Active := Self.AsI['Active'];\n"
    "  Since := Self.AsDT['Since'];\n"
    "  Self.Fields['Notes'] := UpperCase(Trim(Name)) + ': ' + FormatFloat('0.00', Limit);\n"
    "  if (Limit > 0) and (Since > 0) and (Length(Notes) >= 0) then Active := 1 else Active := "
    "0;\n"
    "  Self.Fields['Active'] := Active;\n"
    "end;\n"
    "\n"
    "procedure FORM_CREATE;\n"
    "begin\n"
    "  Self.OnFieldChange := @DoChange;\n"
    "end;\n";

const char* const LuaHandler =
    "local function trim(s) return (s:match('^%s*(.-)%s*$')) end\n"
    "return function(field)\n"
    "  if field ~= 'Name' then return end\n"
    "  local name = get_s('Name')\n"
    "  local notes = get_s('Notes')\n"
    "  local limit = get_f('Credit limit')\n"
    "  local active = get_i('Active')\n"
    "  local since = get_f('Since')\n"
    "  local number = string.format('%.2f', limit):gsub('%.', decsep)\n"
    "  set_s('Notes', string.upper(trim(name)) .. ': ' .. number)\n"
    "  if limit > 0 and since > 0 and #notes >= 0 then active = 1 else active = 0 end\n"
    "  set_i('Active', active)\n"
    "end\n";

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// The record set the Lua functions work on.
TSsRecordSet* GRecordSet = nullptr;

Variant FieldArg(lua_State* L) {
  return GRecordSet->GetFieldValue(luaL_checkstring(L, 1));
}
int GetS(lua_State* L) {
  Variant V = FieldArg(L);
  std::string S = V.IsNull() ? std::string() : V.AsString();
  lua_pushlstring(L, S.data(), S.size());
  return 1;
}
int GetF(lua_State* L) {
  Variant V = FieldArg(L);
  lua_pushnumber(L, V.IsNull() ? 0 : V.AsDouble());
  return 1;
}
int GetI(lua_State* L) {
  Variant V = FieldArg(L);
  lua_pushinteger(L, V.IsNull() ? 0 : V.AsInteger());
  return 1;
}
TkxField& FieldNamed(lua_State* L) {
  const char* Name = luaL_checkstring(L, 1);
  TkxField* F = GRecordSet->OwnForm()->FindByFieldName(Name);
  if (!F) throw Exception(std::string("Field not found: ") + Name);
  return *F;
}
int SetS(lua_State* L) {
  size_t N = 0;
  const char* S = luaL_checklstring(L, 2, &N);
  GRecordSet->SetFieldValue(FieldNamed(L), Variant(std::string(S, N)));
  return 0;
}
int SetI(lua_State* L) {
  GRecordSet->SetFieldValue(FieldNamed(L), Variant(int64_t(luaL_checkinteger(L, 2))));
  return 0;
}

// The handler as the form keeps it: the Lua function called with the name.
TFieldChangeEvent LuaFieldChange(lua_State* L, int Ref) {
  return [L, Ref](TkxComponent*, TkxComponent*, const std::string& FieldName) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, Ref);
    lua_pushlstring(L, FieldName.data(), FieldName.size());
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
      std::string E = lua_tostring(L, -1);
      lua_pop(L, 1);
      throw Exception("Lua: " + E);
    }
  };
}

struct TResult {
  double Script = 0, Lua = 0;
};

// One session with the run-time limit given: the two handlers in turns.
TResult Measure(const std::string& Conn, TMetaManager& Designs, int Calls, int TimeLimit,
                double* CompileTime) {
  TScriptOptions O;
  O.MaxRunTime = TimeLimit;
  InstallScriptServices(O);
  TResult R;
  {
    TSession S("bench", Conn);
    S.OpenDesign(Designs, Conn);
    S.RoleId = -1;
    if (S.GetScriptMan().HasErrors()) throw Exception("the bench module does not compile");
    S.ExtRunMan().Init();
    if (CompileTime) {
      auto& Man = dynamic_cast<TPascalScriptManager&>(S.GetScriptMan());
      auto* Customers =
          const_cast<TPascalScriptData*>(TPascalScriptManager::Of(Man.FindScriptByFmId(2)));
      std::vector<double> Times;
      for (int I = 0; I < CompileRounds; ++I) {
        auto T0 = Clock::now();
        Man.CompileModule(*Customers);
        Times.push_back(Seconds(T0));
      }
      if (!Customers->Bin) throw Exception("the bench module does not compile again");
      *CompileTime = Median(Times);
    }

    TSsRecordSet& RS = S.AddRecordSet(*S.GetFormMan().FindForm(2));
    RS.OpenRecord(1);
    RS.Edit();
    TkxForm& Form = *RS.OwnForm();
    TkxField* Name = Form.FindByFieldName("Name");
    if (!Name || !Form.OnFieldChange) throw Exception("FORM_CREATE set no handler");
    TFieldChangeEvent Script = Form.OnFieldChange;

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "get_s", GetS);
    lua_register(L, "get_f", GetF);
    lua_register(L, "get_i", GetI);
    lua_register(L, "set_s", SetS);
    lua_register(L, "set_i", SetI);
    // FormatFloat writes the process's decimal separator.
    const char Sep = DefaultFormatSettings()->DecimalSeparator;
    lua_pushlstring(L, &Sep, 1);
    lua_setglobal(L, "decsep");
    if (luaL_loadstring(L, LuaHandler) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
      throw Exception(std::string("Lua: ") + lua_tostring(L, -1));
    const int Ref = luaL_ref(L, LUA_REGISTRYINDEX);
    TFieldChangeEvent Lua = LuaFieldChange(L, Ref);
    GRecordSet = &RS;

    auto Batch = [&](const TFieldChangeEvent& Handler) {
      Form.OnFieldChange = Handler;
      auto T0 = Clock::now();
      for (int I = 0; I < Calls; ++I)
        Form.OnFieldChange(&Form, Name, "Name");
      return Seconds(T0) / Calls;
    };
    std::vector<double> ScriptTimes, LuaTimes;
    std::string ScriptNotes, LuaNotes;
    for (int B = 0; B < Batches; ++B) {
      ScriptTimes.push_back(Batch(Script));
      ScriptNotes = RS.GetFieldValue("Notes").AsString();
      // Each side must write its own text: the other's is taken away.
      RS.SetFieldValue(*Form.FindByFieldName("Notes"), Variant(std::string("reset")));
      LuaTimes.push_back(Batch(Lua));
      LuaNotes = RS.GetFieldValue("Notes").AsString();
    }
    Form.OnFieldChange = Script;
    GRecordSet = nullptr;
    lua_close(L);
    if (ScriptNotes != LuaNotes)
      throw Exception("the handlers disagree: '" + ScriptNotes + "' and '" + LuaNotes + "'");
    RS.Cancel();
    R.Script = Median(ScriptTimes);
    R.Lua = Median(LuaTimes);
  }
  UninstallScriptServices();
  return R;
}

} // namespace

int main(int argc, char** argv) {
  int Calls = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::string Dir = argc > 2 ? argv[2] : "/tmp";
  if (Calls <= 0) {
    std::fprintf(stderr, "bench_script_fieldchange: the number of calls must be positive\n");
    return 2;
  }
  std::string Base = Dir + "/kx-bench-fieldchange-" + std::to_string(getpid());
  int Status = 0;
  try {
    std::filesystem::create_directories(Base);
    std::string Path = Base + "/demo.fdb";
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    SetDBClient(Client);
    TAppDatabaseBuilder(Client, KX_BENCH_DEMO_DIR).Build(Path);
    {
      TDBEngine E(Client);
      E.SetDatabase(Path);
      E.Connect();
      E.Execute("update kx_scripts set script = " + SqlTextLiteral(Module) +
                " where name = 'Customers';");
      E.Disconnect();
    }
    SetAppDir(Base + "/");
    AppSettings().LoadFromText("[Demo]\nDatabase=" + Path + "\n");
    std::filesystem::create_directories(Base + "/cache");

    TMetaManager Designs;
    double Compile = 0;
    TResult Off = Measure("Demo", Designs, Calls, 0, &Compile);
    TResult On = Measure("Demo", Designs, Calls, 60, nullptr);
    std::printf("calls per batch:            %d (%d batches)\n", Calls, Batches);
    for (const auto& [Title, R] : {std::pair{"limit off", Off}, std::pair{"limit on ", On}}) {
      std::printf("%s script handler:   %.2f us (median)\n", Title, R.Script * 1e6);
      std::printf("%s Lua 5.4 handler:  %.2f us (median)\n", Title, R.Lua * 1e6);
      std::printf("%s ratio:            %.2f (target at most 3)\n", Title, R.Script / R.Lua);
      kxbench::ReportPair((std::string("field-change handler vs Lua, ") + Title).c_str(),
                          R.Script * 1e6, R.Lua * 1e6, "us", "<=3");
    }
    std::printf("customers module compile:  %.2f ms (median of %d)\n", Compile * 1e3,
                CompileRounds);
    AppSettings().LoadFromText("");
    SetAppDir("");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_script_fieldchange: %s\n", Err.what());
    Status = 1;
  }
  std::error_code Ec;
  std::filesystem::remove_all(Base, Ec);
  return Status;
}
