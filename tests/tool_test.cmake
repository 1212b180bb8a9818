# The try tool as the README shows it: output, escapes, and bad usage.
function(expect_output want)
  execute_process(COMMAND ${TOOL} ${ARGN} OUTPUT_VARIABLE got RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
    message(FATAL_ERROR "brantlecove-try ${ARGN}: exit ${rc}, printed:\n${got}\nwanted:\n${want}")
  endif()
endfunction()

expect_output("piece \"a\"                field \"b,c\"\npiece \"b\"                field \"c\"\npiece \"c\"                field \"\"\n"
              "a,b,c" ",")
expect_output("piece \"b\"\n" "a,b,c" "," "2")
expect_output("empty result\n" "a,b," "," "3")
expect_output("piece \"\"\n" "a,,b" "," "2")
string(ASCII 1 ctrl)
expect_output("piece \"\\x01\"\n" "x,${ctrl}" "," "-1")

foreach(args "only-one" "a;b;c;d" "a,b;,;x" "--dll")
  execute_process(COMMAND ${TOOL} ${args} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^usage: ")
    message(FATAL_ERROR "brantlecove-try ${args}: exit ${rc}, stderr: ${err}")
  endif()
endforeach()
