// What the simulated service answers: how opening behaves, the answer delay,
// and per request id a status, a time-out or an immediate failure, plus the
// fixes of requests 103 and 131 and a drive along a reference track that
// moves them. Settings come from the control API or from scenario file lines
// "key = value". Not synchronised: the service guards it.
#ifndef OMBRIX_MODEM_SIM_SIM_SCENARIO_H
#define OMBRIX_MODEM_SIM_SIM_SCENARIO_H

#include <stdint.h>

#include <string>

#include "loc_sim_control.h"
#include "sim_drive.h"

class SimScenario {
 public:
  // Answer delay when the scenario names none: short, like a local service.
  static const uint32_t kDefaultDelayMs = 2;

  SimScenario() { reset(); }

  void reset();

  // Results of apply with its expectation.
  enum ApplyResult { kApplied = 0, kUnknownKey = 1, kBadValue = 2, kTooManyIds = 3, kBadTrack = 4 };

  // One "key = value" setting: 0 applied, 1 unknown key, 2 bad value (or no
  // room left for another id, or a track file that is refused: why goes to
  // standard error).
  int apply(const char* key, const char* value);
  // The same with an ApplyResult; on a refusal *expected (when not null)
  // names what the key or value should have been, and for kBadTrack
  // trackProblem() why the file was refused.
  int apply(const char* key, const char* value, const char** expected);
  const std::string& trackProblem() const { return track_problem; }
  // Applies every line of the file on top of the current settings: 0, -1 when
  // the file cannot be opened or read, else the number of the first refused
  // line. Each refusal is reported on standard error with the file, the line,
  // the key and what was expected; a NUL byte (binary data) ends the reading.
  int load(const char* path);

  LocSimOpenMode openMode() const { return open_mode; }
  void setOpenMode(LocSimOpenMode mode) { open_mode = mode; }
  uint32_t delayMs() const { return answer_delay_ms; }
  void setDelayMs(uint32_t delayMs) { answer_delay_ms = delayMs; }
  bool nullCookie() const { return wants_null_cookie; }
  void setNullCookie(bool on) { wants_null_cookie = on; }

  bool timesOut(uint32_t id) const;
  bool fails(uint32_t id) const;
  uint32_t status(uint32_t id) const;
  // 0, or LOC_SIM_ERR_NO_MEMORY when the per-id table is full.
  int setTimeout(uint32_t id, bool on);
  int setFail(uint32_t id, bool on);
  int setStatus(uint32_t id, uint32_t status);

  // The fix of request 103 or 131; null for other ids.
  const LocSimFix* fix(uint32_t id) const;
  LocSimFix* fix(uint32_t id);
  // The drive that moves those fixes, when it has a track.
  SimDrive& drive() { return track_drive; }

 private:
  struct IdRule {
    uint32_t id;
    bool used;
    bool timeout;
    bool fail;
    uint32_t status;
  };
  static const int kMaxIdRules = 32;

  const IdRule* findRule(uint32_t id) const;
  IdRule* ruleFor(uint32_t id);  // finds or adds; null when full
  int applyFixField(LocSimFix* fix, const char* field, const char* value, const char** expected);
  int applyTrack(const char* setting, const char* value, const char** expected);

  LocSimOpenMode open_mode;
  uint32_t answer_delay_ms;
  bool wants_null_cookie;
  IdRule rules[kMaxIdRules];
  LocSimFix best_fix;
  LocSimFix wwan_fix;
  SimDrive track_drive;
  std::string track_problem;
};

#endif  // OMBRIX_MODEM_SIM_SIM_SCENARIO_H
