# Debian's compiler and linker flags (dpkg-buildflags: fortify, stack protector, format checks,
# relro) with immediate binding (-Wl,-z,now), for builds that become a Debian package. Read once
# at configure time; DEB_BUILD_MAINT_OPTIONS and friends in the environment are honoured.
option(QELTO_DPKG_BUILDFLAGS "Compile and link with dpkg-buildflags' flags and -Wl,-z,now" OFF)
if(NOT QELTO_DPKG_BUILDFLAGS)
  return()
endif()
find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND "${DPKG_BUILDFLAGS_EXECUTABLE}" --get ${kind}
                  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE dpkg_${kind}
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_C_FLAGS " ${dpkg_CPPFLAGS} ${dpkg_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${dpkg_LDFLAGS} -Wl,-z,now")
endforeach()
message(STATUS "dpkg-buildflags: ${dpkg_CPPFLAGS} ${dpkg_CXXFLAGS} | ${dpkg_LDFLAGS} -Wl,-z,now")
