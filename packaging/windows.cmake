# Install rules and the Windows installers: per user (NSIS) and per machine (MSI, wixl).
# Ostrel.exe ships with the WebView2 SDK's loader DLL beside it; a build without the adapter
# (QELTO_WITHOUT_WEBVIEW2) is never packaged.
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
           "${CMAKE_CURRENT_SOURCE_DIR}/windows/build_installer.sh"
           "${CMAKE_CURRENT_SOURCE_DIR}/windows/stage_payload.sh"
           "${CMAKE_CURRENT_SOURCE_DIR}/windows/installer_options.sh" "${APP_ICON_DIR}/icon.ico")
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

# The time of SOURCE_DATE_EPOCH (packaging/CMakeLists.txt) goes into the stripped executable's
# header, so that the same sources make the same payload.
set(reproducible "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(reproducible "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}")
endif()
set(installer "${CMAKE_BINARY_DIR}/packages/${APP_PRODUCT_NAME}-${APP_VERSION}-setup.exe")
add_custom_command(
  OUTPUT "${installer}"
  COMMAND sh -c "rm -f \"$1\"/*-setup.exe" sh "${CMAKE_BINARY_DIR}/packages"
  COMMAND ${reproducible} "${CMAKE_CURRENT_SOURCE_DIR}/windows/build_installer.sh"
          --executable-file "$<TARGET_FILE:Ostrel>" --output "${installer}"
          --work "${CMAKE_CURRENT_BINARY_DIR}/installer" ${options}
  DEPENDS ${inputs}
  COMMENT "Building ${APP_PRODUCT_NAME}-${APP_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(qelto_installer ALL DEPENDS "${installer}")
set_property(GLOBAL PROPERTY QELTO_INSTALLER_FILE "${installer}")
set_property(GLOBAL PROPERTY QELTO_INSTALLER_OPTIONS ${options})

# The per-machine installer. Its UpgradeCode, which ties every version of one product together,
# is a name-based UUID (version 5, SHA-1) of the identifier in a namespace of this project's own,
# so a rebrand with another identifier is another product and the same identifier always gives
# the same code: never change the namespace.
find_program(WIXL_EXECUTABLE wixl NO_CMAKE_FIND_ROOT_PATH)
find_program(MSIBUILD_EXECUTABLE msibuild NO_CMAKE_FIND_ROOT_PATH)
if(NOT WIXL_EXECUTABLE OR NOT MSIBUILD_EXECUTABLE)
  message(STATUS "packaging: no wixl or msibuild (Debian packages wixl, msitools), so no MSI")
  return()
endif()
set(QELTO_MSI_UPGRADE_NAMESPACE "0238179b-107b-47f3-a57a-f49061cf0989")
string(UUID upgrade_code NAMESPACE "${QELTO_MSI_UPGRADE_NAMESPACE}" NAME "${APP_IDENTIFIER}"
       TYPE SHA1 UPPER)
set(msi "${CMAKE_BINARY_DIR}/packages/${APP_PRODUCT_NAME}-${APP_VERSION}-x64.msi")
add_custom_command(
  OUTPUT "${msi}"
  COMMAND sh -c "rm -f \"$1\"/*-x64.msi" sh "${CMAKE_BINARY_DIR}/packages"
  COMMAND ${reproducible} "${CMAKE_CURRENT_SOURCE_DIR}/windows/build_msi.sh"
          --executable-file "$<TARGET_FILE:Ostrel>" --output "${msi}"
          --work "${CMAKE_CURRENT_BINARY_DIR}/msi" --upgrade-code "${upgrade_code}" ${options}
  DEPENDS ${inputs} "${CMAKE_CURRENT_SOURCE_DIR}/windows/build_msi.sh"
          "${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.wxs"
          "${CMAKE_CURRENT_SOURCE_DIR}/windows/stage_payload.sh"
  COMMENT "Building ${APP_PRODUCT_NAME}-${APP_VERSION}-x64.msi"
  VERBATIM)
add_custom_target(qelto_msi ALL DEPENDS "${msi}")
set_property(GLOBAL PROPERTY QELTO_MSI_FILE "${msi}")
set_property(GLOBAL PROPERTY QELTO_MSI_UPGRADE_CODE "${upgrade_code}")
