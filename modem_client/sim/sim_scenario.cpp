#include "sim_scenario.h"

#include <ctype.h>
#include <float.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "sim_messages.h"
#include "sim_text.h"

namespace {

const size_t kMaxLineLength = 255;

bool parse_u64(const char* text, uint64_t max, uint64_t* out) {
  if (!isdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

bool parse_u32(const char* text, uint32_t* out) {
  uint64_t v = 0;
  if (!parse_u64(text, UINT32_MAX, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool parse_byte(const char* text, uint8_t* out) {
  uint64_t v = 0;
  if (!parse_u64(text, UINT8_MAX, &v)) return false;
  *out = static_cast<uint8_t>(v);
  return true;
}

bool parse_flag(const char* text, bool* out) {
  uint64_t v = 0;
  if (!parse_u64(text, 1, &v)) return false;
  *out = v != 0;
  return true;
}

bool parse_double(const char* text, double* out) {
  if (text[0] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod(text, &end);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

// A decimal that a float holds: finite, and within the float's range, so
// the conversion is defined and no NaN reaches a record.
bool parse_float(const char* text, float* out) {
  double v = 0;
  if (!parse_double(text, &v) || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  *out = static_cast<float>(v);
  return true;
}

// "103." or "57" at the front of text: the id, and where the rest begins.
bool parse_id_prefix(const char* text, uint32_t* id, const char** rest) {
  char digits[16];
  size_t n = 0;
  while (isdigit(static_cast<unsigned char>(text[n])) && n + 1 < sizeof digits) {
    digits[n] = text[n];
    ++n;
  }
  digits[n] = '\0';
  if (n == 0 || !parse_u32(digits, id)) return false;
  *rest = text + n;
  return true;
}

LocSimFix default_fix(bool withTech) {
  LocSimFix fix;
  memset(&fix, 0, sizeof fix);
  fix.latitudeValid = 1;
  fix.latitude = 48.1372640;
  fix.longitudeValid = 1;
  fix.longitude = 11.5754970;
  fix.uncertaintyValid = 1;
  fix.uncertainty = 25.0f;
  fix.timestampValid = 1;
  fix.timestampFromClock = 1;
  fix.techValid = withTech ? 1 : 0;
  fix.tech = withTech ? 1 : 0;
  return fix;
}

// What a refused key or value should have been, for the report.
const char kExpectKey[] =
    "open, delay_ms, null_cookie, timeout.<id>, fail.<id>, status.<id>, fix.<103|131>.<field> or track.<setting>";
const char kExpectId[] = "a decimal id after the dot";
const char kExpectFixKey[] = "fix.103.<field> or fix.131.<field>";
const char kExpectFixField[] =
    "a field latitudeValid, longitudeValid, uncertaintyValid, timestampValid, techValid, latitude, longitude, "
    "uncertainty, tech or timestampMs";
const char kExpectOpenMode[] = "ok, fail, nohandle or failwithhandle";
const char kExpectFlag[] = "0 or 1";
const char kExpectByte[] = "a decimal from 0 to 255";
const char kExpectU32[] = "a decimal from 0 to 4294967295";
const char kExpectDecimal[] = "a decimal number";
const char kExpectFloat[] = "a finite decimal number within the range of a float";
const char kExpectTimestamp[] = "now or a decimal from 0 to 18446744073709551615";
const char kExpectRoom[] = "at most 32 ids with timeout, fail or status settings";
const char kExpectTrackKey[] =
    "a setting file, end, step_ms, seed, sigma_m, outlier_share, outlier_m, uncertainty_m or uncertainty_factor";
const char kExpectTrackFile[] = "a GPX 1.1 or CSV time,lat,lon track file";
const char kExpectEnd[] = "hold or loop";
const char kExpectU64[] = "a decimal from 0 to 18446744073709551615";
const char kExpectMetres[] = "a decimal number of metres from 0 to 1000000";
const char kExpectShare[] = "a decimal number from 0 to 1";
const char kExpectFactor[] = "a decimal number from 0 to 1000";

const char kNoKey[] = "(no key)";

// The path and the key come from outside and are escaped; the rest is ours.
void report(const char* path, int line, const char* key, const char* problem, const char* expected) {
  fputs("ombrix_modem_sim: ", stderr);
  sim_put_escaped(path, stderr);
  fprintf(stderr, ":%d: ", line);
  sim_put_escaped(key, stderr);
  fprintf(stderr, ": %s, expected %s\n", problem, expected);
}

char* trim(char* s) {
  while (isspace(static_cast<unsigned char>(*s))) ++s;
  size_t n = strlen(s);
  while (n > 0 && isspace(static_cast<unsigned char>(s[n - 1]))) s[--n] = '\0';
  return s;
}

}  // namespace

void SimScenario::reset() {
  open_mode = LOC_SIM_OPEN_OK;
  answer_delay_ms = kDefaultDelayMs;
  wants_null_cookie = false;
  memset(rules, 0, sizeof rules);
  best_fix = default_fix(true);
  wwan_fix = default_fix(false);
  track_drive.reset();
  track_problem.clear();
}

const SimScenario::IdRule* SimScenario::findRule(uint32_t id) const {
  for (const IdRule& r : rules) {
    if (r.used && r.id == id) return &r;
  }
  return nullptr;
}

SimScenario::IdRule* SimScenario::ruleFor(uint32_t id) {
  IdRule* found = const_cast<IdRule*>(findRule(id));
  if (found != nullptr) return found;
  for (IdRule& r : rules) {
    if (!r.used) {
      r.used = true;
      r.id = id;
      return &r;
    }
  }
  return nullptr;
}

bool SimScenario::timesOut(uint32_t id) const {
  const IdRule* r = findRule(id);
  return r != nullptr && r->timeout;
}

bool SimScenario::fails(uint32_t id) const {
  const IdRule* r = findRule(id);
  return r != nullptr && r->fail;
}

uint32_t SimScenario::status(uint32_t id) const {
  const IdRule* r = findRule(id);
  return r != nullptr ? r->status : kIndicationStatusSuccess;
}

int SimScenario::setTimeout(uint32_t id, bool on) {
  IdRule* r = ruleFor(id);
  if (r == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  r->timeout = on;
  return 0;
}

int SimScenario::setFail(uint32_t id, bool on) {
  IdRule* r = ruleFor(id);
  if (r == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  r->fail = on;
  return 0;
}

int SimScenario::setStatus(uint32_t id, uint32_t status) {
  IdRule* r = ruleFor(id);
  if (r == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  r->status = status;
  return 0;
}

const LocSimFix* SimScenario::fix(uint32_t id) const {
  if (id == kMsgBestPosition) return &best_fix;
  if (id == kMsgWwanPosition) return &wwan_fix;
  return nullptr;
}

LocSimFix* SimScenario::fix(uint32_t id) {
  return const_cast<LocSimFix*>(static_cast<const SimScenario*>(this)->fix(id));
}

int SimScenario::applyFixField(LocSimFix* fix, const char* field, const char* value, const char** expected) {
  struct ByteField {
    const char* name;
    uint8_t LocSimFix::*member;
  };
  static const ByteField kBytes[] = {
      {"latitudeValid", &LocSimFix::latitudeValid},
      {"longitudeValid", &LocSimFix::longitudeValid},
      {"uncertaintyValid", &LocSimFix::uncertaintyValid},
      {"timestampValid", &LocSimFix::timestampValid},
      {"techValid", &LocSimFix::techValid},
  };
  for (const ByteField& f : kBytes) {
    if (strcmp(field, f.name) == 0) {
      *expected = kExpectByte;
      return parse_byte(value, &(fix->*f.member)) ? kApplied : kBadValue;
    }
  }
  if (strcmp(field, "latitude") == 0 || strcmp(field, "longitude") == 0) {
    *expected = kExpectDecimal;
    return parse_double(value, field[1] == 'a' ? &fix->latitude : &fix->longitude) ? kApplied : kBadValue;
  }
  if (strcmp(field, "uncertainty") == 0) {
    *expected = kExpectFloat;
    return parse_float(value, &fix->uncertainty) ? kApplied : kBadValue;
  }
  if (strcmp(field, "tech") == 0) {
    *expected = kExpectU32;
    return parse_u32(value, &fix->tech) ? kApplied : kBadValue;
  }
  if (strcmp(field, "timestampMs") == 0) {
    *expected = kExpectTimestamp;
    if (strcmp(value, "now") == 0) {
      fix->timestampFromClock = 1;
      return kApplied;
    }
    uint64_t ms = 0;
    if (!parse_u64(value, UINT64_MAX, &ms)) return kBadValue;
    fix->timestampMs = ms;
    fix->timestampFromClock = 0;
    return kApplied;
  }
  *expected = kExpectFixField;
  return kUnknownKey;
}

int SimScenario::applyTrack(const char* setting, const char* value, const char** expected) {
  if (strcmp(setting, "file") == 0) {
    *expected = kExpectTrackFile;
    std::string warning;
    if (!track_drive.load(value, &track_problem, &warning)) return kBadTrack;
    if (!warning.empty()) fprintf(stderr, "ombrix_modem_sim: %s\n", warning.c_str());
    return kApplied;
  }
  if (strcmp(setting, "end") == 0) {
    *expected = kExpectEnd;
    if (strcmp(value, "hold") != 0 && strcmp(value, "loop") != 0) return kBadValue;
    track_drive.setLoop(value[0] == 'l');
    return kApplied;
  }
  if (strcmp(setting, "step_ms") == 0) {
    *expected = kExpectU32;
    uint32_t ms = 0;
    if (!parse_u32(value, &ms)) return kBadValue;
    track_drive.setStepMs(ms);
    return kApplied;
  }
  if (strcmp(setting, "seed") == 0) {
    *expected = kExpectU64;
    uint64_t seed = 0;
    if (!parse_u64(value, UINT64_MAX, &seed)) return kBadValue;
    track_drive.setSeed(seed);
    return kApplied;
  }
  struct Number {
    const char* name;
    bool (SimDrive::*set)(double);
    const char* expected;
  };
  static const Number kNumbers[] = {
      {"sigma_m", &SimDrive::setSigmaM, kExpectMetres},
      {"outlier_share", &SimDrive::setOutlierShare, kExpectShare},
      {"outlier_m", &SimDrive::setOutlierM, kExpectMetres},
      {"uncertainty_m", &SimDrive::setUncertaintyM, kExpectMetres},
      {"uncertainty_factor", &SimDrive::setUncertaintyFactor, kExpectFactor},
  };
  for (const Number& n : kNumbers) {
    if (strcmp(setting, n.name) != 0) continue;
    *expected = n.expected;
    double v = 0;
    return parse_double(value, &v) && (track_drive.*n.set)(v) ? kApplied : kBadValue;
  }
  *expected = kExpectTrackKey;
  return kUnknownKey;
}

int SimScenario::apply(const char* key, const char* value) {
  const int rc = apply(key, value, nullptr);
  if (rc == kBadTrack) {
    fputs("ombrix_modem_sim: track.file: ", stderr);
    fputs(track_problem.c_str(), stderr);
    fputc('\n', stderr);
  }
  return rc == kTooManyIds || rc == kBadTrack ? static_cast<int>(kBadValue) : rc;
}

int SimScenario::apply(const char* key, const char* value, const char** expected) {
  const char* ignored = nullptr;
  if (expected == nullptr) expected = &ignored;
  *expected = kExpectKey;
  if (key == nullptr || value == nullptr) return kUnknownKey;
  if (strcmp(key, "open") == 0) {
    *expected = kExpectOpenMode;
    if (strcmp(value, "ok") == 0) open_mode = LOC_SIM_OPEN_OK;
    else if (strcmp(value, "fail") == 0) open_mode = LOC_SIM_OPEN_FAIL;
    else if (strcmp(value, "nohandle") == 0) open_mode = LOC_SIM_OPEN_NO_HANDLE;
    else if (strcmp(value, "failwithhandle") == 0) open_mode = LOC_SIM_OPEN_FAIL_WITH_HANDLE;
    else return kBadValue;
    return kApplied;
  }
  if (strcmp(key, "delay_ms") == 0) {
    *expected = kExpectU32;
    return parse_u32(value, &answer_delay_ms) ? kApplied : kBadValue;
  }
  if (strcmp(key, "null_cookie") == 0) {
    *expected = kExpectFlag;
    return parse_flag(value, &wants_null_cookie) ? kApplied : kBadValue;
  }
  static const char kTrackPrefix[] = "track.";
  if (strncmp(key, kTrackPrefix, sizeof kTrackPrefix - 1) == 0) {
    return applyTrack(key + sizeof kTrackPrefix - 1, value, expected);
  }

  struct IdKey {
    const char* prefix;
    int kind;
  };
  static const IdKey kIdKeys[] = {{"timeout.", 0}, {"fail.", 1}, {"status.", 2}, {"fix.", 3}};
  for (const IdKey& k : kIdKeys) {
    size_t n = strlen(k.prefix);
    if (strncmp(key, k.prefix, n) != 0) continue;
    uint32_t id = 0;
    const char* rest = nullptr;
    if (k.kind == 3) {
      *expected = kExpectFixKey;
      LocSimFix* f = parse_id_prefix(key + n, &id, &rest) ? fix(id) : nullptr;
      if (f == nullptr || rest[0] != '.') return kUnknownKey;
      return applyFixField(f, rest + 1, value, expected);
    }
    *expected = kExpectId;
    if (!parse_id_prefix(key + n, &id, &rest) || rest[0] != '\0') return kUnknownKey;
    int rc = 0;
    if (k.kind == 2) {
      *expected = kExpectU32;
      uint32_t status = 0;
      if (!parse_u32(value, &status)) return kBadValue;
      rc = setStatus(id, status);
    } else {
      *expected = kExpectFlag;
      bool on = false;
      if (!parse_flag(value, &on)) return kBadValue;
      rc = k.kind == 0 ? setTimeout(id, on) : setFail(id, on);
    }
    if (rc == 0) return kApplied;
    *expected = kExpectRoom;
    return kTooManyIds;
  }
  return kUnknownKey;
}

int SimScenario::load(const char* path) {
  const char* name = path != nullptr ? path : "(null)";
  FILE* f = path != nullptr ? fopen(path, "r") : nullptr;
  if (f == nullptr) {
    const int err = path != nullptr ? errno : EINVAL;
    fputs("ombrix_modem_sim: ", stderr);
    sim_put_escaped(name, stderr);
    fprintf(stderr, ": cannot open (%s), expected a readable scenario file\n", strerror(err));
    return -1;
  }
  // One byte more than the longest line, for the terminating NUL.
  char line[kMaxLineLength + 1];
  int lineNo = 0;
  int firstBad = 0;
  for (;;) {
    // The line's first kMaxLineLength bytes are kept; its whole length and
    // any NUL byte are noted.
    size_t kept = 0;
    size_t length = 0;
    bool nul = false;
    bool any = false;
    int c;
    while ((c = getc(f)) != EOF) {
      any = true;
      if (c == '\n') break;
      if (c == '\0') nul = true;
      if (kept < kMaxLineLength) line[kept++] = static_cast<char>(c);
      ++length;
    }
    if (!any) break;
    ++lineNo;
    line[kept] = '\0';
    char* text = trim(line);
    if (nul) {
      report(name, lineNo, kNoKey, "binary data (a NUL byte); the rest of the file is skipped", "a text file");
      if (firstBad == 0) firstBad = lineNo;
      break;
    }
    if (length <= kMaxLineLength && (text[0] == '\0' || text[0] == '#')) continue;
    char* eq = strchr(text, '=');
    if (eq != nullptr) *eq = '\0';
    const char* key = trim(text);
    const char* shown = key[0] != '\0' ? key : kNoKey;
    if (length > kMaxLineLength) {
      char problem[48];
      char limit[48];
      snprintf(problem, sizeof problem, "line of %zu characters", length);
      snprintf(limit, sizeof limit, "at most %zu characters", kMaxLineLength);
      report(name, lineNo, shown, problem, limit);
      if (firstBad == 0) firstBad = lineNo;
      continue;
    }
    int rc = kUnknownKey;
    const char* expected = "key = value";
    char problem[sim_escaped_size(kMaxLineLength) + 32];
    if (eq == nullptr) {
      snprintf(problem, sizeof problem, "no \"=\"");
    } else {
      const char* value = trim(eq + 1);
      rc = apply(key, value, &expected);
      if (rc == kBadValue) {
        char shown_value[sim_escaped_size(kMaxLineLength)];
        sim_escape(value, shown_value, sizeof shown_value);
        snprintf(problem, sizeof problem, "bad value \"%s\"", shown_value);
      } else if (rc == kTooManyIds) {
        snprintf(problem, sizeof problem, "too many ids");
      } else {
        snprintf(problem, sizeof problem, "unknown setting");
      }
    }
    if (rc != kApplied) {
      // The track reader's message names the file and the point.
      report(name, lineNo, shown, rc == kBadTrack ? track_problem.c_str() : problem, expected);
      if (firstBad == 0) firstBad = lineNo;
    }
  }
  const int err = errno;
  const bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) {
    fputs("ombrix_modem_sim: ", stderr);
    sim_put_escaped(name, stderr);
    fprintf(stderr, ":%d: cannot read (%s), expected a scenario file\n", lineNo + 1, strerror(err));
    return -1;
  }
  return firstBad;
}
