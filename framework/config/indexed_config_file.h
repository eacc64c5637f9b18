// What ConfigFile::createInstance makes: a ConfigFileImpl that, once loaded,
// answers its lookups from a hash index instead of walking every pair, so a
// get costs the same in a file of ten lines and of a hundred thousand. Kept
// out of ConfigFileImpl, whose layout other code may depend on.
#ifndef VX_LOC_FW_CONFIG_INDEXED_CONFIG_FILE_H
#define VX_LOC_FW_CONFIG_INDEXED_CONFIG_FILE_H

#include "base/nothrow_new.h"
#include "config_file_impl.h"
#include "config_index.h"

namespace vx_loc_fw {

class IndexedConfigFile final : public ConfigFileImpl {
 public:
  // The load result when the index's table cannot be allocated; like every
  // other allocation failure of a load it leaves the file not loaded.
  static const int kIndexFailed = 117;

  // Loads like ConfigFileImpl, then indexes the pairs.
  IndexedConfigFile(const char* path, unsigned int maxLineLength, bool verbose);
  // Made by ConfigFile::createInstance only, in the library's blocks.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return nothrow_allocate(size); }
  static void operator delete(void* block) noexcept { nothrow_release(block); }

  int getString(const char* name, const char** value) override;
  int getStringDup(const char* name, const char** value, const char* defaultValue) override;
  int getInt32(const char* name, int& value) override;
  int getDouble(const char* name, double& value) override;

 private:
  ConfigIndex index;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_CONFIG_INDEXED_CONFIG_FILE_H
