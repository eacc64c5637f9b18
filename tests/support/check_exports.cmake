# Fails when a library defines a dynamic symbol outside its contract, lacks
# one the contract requires, or needs one the contract forbids it to need.
#   cmake -DLIBRARY=<file> -DNM=<nm> -DCONTRACT=adaptor|modem_sim -P check_exports.cmake
if(CONTRACT STREQUAL "adaptor")
  # The JNI functions, the four globals and the vx_loc_fw framework.
  set(allowed
    "^Java_com_vantorix_location_ombrix_KelAdaptor_(init|nativeInit|connect|getKelFix|sendWiFiFix)$"
    "^(kelAdaptorClass|kelAdaptorCallbackMethod|gLocApiChannel|LocAPIChannel::TAG)$"
    "^(vtable for |VTT for |construction vtable for [^ ]+-in-)?vx_loc_fw::"
    "^[A-Za-z_][A-Za-z0-9_ *&]* vx_loc_fw::[A-Za-z_]")
  set(required
    Java_com_vantorix_location_ombrix_KelAdaptor_init Java_com_vantorix_location_ombrix_KelAdaptor_nativeInit
    kelAdaptorClass kelAdaptorCallbackMethod gLocApiChannel "LocAPIChannel::TAG"
    "vx_loc_fw::log_error(" "vx_loc_fw::Mutex::createInstance(" "vx_loc_fw::staticLogSetup")
elseif(CONTRACT STREQUAL "modem_sim")
  # The four client functions and the loc_sim_ control API.
  set(allowed
    "^(locClientOpen|loc_sync_req_init|loc_sync_send_req|loc_sync_process_ind)$"
    "^loc_sim_[a-z_]+$")
  set(required locClientOpen loc_sync_req_init loc_sync_send_req loc_sync_process_ind loc_sim_reset)
  # It holds the trace module's reader and pairer but none of the adaptor's
  # objects: nothing of the framework is left for the process to provide.
  set(forbidden_undefined "vx_loc_fw::")
else()
  message(FATAL_ERROR "unknown CONTRACT '${CONTRACT}'")
endif()
# Present in every shared object, or added by the sanitizers.
list(APPEND allowed "^(_init|_fini|_edata|_end|__bss_start)$"
     "^__(a|t|ub|l)san_|^__sanitizer_|^__asan|^__ubsan|^__odr_asan")

execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(unexpected "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^[0-9a-fA-F]+ +[A-Za-z] +" "" name "${line}")
  set(ok FALSE)
  foreach(pattern IN LISTS allowed)
    if(name MATCHES "${pattern}")
      set(ok TRUE)
      break()
    endif()
  endforeach()
  if(NOT ok)
    list(APPEND unexpected "${name}")
  endif()
endforeach()
foreach(name IN LISTS required)
  string(FIND "${out}" "${name}" pos)
  if(pos EQUAL -1)
    message(SEND_ERROR "missing export: ${name}")
  endif()
endforeach()
if(unexpected)
  list(JOIN unexpected "\n  " text)
  message(FATAL_ERROR "unexpected exports:\n  ${text}")
endif()
if(forbidden_undefined)
  execute_process(COMMAND ${NM} -D --undefined-only -C ${LIBRARY} OUTPUT_VARIABLE needed RESULT_VARIABLE rc)
  string(FIND "${needed}" "${forbidden_undefined}" pos)
  if(NOT rc EQUAL 0 OR NOT pos EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} needs symbols of ${forbidden_undefined} from elsewhere:\n${needed}")
  endif()
endif()
message(STATUS "exports of ${LIBRARY} match the ${CONTRACT} contract")
