// The traces of the command line; see trace_inputs.h.
#include "trace_inputs.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace trace_tools {

namespace {

const char kRotatedSuffix[] = ".1";

bool is_directory(const std::string& path) {
  struct stat info;
  return path != "-" && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The regular files of dir, sorted by name.
bool files_of(const std::string& dir, std::vector<std::string>* paths, std::string* error) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) {
    *error = dir + ": cannot read the directory: " + strerror(errno);
    return false;
  }
  const std::string prefix = dir.back() == '/' ? dir : dir + "/";
  std::vector<std::string> found;
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = prefix + entry->d_name;
    struct stat info;
    // A FIFO or a device among the files is left out: it could hold the
    // reader for ever.
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.push_back(path);
  }
  const int err = errno;
  closedir(listing);
  if (err != 0) {
    *error = dir + ": cannot read the directory: " + strerror(err);
    return false;
  }
  std::sort(found.begin(), found.end());
  paths->insert(paths->end(), found.begin(), found.end());
  return true;
}

}  // namespace

bool expand_trace_inputs(const std::vector<std::string>& names, bool directories, std::vector<TraceInput>* inputs,
                         std::string* error) {
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    if (!directories || !is_directory(name)) {
      paths.push_back(name);
    } else if (!files_of(name, &paths, error)) {
      return false;
    }
  }
  // Each file is in one input only: a file that is another's older half is
  // not also the newer half of a pair of its own, whichever comes first.
  const std::set<std::string> named(paths.begin(), paths.end());
  std::set<std::string> paired, olders;
  std::vector<std::string> older_of(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string older = paths[i] + kRotatedSuffix;
    if (paths[i] == "-" || paired.count(paths[i]) != 0 || named.count(older) == 0 || paired.count(older) != 0) continue;
    older_of[i] = older;
    paired.insert(older);
    paired.insert(paths[i]);
    olders.insert(older);
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    if (olders.count(paths[i]) != 0) continue;  // read with its newer half
    TraceInput input;
    if (!older_of[i].empty()) {
      input.paths = {older_of[i], paths[i]};
      input.name = older_of[i] + " + " + paths[i];
    } else {
      input.paths = {paths[i]};
      input.name = paths[i];
    }
    inputs->push_back(input);
  }
  return true;
}

}  // namespace trace_tools
