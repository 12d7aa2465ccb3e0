/*
 * Fake engine entry points unscramble their argument block with the host key, record the call in
 * fakeEngineCalls, then run fakeEngineScript with the engine's callback and context, returning 1
 * when no script is set.
 */
#include "fake_engines.h"

namespace kendor::console::testing {

std::function<int32_t(EngineCallback, void*)> fakeEngineScript;
std::vector<FakeEngineCall> fakeEngineCalls;

namespace {

int32_t Play(const char* engine, const EngineArgs* scrambled) {
  EngineArgs args = KendorScrambleArgs(scrambled, KENDOR_HOST_KEY);
  // The calling thread's id is kept so tests can check where the engine ran.
  FakeEngineCall call{engine, args.source, args.destination, *args.options, std::this_thread::get_id()};
  fakeEngineCalls.push_back(call);
  return fakeEngineScript ? fakeEngineScript(args.callback, args.context) : 1;
}

int32_t FakeTessary(const EngineArgs* scrambled) { return Play("tessary", scrambled); }
int32_t FakeOmbrel(const EngineArgs* scrambled) { return Play("ombrel", scrambled); }

}  // namespace

EngineEntries FakeEngines() { return EngineEntries{FakeTessary, FakeOmbrel}; }

}  // namespace kendor::console::testing
