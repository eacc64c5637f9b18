// The configuration reader against inih: loading the same 1000-line file
// (settings, comments and blank lines) and keeping a copy of every name and
// value, which is what our reader does. And our lookup alone, in files of 10,
// 1,000 and 100,000 settings, of the name set on the first line: the pair a
// walk from the newest line reaches last.
#include <benchmark/benchmark.h>
#include <ini.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "vx_loc_fw/config.h"

namespace {

const int kLines = 1000;
const unsigned int kMaxLineLength = 1023;

// A temporary file, removed when the program ends.
class SampleFile {
 public:
  SampleFile() {
    char name[] = "/tmp/ombrix_bench_conf_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return;
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
      close(fd);
      unlink(name);
      return;
    }
    for (int i = 0; i < kLines; ++i) {
      if (i % 10 == 0) {
        fprintf(file, "# section %d of the sample settings\n", i / 10);
      } else if (i % 10 == 5) {
        fprintf(file, "\n");
      } else if (i % 10 == 7) {
        fprintf(file, "  QUOTED_%04d = \"  value with blanks %d  \"\n", i, i);
      } else if (i % 2 == 0) {
        fprintf(file, "INT_SETTING_%04d = %d\n", i, i * 37);
      } else {
        fprintf(file, "TEXT_SETTING_%04d = /data/vendor/location/file_%d.bin\n", i, i);
      }
    }
    if (fclose(file) == 0) path = name;
  }
  ~SampleFile() {
    if (!path.empty()) unlink(path.c_str());
  }
  std::string path;
};

const std::string& sample_path() {
  static SampleFile file;
  return file.path;
}

// A file of `lines` settings, one a line, removed when the object goes.
class SettingsFile {
 public:
  explicit SettingsFile(int lines) {
    char name[] = "/tmp/ombrix_bench_settings_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return;
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
      close(fd);
      unlink(name);
      return;
    }
    for (int i = 0; i < lines; ++i) fprintf(file, "SETTING_%06d = %d\n", i, i);
    if (fclose(file) == 0) path = name;
  }
  ~SettingsFile() {
    if (!path.empty()) unlink(path.c_str());
  }
  std::string path;
};

void BM_ConfigGetFirstLine(benchmark::State& state, int lines) {
  SettingsFile file(lines);
  vx_loc_fw::ConfigFile* config =
      file.path.empty() ? nullptr : vx_loc_fw::ConfigFile::createInstance(file.path.c_str(), kMaxLineLength, false);
  if (config == nullptr || !config->isLoaded()) {
    delete config;
    state.SkipWithError("config load failed");
    return;
  }
  for (auto _ : state) {
    int value = -1;
    benchmark::DoNotOptimize(config->getInt32("SETTING_000000", value));
    benchmark::DoNotOptimize(value);
  }
  delete config;
}
BENCHMARK_CAPTURE(BM_ConfigGetFirstLine, 10, 10)->Name("BM_ConfigGetFirstLine_Lines10_Ours");
BENCHMARK_CAPTURE(BM_ConfigGetFirstLine, 1000, 1000)->Name("BM_ConfigGetFirstLine_Lines1000_Ours");
BENCHMARK_CAPTURE(BM_ConfigGetFirstLine, 100000, 100000)->Name("BM_ConfigGetFirstLine_Lines100000_Ours");

void BM_ConfigLoad_Ours(benchmark::State& state) {
  const std::string& path = sample_path();
  for (auto _ : state) {
    vx_loc_fw::ConfigFile* config = vx_loc_fw::ConfigFile::createInstance(path.c_str(), kMaxLineLength, false);
    if (config == nullptr || !config->isLoaded()) {
      delete config;
      state.SkipWithError("config load failed");
      break;
    }
    benchmark::DoNotOptimize(config);
    delete config;
  }
}
BENCHMARK(BM_ConfigLoad_Ours);

typedef std::vector<std::pair<std::string, std::string>> Settings;

int keep_setting(void* user, const char* /*section*/, const char* name, const char* value) {
  static_cast<Settings*>(user)->emplace_back(name, value);
  return 1;
}

void BM_ConfigLoad_Inih(benchmark::State& state) {
  const std::string& path = sample_path();
  for (auto _ : state) {
    Settings settings;
    if (ini_parse(path.c_str(), keep_setting, &settings) != 0) {
      state.SkipWithError("inih load failed");
      break;
    }
    benchmark::DoNotOptimize(settings.data());
  }
}
BENCHMARK(BM_ConfigLoad_Inih);

}  // namespace
