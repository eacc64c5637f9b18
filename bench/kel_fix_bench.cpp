// getKelFix through the fake JNIEnv against a bare loc_sync_send_req of the
// same request, both answered by the modem simulator at once. The difference
// is the adaptor's own cost per fix: the fix-type setting, the request, the
// checks, two filtered verbose lines and the Java callback.
//
// Capture of the exchange is settled once per process, at connect: a run of
// this program measures getKelFix with capture off, or, when OMBRIX_TRACE
// names a file at its start, with capture on (scripts/bench.sh runs it
// both ways). Only the benchmark of the run's mode is registered.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include "trace_format.h"
#include "fake_jni.h"
#include "loc_api_channel.h"
#include "loc_client.h"
#include "loc_service_messages.h"
#include "loc_sim_control.h"
#include "vx_loc_fw/log.h"

namespace {

// The fake JNIEnv records every call; emptied now and then so it stays small.
const size_t kMaxRecorded = 4096;

// The two differ by far less than the thread hand-off through the simulator
// varies, so both are repeated more often than the other benchmarks.
const int kRepetitions = 15;

// One open channel for the whole program, at the level a device runs with.
class Channel {
 public:
  Channel() {
    ok = Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), vx_loc_fw::EL_INFO) == 0 &&
         Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object()) == 0;
    loc_sim_reset();
    loc_sim_set_delay_ms(0);
  }
  jint get_fix() {
    if (jni.reports.size() >= kMaxRecorded) {
      jni.reports.clear();
      jni.calls.clear();
    }
    return Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(jni.env(), jni.object(), 0);
  }
  test_support::FakeJni jni;
  bool ok;
};

Channel& channel() {
  static Channel c;
  return c;
}

bool capture_configured() {
  const char* path = getenv(kTraceFileVariable);
  return path != nullptr && *path != '\0';
}

void BM_KelFix_GetKelFix(benchmark::State& state) {
  Channel& c = channel();
  if (!c.ok) {
    state.SkipWithError("channel not open");
    return;
  }
  vx_loc_fw::log_set_global_level(vx_loc_fw::EL_INFO);
  for (auto _ : state) {
    if (c.get_fix() != 0) {
      state.SkipWithError("getKelFix failed");
      break;
    }
  }
  vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0));
}
const bool kel_fix_registered = [] {
  const char* name = capture_configured() ? "BM_KelFix_GetKelFix_CaptureOn" : "BM_KelFix_GetKelFix_CaptureOff";
  benchmark::RegisterBenchmark(name, BM_KelFix_GetKelFix)->UseRealTime()->Repetitions(kRepetitions);
  return true;
}();

void BM_KelFix_BareRequest(benchmark::State& state) {
  Channel& c = channel();
  // The request getKelFix sends on this machine (it depends on the
  // configuration file).
  loc_sim_clear_requests();
  uint32_t id = 0;
  if (!c.ok || c.get_fix() != 0 || loc_sim_request(0, &id, nullptr, 0) < 0) {
    state.SkipWithError("channel not open");
    return;
  }
  vx_loc_fw::log_set_global_level(vx_loc_fw::EL_INFO);
  union {
    BestPositionInd best;
    WwanPositionInd wwan;
  } ind;
  int32_t word = 0;
  for (auto _ : state) {
    memset(&ind, 0, sizeof ind);
    if (loc_sync_send_req(gLocApiChannel.clientHandle, id, &word, LocAPIChannel::kRequestTimeoutMs, id, &ind) != 0) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(ind.best.fix.latitude);
  }
  vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0));
}
BENCHMARK(BM_KelFix_BareRequest)->UseRealTime()->Repetitions(kRepetitions);

}  // namespace
