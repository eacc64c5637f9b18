#include "sim_scenario.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sim_messages.h"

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

char* trim(char* s) {
  while (isspace(static_cast<unsigned char>(*s))) ++s;
  size_t n = strlen(s);
  while (n > 0 && isspace(static_cast<unsigned char>(s[n - 1]))) s[--n] = '\0';
  return s;
}

}  // namespace

void SimScenario::reset() {
  openMode_ = LOC_SIM_OPEN_OK;
  delayMs_ = kDefaultDelayMs;
  nullCookie_ = false;
  memset(rules_, 0, sizeof rules_);
  bestFix_ = default_fix(true);
  wwanFix_ = default_fix(false);
}

const SimScenario::IdRule* SimScenario::findRule(uint32_t id) const {
  for (const IdRule& r : rules_) {
    if (r.used && r.id == id) return &r;
  }
  return nullptr;
}

SimScenario::IdRule* SimScenario::ruleFor(uint32_t id) {
  IdRule* found = const_cast<IdRule*>(findRule(id));
  if (found != nullptr) return found;
  for (IdRule& r : rules_) {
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
  if (id == kSimMsgBestPosition) return &bestFix_;
  if (id == kSimMsgWwanPosition) return &wwanFix_;
  return nullptr;
}

LocSimFix* SimScenario::fix(uint32_t id) {
  return const_cast<LocSimFix*>(static_cast<const SimScenario*>(this)->fix(id));
}

int SimScenario::applyFixField(LocSimFix* fix, const char* field, const char* value) {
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
    if (strcmp(field, f.name) == 0) return parse_byte(value, &(fix->*f.member)) ? 0 : 2;
  }
  if (strcmp(field, "latitude") == 0) return parse_double(value, &fix->latitude) ? 0 : 2;
  if (strcmp(field, "longitude") == 0) return parse_double(value, &fix->longitude) ? 0 : 2;
  if (strcmp(field, "uncertainty") == 0) {
    double v = 0;
    if (!parse_double(value, &v)) return 2;
    fix->uncertainty = static_cast<float>(v);
    return 0;
  }
  if (strcmp(field, "tech") == 0) return parse_u32(value, &fix->tech) ? 0 : 2;
  if (strcmp(field, "timestampMs") == 0) {
    if (strcmp(value, "now") == 0) {
      fix->timestampFromClock = 1;
      return 0;
    }
    uint64_t ms = 0;
    if (!parse_u64(value, UINT64_MAX, &ms)) return 2;
    fix->timestampMs = ms;
    fix->timestampFromClock = 0;
    return 0;
  }
  return 1;
}

int SimScenario::apply(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return 1;
  if (strcmp(key, "open") == 0) {
    if (strcmp(value, "ok") == 0) openMode_ = LOC_SIM_OPEN_OK;
    else if (strcmp(value, "fail") == 0) openMode_ = LOC_SIM_OPEN_FAIL;
    else if (strcmp(value, "nohandle") == 0) openMode_ = LOC_SIM_OPEN_NO_HANDLE;
    else if (strcmp(value, "failwithhandle") == 0) openMode_ = LOC_SIM_OPEN_FAIL_WITH_HANDLE;
    else return 2;
    return 0;
  }
  if (strcmp(key, "delay_ms") == 0) return parse_u32(value, &delayMs_) ? 0 : 2;
  if (strcmp(key, "null_cookie") == 0) return parse_flag(value, &nullCookie_) ? 0 : 2;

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
    if (!parse_id_prefix(key + n, &id, &rest)) return 1;
    if (k.kind == 3) {
      LocSimFix* f = fix(id);
      if (f == nullptr || rest[0] != '.') return 1;
      return applyFixField(f, rest + 1, value);
    }
    if (rest[0] != '\0') return 1;
    if (k.kind == 2) {
      uint32_t status = 0;
      if (!parse_u32(value, &status)) return 2;
      return setStatus(id, status) == 0 ? 0 : 2;
    }
    bool on = false;
    if (!parse_flag(value, &on)) return 2;
    int rc = k.kind == 0 ? setTimeout(id, on) : setFail(id, on);
    return rc == 0 ? 0 : 2;
  }
  return 1;
}

int SimScenario::load(const char* path) {
  FILE* f = path != nullptr ? fopen(path, "r") : nullptr;
  if (f == nullptr) return -1;
  char line[kMaxLineLength + 2];
  int lineNo = 0;
  int firstBad = 0;
  bool continuation = false;  // the rest of a line too long for the buffer
  while (fgets(line, sizeof line, f) != nullptr) {
    size_t len = strlen(line);
    bool complete = len > 0 && line[len - 1] == '\n';
    if (continuation) {
      continuation = !complete;
      continue;
    }
    ++lineNo;
    if (!complete && !feof(f)) {
      // Longer than any setting: refuse it and skip what is left of it.
      continuation = true;
      if (firstBad == 0) firstBad = lineNo;
      continue;
    }
    char* text = trim(line);
    if (text[0] == '\0' || text[0] == '#') continue;
    char* eq = strchr(text, '=');
    int rc = 1;
    if (eq != nullptr) {
      *eq = '\0';
      rc = apply(trim(text), trim(eq + 1));
    }
    if (rc != 0) {
      fprintf(stderr, "ombrix_modem_sim: %s:%d: %s\n", path, lineNo,
              rc == 2 ? "bad value" : "unknown setting");
      if (firstBad == 0) firstBad = lineNo;
    }
  }
  if (ferror(f) && firstBad == 0) firstBad = lineNo + 1;
  fclose(f);
  return firstBad;
}
