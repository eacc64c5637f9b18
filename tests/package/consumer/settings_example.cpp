// Reads one number from a settings file and says in words why it could not.
//
//   settings_example FILE
#include <stdio.h>
#include <vx_loc_fw/config.h>
#include <vx_loc_fw/log.h>

using namespace vx_loc_fw;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  log_set_global_tag("SettingsExample");
  log_set_global_level(EL_WARNING);

  ConfigFile* config = ConfigFile::createInstance(argv[1], 256, false);
  if (config == nullptr) return 1;
  int retries = 3;
  const int rc = config->getInt32Default("RETRIES", retries, 3);
  delete config;
  if (rc != CONFIG_OK) {
    printf("RETRIES: %s (code %d)\n", config_describe_code(CONFIG_FN_GET_INT32_DEFAULT, rc), rc);
  }
  printf("retries %d\n", retries);
  return rc == CONFIG_OK ? 0 : 1;
}
