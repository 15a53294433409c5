# Install rules and the Debian package. Everything installed belongs to the component
# "product", which is all that the package holds.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(data_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(generated "${CMAKE_CURRENT_BINARY_DIR}/generated")

# Brand values go into XML and roff text: escape what those formats treat as markup.
function(qelto_xml_escape name)
  string(REPLACE "&" "&amp;" text "${${name}}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${name}_XML "${text}" PARENT_SCOPE)
endfunction()
function(qelto_roff_escape name)
  string(REPLACE "\\" "\\e" text "${${name}}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${name}_ROFF "${text}" PARENT_SCOPE)
endfunction()
foreach(name APP_PRODUCT_NAME APP_SUMMARY APP_DESCRIPTION APP_COMPANY_NAME APP_START
             APP_IDENTIFIER APP_EXECUTABLE_NAME APP_VERSION)
  qelto_xml_escape(${name})
  qelto_roff_escape(${name})
endforeach()
string(TOUPPER "${APP_EXECUTABLE_NAME_ROFF}" APP_EXECUTABLE_NAME_ROFF_TITLE)

# The executable and the modules it loads from its own folder share a private folder; the
# commands folder holds a relative link to the executable. Under the multiarch folder that
# private folder is no ldconfig folder (nor is its parent), so the package needs no ldconfig
# scripts.
set(private_dir "${CMAKE_INSTALL_LIBDIR}/${APP_PACKAGE_NAME}")
install(TARGETS Ostrel RUNTIME DESTINATION "${private_dir}" COMPONENT product)
# The modules keep the places they have beside the executable in the build tree (the window
# module next to it, web-process extensions in a folder of their own).
set(stripped "${private_dir}/${APP_EXECUTABLE_NAME}")
set(modules "")
foreach(module qelto_window_gtk qelto_web_extension)
  if(NOT TARGET ${module})
    continue()
  endif()
  get_target_property(module_dir ${module} LIBRARY_OUTPUT_DIRECTORY)
  file(RELATIVE_PATH module_dir "${CMAKE_BINARY_DIR}" "${module_dir}")
  set(destination "${private_dir}")
  if(module_dir)
    string(APPEND destination "/${module_dir}")
  endif()
  install(TARGETS ${module} LIBRARY DESTINATION "${destination}" COMPONENT product
          PERMISSIONS ${data_permissions})
  list(APPEND stripped "${destination}/$<TARGET_FILE_NAME:${module}>")
  get_target_property(name ${module} OUTPUT_NAME)
  if(NOT name)
    set(name ${module})
  endif()
  set(file_name "${CMAKE_SHARED_MODULE_PREFIX}${name}${CMAKE_SHARED_MODULE_SUFFIX}")
  file(RELATIVE_PATH relative "/${private_dir}" "/${destination}/${file_name}")
  list(APPEND modules "${relative}")
endforeach()
set_property(GLOBAL PROPERTY QELTO_INSTALLED_MODULES ${modules})
# A stripped install (as the package's is) also drops the compiler's notes, as Debian's own
# packaging does.
list(TRANSFORM stripped REPLACE "^(.+)$" "\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\\1\"")
list(JOIN stripped " " stripped)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            ${stripped} COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT product)
file(RELATIVE_PATH link_target "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_LIBDIR}/${APP_PACKAGE_NAME}/${APP_EXECUTABLE_NAME}")
file(MAKE_DIRECTORY "${generated}/bin")
file(CREATE_LINK "${link_target}" "${generated}/bin/${APP_EXECUTABLE_NAME}" SYMBOLIC)
install(FILES "${generated}/bin/${APP_EXECUTABLE_NAME}" DESTINATION "${CMAKE_INSTALL_BINDIR}"
        COMPONENT product)

# The desktop entry, named after the identifier as desktops expect (it matches the application
# id that GTK announces on the window).
set(desktop_entry "${CMAKE_BINARY_DIR}/${APP_IDENTIFIER}.desktop")
configure_file("${CMAKE_SOURCE_DIR}/config/app.desktop.in" "${desktop_entry}" @ONLY)
install(FILES "${desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
        PERMISSIONS ${data_permissions} COMPONENT product)

# Start at sign-in for every user of the machine: an XDG autostart entry that launches the
# program as the desktop entry does. It is its own install component, which the package holds
# only with APP_AUTOSTART (a file under /etc, so a conffile: an administrator may disable it).
set(autostart_entry "${generated}/autostart/${APP_IDENTIFIER}.desktop")
configure_file("${CMAKE_SOURCE_DIR}/config/autostart.desktop.in" "${autostart_entry}" @ONLY)
set(autostart_destination "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart")
install(FILES "${autostart_entry}" DESTINATION "${autostart_destination}"
        PERMISSIONS ${data_permissions} COMPONENT autostart)
file(WRITE "${generated}/conffiles" "${autostart_destination}/${APP_IDENTIFIER}.desktop\n")

# Icons in the hicolor theme, named after the identifier; files the icon folder lacks are left out.
foreach(pair "32x32.png=32x32" "128x128.png=128x128" "128x128@2x.png=256x256" "icon.svg=scalable")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 size)
  if(EXISTS "${APP_ICON_DIR}/${file}")
    get_filename_component(extension "${file}" LAST_EXT)
    install(FILES "${APP_ICON_DIR}/${file}"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
            RENAME "${APP_IDENTIFIER}${extension}" PERMISSIONS ${data_permissions}
            COMPONENT product)
  endif()
