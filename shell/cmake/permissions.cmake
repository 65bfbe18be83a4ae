# The permission settings (shell/config) turned into compiled-in C++, in the build directory.

set(PERMISSION_GENERATOR "${PROJECT_ROOT}/tools/gen_permissions.py")
set(PERMISSION_MANIFESTS "${CMAKE_CURRENT_SOURCE_DIR}/config/permissions.json")
file(GLOB PERMISSION_CAPABILITIES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/config/capabilities/*.json")
set(PERMISSION_SOURCES "${GENERATED_DIR}/permission_settings.cpp")

add_custom_command(
  OUTPUT ${PERMISSION_SOURCES}
  COMMAND "${Python3_EXECUTABLE}" "${PERMISSION_GENERATOR}"
          --manifests "${PERMISSION_MANIFESTS}" --output ${PERMISSION_SOURCES} ${PERMISSION_CAPABILITIES}
  DEPENDS "${PERMISSION_GENERATOR}" "${PERMISSION_MANIFESTS}" ${PERMISSION_CAPABILITIES}
  COMMENT "Generating permission_settings.cpp"
  VERBATIM)
