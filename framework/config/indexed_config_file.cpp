#include "indexed_config_file.h"

namespace vx_loc_fw {

IndexedConfigFile::IndexedConfigFile(const char* path, unsigned int maxLineLength, bool verbose)
    : ConfigFileImpl(path, maxLineLength, verbose) {
  // An unloaded file refuses every lookup before any search; a file without
  // pairs needs no table.
  if (isLoaded() && storedPairs().size() > 0 && !index.build(storedPairs())) failLoad(kIndexFailed, path, 0);
}

int IndexedConfigFile::getString(const char* name, const char** value) { return stringLookup(name, value, &index); }

int IndexedConfigFile::getStringDup(const char* name, const char** value, const char* defaultValue) {
  return stringDupLookup(name, value, defaultValue, &index);
}

// The defaulting and range-checked lookups of ConfigFileImpl reach these two
// through the virtual table.
int IndexedConfigFile::getInt32(const char* name, int& value) { return int32Lookup(name, value, &index); }

int IndexedConfigFile::getDouble(const char* name, double& value) { return doubleLookup(name, value, &index); }

}  // namespace vx_loc_fw
