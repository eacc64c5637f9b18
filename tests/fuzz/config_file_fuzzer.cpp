// The configuration reader on arbitrary file contents. The first two bytes
// choose the maximum line length and verbosity; the rest is the file, read
// through a memfd. Every lookup runs on each name found before a "=", and on
// a few fixed names, so values reach every conversion.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vx_loc_fw/config.h"

namespace {

std::vector<std::string> candidate_names(const std::string& text) {
  std::vector<std::string> names = {"A", "NAME", "x", ""};
  size_t start = 0;
  while (start < text.size() && names.size() < 32) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t eq = line.find('=');
    if (eq != std::string::npos) {
      std::string name = line.substr(0, eq);
      size_t first = name.find_first_not_of(" \t");
      size_t last = name.find_last_not_of(" \t");
      if (first != std::string::npos) names.push_back(name.substr(first, last - first + 1));
    }
    start = end + 1;
  }
  return names;
}

void query(vx_loc_fw::ConfigFile* config, const char* name) {
  const char* text = nullptr;
  config->getString(name, &text);
  if (text != nullptr) (void)strlen(text);
  const char* copy = nullptr;
  if (config->getStringDup(name, &copy, "fallback") == 0) {
    (void)strlen(copy);
    delete[] copy;
  }
  int i = 7;
  config->getInt32(name, i);
  config->getInt32Default(name, i, 3);
  config->get_PZ_Int32Default(name, i, 3);
  config->get_PNZ_Int32Default(name, i, 3);
  double d = 0.5;
  config->getDouble(name, d);
  config->getDoubleDefault(name, d, 1.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Small limits make long-line handling reachable with small inputs.
  const unsigned int maxLineLength = input.ConsumeIntegralInRange<unsigned int>(0, 300);
  const bool verbose = input.ConsumeBool();
  const std::string contents = input.ConsumeRemainingBytesAsString();

  int fd = memfd_create("ombrix_fuzz_conf", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (!contents.empty() && write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
    close(fd);
    return 0;
  }
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  vx_loc_fw::ConfigFile* config = vx_loc_fw::ConfigFile::createInstance(path, maxLineLength, verbose);
  close(fd);
  if (config == nullptr) return 0;
  config->isLoaded();
  for (const std::string& name : candidate_names(contents)) query(config, name.c_str());
  query(config, nullptr);
  delete config;
  return 0;
}
