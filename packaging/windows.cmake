# Install rules and the per-user installer (NSIS) for Windows. Ostrel.exe ships with the WebView2
# SDK's loader DLL beside it; a build without the adapter (QELTO_WITHOUT_WEBVIEW2) is never
# packaged.
get_property(webview2_loader GLOBAL PROPERTY QELTO_WEBVIEW2_LOADER_DLL)
if(NOT webview2_loader)
  message(STATUS "packaging: no WebView2 adapter in this build, so no install rules and no installer")
  return()
endif()
install(TARGETS Ostrel RUNTIME DESTINATION . COMPONENT product)
install(FILES "${webview2_loader}" DESTINATION . COMPONENT product)

find_program(MAKENSIS_EXECUTABLE makensis NO_CMAKE_FIND_ROOT_PATH)
if(NOT MAKENSIS_EXECUTABLE)
  message(STATUS "packaging: no makensis (Debian package nsis), so no Windows installer")
  return()
endif()
set(QELTO_WEBVIEW2_BOOTSTRAPPER "" CACHE FILEPATH
    "WebView2 Evergreen bootstrapper that the installer runs when the runtime is missing (empty: its last page says that the runtime is needed)")
set(QELTO_SIGNING_CERTIFICATE "" CACHE FILEPATH
    "Code-signing certificate (PEM) for the executable and the installer (empty: unsigned)")
set(QELTO_SIGNING_KEY "" CACHE FILEPATH "Private key (PEM) of QELTO_SIGNING_CERTIFICATE")

set(options --product "${APP_PRODUCT_NAME}" --executable-name "${APP_EXECUTABLE_NAME}"
            --version "${APP_VERSION}" --identifier "${APP_IDENTIFIER}"
            --company "${APP_COMPANY_NAME}" --icon "${APP_ICON_DIR}/icon.ico")
set(inputs Ostrel "${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.nsi"
           "${CMAKE_CURRENT_SOURCE_DIR}/windows/build_installer.sh" "${APP_ICON_DIR}/icon.ico")
if(CMAKE_STRIP)
  list(APPEND options --strip "${CMAKE_STRIP}")
endif()
# The loader DLL of the WebView2 SDK ships beside the executable, which loads it at run time.
list(APPEND options --beside "${webview2_loader}")
list(APPEND inputs "${webview2_loader}")
if(QELTO_WEBVIEW2_BOOTSTRAPPER)
  list(APPEND options --bootstrapper "${QELTO_WEBVIEW2_BOOTSTRAPPER}")
  list(APPEND inputs "${QELTO_WEBVIEW2_BOOTSTRAPPER}")
endif()
if(QELTO_SIGNING_CERTIFICATE OR QELTO_SIGNING_KEY)
  list(APPEND options --certificate "${QELTO_SIGNING_CERTIFICATE}" --key "${QELTO_SIGNING_KEY}")
  list(APPEND inputs "${QELTO_SIGNING_CERTIFICATE}" "${QELTO_SIGNING_KEY}")
endif()

set(installer "${CMAKE_BINARY_DIR}/packages/${APP_PRODUCT_NAME}-${APP_VERSION}-setup.exe")
add_custom_command(
  OUTPUT "${installer}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${CMAKE_BINARY_DIR}/packages"
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/build_installer.sh"
          --executable-file "$<TARGET_FILE:Ostrel>" --output "${installer}"
          --work "${CMAKE_CURRENT_BINARY_DIR}/installer" ${options}
  DEPENDS ${inputs}
  COMMENT "Building ${APP_PRODUCT_NAME}-${APP_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(qelto_installer ALL DEPENDS "${installer}")
set_property(GLOBAL PROPERTY QELTO_INSTALLER_FILE "${installer}")
set_property(GLOBAL PROPERTY QELTO_INSTALLER_OPTIONS ${options})
