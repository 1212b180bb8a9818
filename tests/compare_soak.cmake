# Runs the soak under Wine with its memory check, and when the native soak
# is given, requires the same outcomes checkpoint by checkpoint.
execute_process(COMMAND ${WINE} ${SOAK} --check-memory RESULT_VARIABLE rc OUTPUT_VARIABLE wine_out
                ERROR_VARIABLE wine_err)
message("${wine_err}")
string(REPLACE "\r" "" wine_out "${wine_out}")  # the Windows C runtime writes CRLF
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "soak under Wine failed (${rc}):\n${wine_out}")
endif()
if(NATIVE_SOAK)
  execute_process(COMMAND ${NATIVE_SOAK} RESULT_VARIABLE rc OUTPUT_VARIABLE native_out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "native soak failed (${rc})")
  endif()
  if(NOT wine_out STREQUAL native_out)
    message(FATAL_ERROR "the DLL's outcomes differ from the native build's:\nwine:\n${wine_out}\nnative:\n${native_out}")
  endif()
  message("outcomes match the native build's:\n${wine_out}")
endif()
