# tracked_files(<variable> <pattern>...): the files git tracks under SOURCE_DIR that match the
# patterns, as a list of paths relative to it.
function(tracked_files variable)
  execute_process(COMMAND git ls-files -- ${ARGN}
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE files
                  RESULT_VARIABLE git_result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT git_result EQUAL 0)
    message(FATAL_ERROR "git ls-files failed; this check needs a git checkout")
  endif()
  string(REPLACE "\n" ";" files "${files}")
  set(${variable} "${files}" PARENT_SCOPE)
endfunction()
