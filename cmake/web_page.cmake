# The browser page, built by emscripten in a sub-build of the same project from the font and
# the pictures this build generated, and copied with its compressed siblings into
# share/riverlink/web, where the listener serves it and the package installs it.
find_program(RIVERLINK_EMCMAKE emcmake REQUIRED)
include(ExternalProject)
set(RIVERLINK_WEB_BUILD ${CMAKE_BINARY_DIR}/web-page)
set(RIVERLINK_WEB_OUT ${RIVERLINK_ASSET_DIR}/web)
# emscripten's cache must be writable, and the system's (Debian's prebuilt libraries) may be
# shared or read-only: the build gets a tree of links to it with a lock of its own.
set(RIVERLINK_EM_CACHE ${RIVERLINK_WEB_BUILD}/emscripten-cache)
set(RIVERLINK_SYSTEM_EM_CACHE /usr/share/emscripten/cache CACHE PATH "emscripten's prebuilt cache")
if(NOT EXISTS ${RIVERLINK_EM_CACHE}/sysroot_install.stamp)
  file(MAKE_DIRECTORY ${RIVERLINK_EM_CACHE})
  execute_process(COMMAND cp -rs ${RIVERLINK_SYSTEM_EM_CACHE}/. ${RIVERLINK_EM_CACHE}/
                  RESULT_VARIABLE linked)
  file(REMOVE ${RIVERLINK_EM_CACHE}/cache.lock)
  if(NOT linked EQUAL 0)
    message(FATAL_ERROR "cannot link emscripten's cache ${RIVERLINK_SYSTEM_EM_CACHE}")
  endif()
endif()
# The page's side of a sealed call: its script over audited npm libraries, pinned by the lock
# file, bundled by esbuild into one minified script that goes in front of the page's own. npm ci
# runs again only when the lock file changes, so a build with its packages in place needs no
# network.
find_program(RIVERLINK_NPM npm REQUIRED)
set(RIVERLINK_SEALED_SOURCE ${PROJECT_SOURCE_DIR}/src/host/web/sealed)
set(RIVERLINK_SEALED_BUILD ${CMAKE_BINARY_DIR}/sealed-page)
set(RIVERLINK_SEALED_SCRIPT ${RIVERLINK_SEALED_BUILD}/sealed_call.min.js)
set(RIVERLINK_SEALED_PACKAGES ${RIVERLINK_SEALED_BUILD}/node_modules/.package-lock.json)
add_custom_command(
  OUTPUT ${RIVERLINK_SEALED_PACKAGES}
  COMMAND ${CMAKE_COMMAND} -E copy ${RIVERLINK_SEALED_SOURCE}/package.json
          ${RIVERLINK_SEALED_SOURCE}/package-lock.json ${RIVERLINK_SEALED_BUILD}/
  COMMAND ${RIVERLINK_NPM} ci --prefix ${RIVERLINK_SEALED_BUILD} --prefer-offline --no-audit
          --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${RIVERLINK_SEALED_PACKAGES}
  DEPENDS ${RIVERLINK_SEALED_SOURCE}/package.json ${RIVERLINK_SEALED_SOURCE}/package-lock.json
  COMMENT "The sealed call's npm packages")
