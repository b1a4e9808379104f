# The web application is built by Vite into dist/ at the repository root; the
# step reruns whenever a file under web/ (outside node_modules) changes.
# Another folder can be named so that two build trees never write one dist/.
set(QUORVELLE_DIST_DIR "${CMAKE_SOURCE_DIR}/dist" CACHE PATH "Where the web application is built")
file(GLOB_RECURSE QUORVELLE_WEB_SOURCES CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/web/src/*"
  "${CMAKE_SOURCE_DIR}/web/public/*"
  "${CMAKE_SOURCE_DIR}/web/buildtools/*")
list(APPEND QUORVELLE_WEB_SOURCES
  "${CMAKE_SOURCE_DIR}/web/index.html"
  "${CMAKE_SOURCE_DIR}/web/package-lock.json"
  "${CMAKE_SOURCE_DIR}/web/vite.config.ts"
  "${CMAKE_SOURCE_DIR}/web/tsconfig.app.json")

set(QUORVELLE_WEB_STAMP "${CMAKE_BINARY_DIR}/web-build.stamp")
add_custom_command(
  OUTPUT "${QUORVELLE_WEB_STAMP}"
  COMMAND "${CMAKE_SOURCE_DIR}/scripts/web-build" "${QUORVELLE_DEFAULT_SERVER_CLEAN}" "${QUORVELLE_WEB_STAMP}"
          production "${QUORVELLE_DIST_DIR}"
  DEPENDS ${QUORVELLE_WEB_SOURCES}
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/web"
  COMMENT "Building the web application"
  VERBATIM)
add_custom_target(web_build DEPENDS "${QUORVELLE_WEB_STAMP}")

# The same application built for the shell's integration tests: it can be
# driven from a loopback control socket. Only the test executable embeds it.
set(QUORVELLE_PROBE_PORT 27391 CACHE STRING "Loopback port the probe page's control socket connects to (below the range handed out to outgoing connections)")
set(QUORVELLE_PROBE_DIST_DIR "${CMAKE_BINARY_DIR}/dist-probe")
set(QUORVELLE_PROBE_WEB_STAMP "${CMAKE_BINARY_DIR}/web-build-probe.stamp")
add_custom_command(
  OUTPUT "${QUORVELLE_PROBE_WEB_STAMP}"
  COMMAND "${CMAKE_COMMAND}" -E env "QUORVELLE_PROBE_PORT=${QUORVELLE_PROBE_PORT}"
          "${CMAKE_SOURCE_DIR}/scripts/web-build" "${QUORVELLE_DEFAULT_SERVER_CLEAN}" "${QUORVELLE_PROBE_WEB_STAMP}"
          probe "${QUORVELLE_PROBE_DIST_DIR}"
  DEPENDS ${QUORVELLE_WEB_SOURCES} "${QUORVELLE_WEB_STAMP}"
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/web"
  COMMENT "Building the web application for integration tests"
  VERBATIM)
add_custom_target(web_build_probe DEPENDS "${QUORVELLE_PROBE_WEB_STAMP}")
