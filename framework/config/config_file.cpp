/*
 * Makes the library's IndexedConfigFile behind the ConfigFile interface; the caller gets null when
 * memory is out.
 */
#include "indexed_config_file.h"
#include "vx_loc_fw/config.h"

namespace vx_loc_fw {

ConfigFile::~ConfigFile() {}

ConfigFile* ConfigFile::createInstance(const char* path, unsigned int maxLineLength, bool verbose) {
  return new (std::nothrow) IndexedConfigFile(path, maxLineLength, verbose);
}

}  // namespace vx_loc_fw