endforeach()

# The Debian release this is built on and for (from /etc/os-release; empty elsewhere).
cmake_host_system_information(RESULT distribution QUERY DISTRIB_ID DISTRIB_VERSION_ID)
set(debian_release "")
if(distribution MATCHES "^debian;([0-9]+)")
  set(debian_release "${CMAKE_MATCH_1}")
endif()

# The developer: AppStream 1.0 (Debian 13) names it in <developer> with an id (the identifier's
# domain part) and deprecates <developer_name>, the only form AppStream 0.16 (Debian 12) knows.
if(debian_release AND debian_release LESS 13)
  set(QELTO_METAINFO_DEVELOPER "<developer_name>${APP_COMPANY_NAME_XML}</developer_name>")
else()
  string(REGEX REPLACE "\\.[^.]*$" "" developer_id "${APP_IDENTIFIER_XML}")
  set(QELTO_METAINFO_DEVELOPER
      "<developer id=\"${developer_id}\">\n    <name>${APP_COMPANY_NAME_XML}</name>\n  </developer>")
endif()
set(metainfo "${generated}/${APP_IDENTIFIER}.metainfo.xml")
configure_file(linux/metainfo.xml.in "${metainfo}" @ONLY)
install(FILES "${metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo"
        PERMISSIONS ${data_permissions} COMPONENT product)

# The Debian package's version: a semantic version's pre-release part sorts before the release
# with "~", where a "-" would read as a Debian revision. A package is built for the Debian release
# it is built on (its dependencies are that release's libraries), and says so with a suffix such
# as "~deb12", which sorts the packages of one version by release and before the plain version.
string(REPLACE "-" "~" QELTO_DEBIAN_VERSION "${APP_VERSION}")
set(release_suffix "")
if(debian_release)
  set(release_suffix "~deb${debian_release}")
endif()
set(QELTO_DEBIAN_RELEASE_SUFFIX "${release_suffix}" CACHE STRING
    "The Debian package version's release suffix (from /etc/os-release: ~deb12, ~deb13)")
