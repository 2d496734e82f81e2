// A suite over one database of the club design (1 Members with the
// sub-forms 2 Visits and 3 Payments), built once: each case starts with the
// script services installed with the tracing host, no trace and no script
// error, and its session (Club) is freed after it.
#pragma once

#include "ScriptHost.h"
#include "ScriptSession.h"
#include "data/TestDatabase.h"

#include "script/ScriptErrors.h"
#include "script/ScriptServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx::test {

class TClubSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Client();
    Db() = BuildTestDatabase("club");
  }
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void SetUp() override {
    TakeTrace();
    ClearLastScriptError();
    InstallScriptServices(TraceOptions());
  }
  void TearDown() override {
    Club.reset();
    UninstallScriptServices();
  }

  std::unique_ptr<TScriptSession> Club;
};

} // namespace kx::test
