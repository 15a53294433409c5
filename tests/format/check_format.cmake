# Runs clang-format in dry-run mode over every C and C++ file git tracks.
include("${CMAKE_CURRENT_LIST_DIR}/tracked_files.cmake")
tracked_files(files *.c *.h *.cpp *.hpp)
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE result ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "files that differ from .clang-format:\n${report}")
endif()