# The libraries resolve from the build's node_modules (NODE_PATH), none of them in the sources.
add_custom_command(
  OUTPUT ${RIVERLINK_SEALED_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${RIVERLINK_SEALED_BUILD}/node_modules
          ${RIVERLINK_SEALED_BUILD}/node_modules/.bin/esbuild
          ${RIVERLINK_SEALED_SOURCE}/sealed_call.js --bundle --minify --format=iife
          --global-name=RiverlinkSealed --target=es2020 --log-level=warning
          --outfile=${RIVERLINK_SEALED_SCRIPT}
  DEPENDS ${RIVERLINK_SEALED_SOURCE}/sealed_call.js ${RIVERLINK_SEALED_PACKAGES}
  COMMENT "Bundling the sealed call's script")
add_custom_target(sealed_page_script DEPENDS ${RIVERLINK_SEALED_SCRIPT})

ExternalProject_Add(web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${RIVERLINK_WEB_BUILD}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                    EM_CACHE=${RIVERLINK_EM_CACHE}
                    ${RIVERLINK_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G Ninja
                    -DCMAKE_BUILD_TYPE=Release -DRIVERLINK_TESTS=${RIVERLINK_TESTS}
                    -DRIVERLINK_FONT_CPP=${RIVERLINK_FONT_CPP}
                    -DRIVERLINK_NATIVE_ASSETS=${RIVERLINK_ASSET_DIR}
                    -DRIVERLINK_PAGE_OUTPUT=${RIVERLINK_WEB_OUT}
                    -DRIVERLINK_SEALED_SCRIPT=${RIVERLINK_SEALED_SCRIPT}
  BUILD_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                EM_CACHE=${RIVERLINK_EM_CACHE}
                ${CMAKE_COMMAND} --build <BINARY_DIR>
  INSTALL_COMMAND ""
  BUILD_ALWAYS TRUE
  USES_TERMINAL_BUILD TRUE)
add_dependencies(web_page font_data piece_pictures intro_pictures sealed_page_script)
set_target_properties(web_page PROPERTIES EXCLUDE_FROM_ALL FALSE)

# The page's icons are the desktop's, and its manifest lets a phone keep it as an app.
set(RIVERLINK_WEB_ICONS ${RIVERLINK_WEB_OUT}/favicon.png ${RIVERLINK_WEB_OUT}/icon-192.png
    ${RIVERLINK_WEB_OUT}/icon-512.png ${RIVERLINK_WEB_OUT}/manifest.webmanifest)
set(RIVERLINK_ICON_FILE apps/${RIVERLINK_APP_ID}.png)
add_custom_command(
  OUTPUT ${RIVERLINK_WEB_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RIVERLINK_WEB_OUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${RIVERLINK_ICON_DIR}/48x48/${RIVERLINK_ICON_FILE}
          ${RIVERLINK_WEB_OUT}/favicon.png
  COMMAND ${CMAKE_COMMAND} -E copy ${RIVERLINK_ICON_DIR}/192x192/${RIVERLINK_ICON_FILE}
          ${RIVERLINK_WEB_OUT}/icon-192.png
  COMMAND ${CMAKE_COMMAND} -E copy ${RIVERLINK_ICON_DIR}/512x512/${RIVERLINK_ICON_FILE}
          ${RIVERLINK_WEB_OUT}/icon-512.png
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/host/web/manifest.webmanifest
          ${RIVERLINK_WEB_OUT}/manifest.webmanifest
  DEPENDS desktop_icon ${PROJECT_SOURCE_DIR}/src/host/web/manifest.webmanifest
  COMMENT "The page's icons and manifest")
add_custom_target(web_icons ALL DEPENDS ${RIVERLINK_WEB_ICONS})

# The device and flow tests as the sub-build compiled them for wasm32, run under node.
if(RIVERLINK_TESTS)
  add_test(NAME wasm_device_and_flow
           COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${RIVERLINK_WEB_BUILD} --output-on-failure)
  set_tests_properties(wasm_device_and_flow PROPERTIES TIMEOUT 300)
  # The page's sealed call, the bundle it ships, against the independent sealed peer as the
  # waiting side (under the python3 that has its modules, RIVERLINK_SEAL_PYTHON of tests/).
  find_program(RIVERLINK_NODE node REQUIRED)
  add_test(NAME web_sealed_call
           COMMAND ${RIVERLINK_NODE} ${PROJECT_SOURCE_DIR}/tests/web/sealed_call_test.mjs
                   ${RIVERLINK_SEALED_SCRIPT}
                   ${PROJECT_SOURCE_DIR}/tests/line/virtual_modem/seal/sealed_peer.py
                   ${RIVERLINK_SEAL_PYTHON})
  set_tests_properties(web_sealed_call PROPERTIES TIMEOUT 60)
endif()
