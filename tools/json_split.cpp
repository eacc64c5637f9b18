// One file per JSON line type; see json_split.h.
#include "json_split.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

namespace trace_tools {

namespace {

// In the order of streams_of; the reference lines' file comes last, and
// only with --reference.
const char* const kFileNames[] = {"headers.jsonl", "exchanges.jsonl", "answers.jsonl", "events.jsonl",
                                  "errors.jsonl",  "ends.jsonl",      "traces.jsonl",  "references.jsonl"};
const size_t kFileCount = sizeof kFileNames / sizeof kFileNames[0];

// Device and inode identify a file whatever path led to it, so links and differently spelled paths
// are recognised too.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// Closes what a failed open() left behind; after an explicit close() the lists are empty and this
// does nothing.
JsonSplitFiles::~JsonSplitFiles() {
  std::string ignored;
  close(&ignored);
}

bool JsonSplitFiles::open(const std::string& dir, bool with_reference, const std::vector<std::string>& traces,
                          std::string* error) {
  // An existing directory is fine. An empty name fails here, which keeps dir.back() below valid.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = dir + ": cannot make the directory: " + strerror(errno);
    return false;
  }
  std::vector<struct stat> inputs;
  for (const std::string& trace : traces) {
    struct stat info;
    if (trace != "-" && stat(trace.c_str(), &info) == 0) inputs.push_back(info);
  }
  const std::string prefix = dir.back() == '/' ? dir : dir + "/";
  // Eight files with the reference, otherwise seven: the last name is skipped.
  for (size_t i = 0; i < kFileCount - (with_reference ? 0 : 1); ++i) {
    const std::string path = prefix + kFileNames[i];
    struct stat info;
    for (const struct stat& input : inputs) {
      // Must come before fopen, whose "w" mode would empty the trace. An output that does not
      // exist yet fails stat and passes.
      if (stat(path.c_str(), &info) == 0 && same_file(info, input)) {
        *error = path + ": is a trace being read; the export needs a directory of its own";
        return false;
      }
    }
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) {
      *error = path + ": cannot create: " + strerror(errno);
      return false;
    }
    opened.push_back(file);
    paths.push_back(path);
  }
  return true;
}

bool JsonSplitFiles::close(std::string* error) {
  bool written = true;
  for (size_t i = 0; i < opened.size(); ++i) {
    // ferror also catches a write that failed earlier, even if this flush succeeds.
    const bool ok = fflush(opened[i]) == 0 && ferror(opened[i]) == 0;
    // fclose stands first so that a failed flush cannot skip it; later files are still closed, but
    // the first error's text is kept.
    if (fclose(opened[i]) != 0 || !ok) {
      if (written) *error = paths[i] + ": write error: " + strerror(errno);
      written = false;
    }
  }
  opened.clear();
  paths.clear();
  return written;
}

JsonStreams streams_of(FILE* const* files, bool with_reference) {
  // JsonStreams has reference before trace, while the file names end the other way round, hence 7
  // before 6. Without the reference, files[7] is not read.
  return {files[0], files[1], files[2], files[3], files[4], files[5], with_reference ? files[7] : nullptr, files[6]};
}

}  // namespace trace_tools
