// The one implementation of ConfigFile: the constructor reads the file into a
// list of name/value copies, newest line first, and the lookups walk that list,
// or ask an index over it (IndexedConfigFile, what the factory makes).
#ifndef VX_LOC_FW_CONFIG_CONFIG_FILE_IMPL_H
#define VX_LOC_FW_CONFIG_CONFIG_FILE_IMPL_H

#include "config_pair.h"
#include "sync/sync_internal.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/export.h"

namespace vx_loc_fw {

class ConfigIndex;

class VX_LOC_FW_EXPORT ConfigFileImpl : public ConfigFile {
 public:
  // Load result codes, written to the log when loading fails.
  enum LoadResult {
    kLoaded = 0,
    kNullPath = 2,
    kOpenFailed = 3,
    kLineBufferFailed = 4,  // also: maxLineLength + 1 does not fit a C int
    kTraceBufferFailed = 5,
    kReadFailed = 10,
    kLineTooLong = 101,  // also: a NUL byte inside a line
    kNoName = 110,
    kNoEqual = 111,
    kNoValue = 112,
    kNameCopyFailed = 114,
    kValueCopyFailed = 115,
    kPairStoreFailed = 116,  // the list node for the pair could not be allocated
  };

  ConfigFileImpl(const char* path, unsigned int maxLineLength, bool verbose);
  ~ConfigFileImpl() override;

  bool isLoaded() override;
  int getString(const char* name, const char** value) override;
  int getStringDup(const char* name, const char** value, const char* defaultValue) override;
  int getInt32(const char* name, int& value) override;
  int getInt32Default(const char* name, int& value, const int& defaultValue) override;
  int get_PZ_Int32Default(const char* name, int& value, const int& defaultValue) override;
  int get_PNZ_Int32Default(const char* name, int& value, const int& defaultValue) override;
  int getDouble(const char* name, double& value) override;
  int getDoubleDefault(const char* name, double& value, const double& defaultValue) override;

  ConfigFileImpl(const ConfigFileImpl&) = delete;
  ConfigFileImpl& operator=(const ConfigFileImpl&) = delete;

 protected:
  // The lookups that search, with an index over pairs() or, when index is
  // null or not ready, with a walk of the list.
  VX_LOC_FW_HIDDEN int stringLookup(const char* name, const char** value, const ConfigIndex* index);
  VX_LOC_FW_HIDDEN int stringDupLookup(const char* name, const char** value, const char* defaultValue,
                                       const ConfigIndex* index);
  VX_LOC_FW_HIDDEN int int32Lookup(const char* name, int& value, const ConfigIndex* index);
  VX_LOC_FW_HIDDEN int doubleLookup(const char* name, double& value, const ConfigIndex* index);
  VX_LOC_FW_HIDDEN const List<ConfigPair>& storedPairs() const { return pairs; }
  // Ends a load as failed with result: not loaded, and the load failure line.
  VX_LOC_FW_HIDDEN void failLoad(int result, const char* path, int lineNumber);

 private:
  // Helpers of the constructor and the lookups: the parser steps and the
  // lookup preamble. They are not part of the exported interface.
  // Parses the whole file; returns a LoadResult and the line it stopped at.
  VX_LOC_FW_HIDDEN int load(const char* path, unsigned int maxLineLength, bool verbose, int& lineNumber);
  VX_LOC_FW_HIDDEN int parseLine(const char* line, unsigned int start, unsigned int end, char* trace,
                                 unsigned int traceSize, bool verbose);
  // The stored value of the newest pair of name, or null.
  VX_LOC_FW_HIDDEN const char* find(const char* name, const ConfigIndex* index) const;
  // The value text of name for a numeric lookup: 0 with text set, or the
  // codes for not loaded, null name, absent name, or an empty value (101).
  VX_LOC_FW_HIDDEN int numericText(const char* name, const char*& text, const ConfigIndex* index) const;
  // getInt32Default, with the default also replacing a value below minimum
  // (then the result is 1).
  VX_LOC_FW_HIDDEN int getInt32AtLeast(const char* name, int& value, const int& defaultValue, int minimum);

  VX_LOC_FW_HIDDEN void trim(unsigned int& start, unsigned int& end, const char* text);
  VX_LOC_FW_HIDDEN void substring(char* dest, unsigned int destSize, const char* text, unsigned int start,
                                  unsigned int end);
  VX_LOC_FW_HIDDEN char* subStringDup(const char* text, unsigned int start, unsigned int end);
  VX_LOC_FW_HIDDEN int find_name(unsigned int& pos, unsigned int& end, const char* text,
                                 unsigned int& nameStart, unsigned int& nameEnd);
  VX_LOC_FW_HIDDEN int find_equal(unsigned int& pos, unsigned int& end, const char* text);
  VX_LOC_FW_HIDDEN int find_value(unsigned int& pos, unsigned int& end, const char* text,
                                  unsigned int& valueStart, unsigned int& valueEnd);

  bool loaded;
  List<ConfigPair> pairs;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_CONFIG_CONFIG_FILE_IMPL_H