string(APPEND QELTO_DEBIAN_VERSION "${QELTO_DEBIAN_RELEASE_SUFFIX}")
set_property(GLOBAL PROPERTY QELTO_DEBIAN_VERSION "${QELTO_DEBIAN_VERSION}")
string(TIMESTAMP QELTO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(linux/copyright.in "${generated}/copyright" @ONLY)
configure_file(linux/changelog.in "${generated}/changelog" @ONLY)
configure_file(linux/program.1.in "${generated}/${APP_EXECUTABLE_NAME}.1" @ONLY)
install(FILES "${generated}/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${APP_PACKAGE_NAME}"
        PERMISSIONS ${data_permissions} COMPONENT product)

# Debian wants the man page and the changelog compressed with gzip -9n (no name, no time stamp).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(compressed "")
foreach(file "${APP_EXECUTABLE_NAME}.1" changelog)
  add_custom_command(
    OUTPUT "${generated}/${file}.gz"
    COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3\"" sh "${GZIP_EXECUTABLE}" "${generated}/${file}"
            "${generated}/${file}.gz"
    DEPENDS "${generated}/${file}"
    VERBATIM)
  list(APPEND compressed "${generated}/${file}.gz")
endforeach()
add_custom_target(qelto_package_data ALL DEPENDS ${compressed})
install(FILES "${generated}/${APP_EXECUTABLE_NAME}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
        PERMISSIONS ${data_permissions} COMPONENT product)
install(FILES "${generated}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${APP_PACKAGE_NAME}"
        PERMISSIONS ${data_permissions} COMPONENT product)

# The Debian package. Its files come from the install rules above, stripped; dpkg-shlibdeps
# computes the dependencies. CMAKE_INSTALL_PREFIX must be /usr for the multiarch folder.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "packaging: the Debian package needs CMAKE_INSTALL_PREFIX=/usr (preset linux-package)")
  return()
endif()

# The package description: the summary is the synopsis, the paragraph below it comes in lines of
# at most 72 characters.
string(REGEX REPLACE "[ \t\n]+" ";" words "${APP_DESCRIPTION}")
set(description "")
set(line "")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line AND length GREATER 72)
    string(APPEND description "${line}\n")
    set(line "${word}")
  elseif(line)
    string(APPEND line " ${word}")
  else()
    set(line "${word}")
  endif()
endforeach()
string(APPEND description "${line}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${APP_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${QELTO_DEBIAN_VERSION}")
set(CPACK_PACKAGE_VENDOR "${APP_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${APP_SUMMARY}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};product;/")
set(autostart_projects "${CPACK_INSTALL_CMAKE_PROJECTS};${CMAKE_BINARY_DIR};${PROJECT_NAME};autostart;/")
if(APP_AUTOSTART)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${autostart_projects}")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${generated}/conffiles")
endif()
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${APP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${APP_START}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Spell checking in the user's languages needs a dictionary for them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_CONTACT "${APP_MAINTAINER}")
include(CPack)

# The package as an APP_AUTOSTART build makes it, from this build's own files, for the tests of a
# default build (CPack reads this file after the build's own configuration).
set(autostart_config "${CMAKE_BINARY_DIR}/CPackConfig-autostart.cmake")
file(WRITE "${autostart_config}" "include(\"${CMAKE_BINARY_DIR}/CPackConfig.cmake\")
set(CPACK_INSTALL_CMAKE_PROJECTS \"${autostart_projects}\")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA \"${generated}/conffiles\")
")
set_property(GLOBAL PROPERTY QELTO_DEB_AUTOSTART_CONFIG "${autostart_config}")
set_property(GLOBAL PROPERTY QELTO_DEB_AUTOSTART "${APP_AUTOSTART}")

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(deb_dir "${CMAKE_BINARY_DIR}/packages")
set_property(GLOBAL PROPERTY QELTO_DEB_FILE
             "${deb_dir}/${APP_PACKAGE_NAME}_${QELTO_DEBIAN_VERSION}_${architecture}.deb")
set(package_inputs Ostrel qelto_package_data)
foreach(module qelto_window_gtk qelto_web_extension)
  if(TARGET ${module})
    list(APPEND package_inputs ${module})
  endif()
endforeach()
add_custom_target(qelto_deb
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${deb_dir}"
  COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
          -B "${deb_dir}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${deb_dir}/_CPack_Packages"
  DEPENDS ${package_inputs}
  COMMENT "Building the Debian package"
  VERBATIM)
