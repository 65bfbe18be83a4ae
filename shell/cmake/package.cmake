# What the Debian package adds to the install rules (menu metadata, licences, changelog, manual)
# and its control file; tools/release.sh stages the installed tree and packs it into
# brambleton_<version>_amd64.deb. The identity comes from config/app.json, the release date from
# the changelog's newest entry.
set(LINUX_PACKAGING_DIR "${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux")
set(APP_JSON_FILE "${CMAKE_CURRENT_SOURCE_DIR}/config/app.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${APP_JSON_FILE}" "${LINUX_PACKAGING_DIR}/changelog")

file(READ "${APP_JSON_FILE}" app_json)
string(JSON APP_NAME GET "${app_json}" productName)
string(JSON APP_VERSION GET "${app_json}" version)
string(JSON APP_IDENTIFIER GET "${app_json}" identifier)

find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
function(changelog_field field out)
  execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${LINUX_PACKAGING_DIR}/changelog" -S "${field}"
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
changelog_field(Version changelog_version)
if(NOT changelog_version STREQUAL APP_VERSION)
  message(FATAL_ERROR "packaging/linux/changelog: newest entry is ${changelog_version}, app.json says ${APP_VERSION}")
endif()
changelog_field(Timestamp changelog_timestamp)
execute_process(COMMAND date -u -d "@${changelog_timestamp}" +%F
                OUTPUT_VARIABLE RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(BRAMBLETON_SCREENSHOT_URL "https://brambleton.invalid/screenshots/editor.png"
    CACHE STRING "Public address of the screenshot that software centres show")
set(BRAMBLETON_MAINTAINER "brambleton maintainers <maintainers@brambleton.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(SCREENSHOT_URL "${BRAMBLETON_SCREENSHOT_URL}")
set(PACKAGING_OUT "${CMAKE_CURRENT_BINARY_DIR}/packaging")
configure_file("${LINUX_PACKAGING_DIR}/metainfo.xml.in" "${PACKAGING_OUT}/${APP_IDENTIFIER}.metainfo.xml" @ONLY)
configure_file("${LINUX_PACKAGING_DIR}/brambleton.1.in" "${PACKAGING_OUT}/brambleton.1" @ONLY)

# Debian wants the changelog and manual page compressed with gzip -9n (no name, no time stamp).
find_program(GZIP gzip REQUIRED)
set(PACKAGING_COMPRESSED "")
function(gzip_for_debian source target)
  add_custom_command(OUTPUT "${PACKAGING_OUT}/${target}"
    COMMAND "${GZIP}" -9nc "${source}" > "${PACKAGING_OUT}/${target}"
    DEPENDS "${source}" COMMENT "Compressing ${target}")
  set(PACKAGING_COMPRESSED ${PACKAGING_COMPRESSED} "${PACKAGING_OUT}/${target}" PARENT_SCOPE)
endfunction()
gzip_for_debian("${LINUX_PACKAGING_DIR}/changelog" changelog.gz)
gzip_for_debian("${PACKAGING_OUT}/brambleton.1" brambleton.1.gz)
add_custom_target(packaging_files ALL DEPENDS ${PACKAGING_COMPRESSED})

install(FILES "${PACKAGING_OUT}/${APP_IDENTIFIER}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${PACKAGING_OUT}/brambleton.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${LINUX_PACKAGING_DIR}/copyright" "${PACKAGING_OUT}/changelog.gz" "${FRONTEND_DIR}/fonts/OFL.txt"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The licences of the libraries, as Debian ships them with the copies we build against.
install(FILES /usr/share/doc/nlohmann-json3-dev/copyright DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME nlohmann-json.copyright)
install(FILES /usr/share/doc/libbrotli-dev/copyright DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME brotli.copyright)

# The package's control data as Debian's own tools take it (a source and a binary stanza):
# dpkg-shlibdeps fills in the libraries the program loads, dpkg-gencontrol the version from the
# changelog and the installed size.
configure_file("${LINUX_PACKAGING_DIR}/control.in" "${PACKAGING_OUT}/control" @ONLY)
