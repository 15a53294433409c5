# The WebView2 SDK: the NuGet package Microsoft.Web.WebView2 at the version that
# scripts/deps/webview2-sdk/pin names, as scripts/deps/restore-webview2-sdk restores it into
# out/cache/nuget (or where QELTO_WEBVIEW2_SDK_DIR points: the package's folder as NuGet or
# nuget.exe unpacks it, with its .nupkg). The package is checked against the pinned hashes; a
# missing or different package stops the configure step. Only -DQELTO_WITHOUT_WEBVIEW2=ON builds
# without it (the Win32 layer's web view then reports the runtime missing); such a build makes no
# installer.
# Sets QELTO_WEBVIEW2_INCLUDE_DIR and QELTO_WEBVIEW2_LOADER_DLL (both empty without the SDK), and
# the global properties of the same names.
option(QELTO_WITHOUT_WEBVIEW2 "Build the Win32 layer without the WebView2 adapter (never packaged)"
       OFF)
set(QELTO_WEBVIEW2_SDK_DIR "" CACHE PATH
    "Folder of the Microsoft.Web.WebView2 package (empty: out/cache/nuget, as restored)")

set(pin_file "${CMAKE_SOURCE_DIR}/scripts/deps/webview2-sdk/pin")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${pin_file}")
file(STRINGS "${pin_file}" pin_lines REGEX "^WEBVIEW2_[A-Z0-9_]+=")
foreach(line IN LISTS pin_lines)
  string(REGEX MATCH "^([A-Z0-9_]+)=(.*)$" _ "${line}")
  set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

set(QELTO_WEBVIEW2_INCLUDE_DIR "")
set(QELTO_WEBVIEW2_LOADER_DLL "")
set_property(GLOBAL PROPERTY QELTO_WEBVIEW2_LOADER_DLL "")
set_property(GLOBAL PROPERTY QELTO_WEBVIEW2_INCLUDE_DIR "")
if(QELTO_WITHOUT_WEBVIEW2)
  message(STATUS "WebView2 SDK: not used (QELTO_WITHOUT_WEBVIEW2); no installer is made")
  return()
endif()

set(package_dir "${QELTO_WEBVIEW2_SDK_DIR}")
if(NOT package_dir)
  set(package_dir "${CMAKE_SOURCE_DIR}/out/cache/nuget/microsoft.web.webview2/${WEBVIEW2_VERSION}")
endif()
set(how_to_get
    "Run scripts/install-deps (it restores Microsoft.Web.WebView2 ${WEBVIEW2_VERSION} with "
    "'dotnet restore' into out/cache/nuget, which needs the .NET SDK), or set "
    "QELTO_WEBVIEW2_SDK_DIR to that package's folder. -DQELTO_WITHOUT_WEBVIEW2=ON builds the Win32 "
    "layer without a web view, for its own tests only.")
file(GLOB nupkg LIST_DIRECTORIES false "${package_dir}/*.nupkg")
foreach(needed build/native/include/WebView2.h build/native/x64/WebView2Loader.dll)
  if(NOT EXISTS "${package_dir}/${needed}" OR NOT nupkg)
    message(FATAL_ERROR "The WebView2 SDK is missing: no package with ${needed} and its .nupkg in "
                        "${package_dir}. " ${how_to_get})
  endif()
endforeach()
list(GET nupkg 0 nupkg)
file(SHA256 "${nupkg}" nupkg_sha256)
if(NOT nupkg_sha256 STREQUAL WEBVIEW2_NUPKG_SHA256)
  message(FATAL_ERROR "${nupkg} has SHA-256 ${nupkg_sha256}, but ${pin_file} pins "
                      "${WEBVIEW2_NUPKG_SHA256}: not the pinned Microsoft.Web.WebView2 "
                      "${WEBVIEW2_VERSION}")
endif()
if(EXISTS "${package_dir}/.nupkg.metadata")  # NuGet's record (nuget.exe install writes none)
  file(READ "${package_dir}/.nupkg.metadata" metadata)
  string(REGEX MATCH "\"contentHash\": *\"([^\"]*)\"" _ "${metadata}")
  if(NOT CMAKE_MATCH_1 STREQUAL WEBVIEW2_CONTENT_HASH)
    message(FATAL_ERROR "NuGet recorded the content hash '${CMAKE_MATCH_1}' for ${package_dir}, "
                        "but ${pin_file} pins ${WEBVIEW2_CONTENT_HASH}")
  endif()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${nupkg}")
set(QELTO_WEBVIEW2_INCLUDE_DIR "${package_dir}/build/native/include")
if(MINGW AND CMAKE_HOST_UNIX)
  # WebView2.h includes "EventToken.h"; mingw-w64 names that header eventtoken.h, which a
  # case-sensitive file system does not find under the other name.
  set(compat_dir "${CMAKE_BINARY_DIR}/webview2_compat")
  file(CONFIGURE OUTPUT "${compat_dir}/EventToken.h" CONTENT "#include <eventtoken.h>\n")
  list(APPEND QELTO_WEBVIEW2_INCLUDE_DIR "${compat_dir}")
endif()
set(QELTO_WEBVIEW2_LOADER_DLL "${package_dir}/build/native/x64/WebView2Loader.dll")
set_property(GLOBAL PROPERTY QELTO_WEBVIEW2_LOADER_DLL "${QELTO_WEBVIEW2_LOADER_DLL}")
set_property(GLOBAL PROPERTY QELTO_WEBVIEW2_INCLUDE_DIR "${QELTO_WEBVIEW2_INCLUDE_DIR}")
message(STATUS "WebView2 SDK: Microsoft.Web.WebView2 ${WEBVIEW2_VERSION} from ${package_dir}")
