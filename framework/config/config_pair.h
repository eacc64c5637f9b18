// One name/value setting of a configuration file, shared by the reader that
// stores it and the index that finds it.
#ifndef VX_LOC_FW_CONFIG_CONFIG_PAIR_H
#define VX_LOC_FW_CONFIG_CONFIG_PAIR_H

namespace vx_loc_fw {

// One line's setting. The two arrays belong to the ConfigFileImpl holding
// the pair, which releases them; the pair itself frees nothing.
struct ConfigPair {
  char* name;
  char* value;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_CONFIG_CONFIG_PAIR_H
