# Fails when the library defines a dynamic symbol outside its contract.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(required
  Java_com_vantorix_location_ombrix_KelAdaptor_init
  kelAdaptorClass kelAdaptorCallbackMethod gLocApiChannel "LocAPIChannel::TAG"
  "vx_loc_fw::log_error(" "vx_loc_fw::Mutex::createInstance(" "vx_loc_fw::staticLogSetup")
set(unexpected "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^[0-9a-fA-F]+ +[A-Za-z] +" "" name "${line}")
  if(name MATCHES "^Java_com_vantorix_location_ombrix_KelAdaptor_(init|connect|getKelFix|sendWiFiFix)$"
     OR name MATCHES "^(kelAdaptorClass|kelAdaptorCallbackMethod|gLocApiChannel|LocAPIChannel::TAG)$"
     OR name MATCHES "^(vtable for |VTT for |construction vtable for [^ ]+-in-)?vx_loc_fw::"
     OR name MATCHES "^[A-Za-z_][A-Za-z0-9_ *&]* vx_loc_fw::[A-Za-z_]"
     OR name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$"
     OR name MATCHES "^__(a|t|ub|l)san_|^__sanitizer_|^__asan|^__ubsan|^__odr_asan")
  else()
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
message(STATUS "exports match the contract")
