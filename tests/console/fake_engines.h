// Engines that stand in for the real ones in the console's tests: each unscrambles its block
// as a real engine does and plays a script of messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kendor/engine_abi.h"
#include "repair_job.h"

namespace kendor::console::testing {

struct FakeEngineCall {
  std::string engine;  // "tessary" or "ombrel"
  std::u16string source;
  std::u16string destination;
  TOptionsStruct options{};
  std::thread::id thread;
};

// What the fake engines do with the callback; the default sends nothing and returns 1.
extern std::function<int32_t(EngineCallback, void*)> fakeEngineScript;
extern std::vector<FakeEngineCall> fakeEngineCalls;

EngineEntries FakeEngines();

}  // namespace kendor::console::testing
