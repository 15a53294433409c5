# The WebView2 SDK for a native Windows build: with QELTO_WEBVIEW2_FETCH on, CMake fetches the
# NuGet package Microsoft.Web.WebView2 at the pinned version at configure time, checks its
# SHA-256, unpacks it into the build folder and points QELTO_WEBVIEW2_SDK_DIR at it. Off by
# default; the cross build and CI never fetch it (they build without the SDK).
option(QELTO_WEBVIEW2_FETCH "Fetch the pinned WebView2 SDK package at configure time" OFF)
set(QELTO_WEBVIEW2_VERSION "1.0.4258.31")
set(QELTO_WEBVIEW2_SHA256 "56f7f4b8bf9aee4b8efefbbdd4f67d5f74ebd1b100ed0806da71bf76af481aa9")

if(QELTO_WEBVIEW2_FETCH AND NOT QELTO_WEBVIEW2_SDK_DIR)
  set(package_dir "${CMAKE_BINARY_DIR}/_deps/microsoft.web.webview2.${QELTO_WEBVIEW2_VERSION}")
  if(NOT EXISTS "${package_dir}/build/native/include/WebView2.h")
    set(archive "${CMAKE_BINARY_DIR}/_deps/microsoft.web.webview2.${QELTO_WEBVIEW2_VERSION}.nupkg")
    file(DOWNLOAD
         "https://api.nuget.org/v3-flatcontainer/microsoft.web.webview2/${QELTO_WEBVIEW2_VERSION}/microsoft.web.webview2.${QELTO_WEBVIEW2_VERSION}.nupkg"
         "${archive}" EXPECTED_HASH SHA256=${QELTO_WEBVIEW2_SHA256} TLS_VERIFY ON STATUS status)
    list(GET status 0 code)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "Fetching Microsoft.Web.WebView2 ${QELTO_WEBVIEW2_VERSION}: ${status}")
    endif()
    file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${package_dir}")
  endif()
  set(QELTO_WEBVIEW2_SDK_DIR "${package_dir}" CACHE PATH "Folder of the WebView2 SDK" FORCE)
endif()
