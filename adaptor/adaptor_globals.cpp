#include "loc_api_channel.h"

const char* const LocAPIChannel::TAG = "LocAPIChannel";

jclass kelAdaptorClass = nullptr;
jmethodID kelAdaptorCallbackMethod = nullptr;

// Constructed first at library load, before the log set-up (priority 102).
__attribute__((init_priority(101))) LocAPIChannel gLocApiChannel;
