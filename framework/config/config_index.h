// A hash index over a configuration file's pairs, built once after the load,
// so that a lookup costs the same whatever the number of lines: the list of
// pairs stays as it is and the index only points into it.
#ifndef VX_LOC_FW_CONFIG_CONFIG_INDEX_H
#define VX_LOC_FW_CONFIG_CONFIG_INDEX_H

#include <stdint.h>

#include "base/nothrow_new.h"
#include "config_pair.h"
#include "sync/sync_internal.h"

namespace vx_loc_fw {

class ConfigIndex {
 public:
  ConfigIndex() : slots(nullptr), mask(0) {}
  ~ConfigIndex() { nothrow_delete_array(slots); }
  ConfigIndex(const ConfigIndex&) = delete;
  ConfigIndex& operator=(const ConfigIndex&) = delete;

  // Indexes pairs, which hold the newest line first: of several pairs of one
  // name only the newest is indexed. Returns false, leaving the index empty,
  // when there are no pairs or the table cannot be allocated.
  bool build(const List<ConfigPair>& pairs);
  bool ready() const { return slots != nullptr; }
  // The value of the newest pair of name, or null; only when ready().
  const char* find(const char* name) const;

 private:
  struct Slot {
    uint32_t hash;
    const ConfigPair* pair;  // null: free
  };

  Slot* slots;
  uint32_t mask;  // the table's size minus one; the size is a power of two
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_CONFIG_CONFIG_INDEX_H
