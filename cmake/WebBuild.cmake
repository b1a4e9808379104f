# The web application is built by Vite into dist/ at the repository root; the
# step reruns whenever a file under web/ (outside node_modules) changes.
set(QUORVELLE_DIST_DIR "${CMAKE_SOURCE_DIR}/dist")
file(GLOB_RECURSE QUORVELLE_WEB_SOURCES CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/web/src/*"
  "${CMAKE_SOURCE_DIR}/web/public/*")
list(APPEND QUORVELLE_WEB_SOURCES
  "${CMAKE_SOURCE_DIR}/web/index.html"
  "${CMAKE_SOURCE_DIR}/web/package-lock.json"
  "${CMAKE_SOURCE_DIR}/web/vite.config.ts"
  "${CMAKE_SOURCE_DIR}/web/tsconfig.app.json")

set(QUORVELLE_WEB_STAMP "${CMAKE_BINARY_DIR}/web-build.stamp")
add_custom_command(
  OUTPUT "${QUORVELLE_WEB_STAMP}"
  COMMAND "${CMAKE_SOURCE_DIR}/scripts/web-build" "${QUORVELLE_DEFAULT_SERVER_CLEAN}" "${QUORVELLE_WEB_STAMP}"
  DEPENDS ${QUORVELLE_WEB_SOURCES}
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/web"
  COMMENT "Building the web application"
  VERBATIM)
add_custom_target(web_build DEPENDS "${QUORVELLE_WEB_STAMP}")
