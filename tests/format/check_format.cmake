# Runs clang-format in dry-run mode over every C and C++ file git tracks.
execute_process(COMMAND git ls-files -- *.c *.h *.cpp *.hpp
                WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE files
                RESULT_VARIABLE git_result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT git_result EQUAL 0)
  message(FATAL_ERROR "git ls-files failed; the format check needs a git checkout")
endif()
string(REPLACE "\n" ";" files "${files}")
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE result ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "files that differ from .clang-format:\n${report}")
endif()
