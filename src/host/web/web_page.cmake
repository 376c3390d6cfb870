# The page: the system compiled to WebAssembly with the browser host and the page's modem,
# its pictures and palettes packed beside it. Included from src/ in an emscripten build.
add_library(riverlink_line_page_modem STATIC
  line/page_modem/page_address.cpp
  line/page_modem/web_modem_line.cpp
  line/page_modem/websocket_transport.cpp)
target_link_libraries(riverlink_line_page_modem PUBLIC riverlink_device riverlink_hayes)

add_library(riverlink_host_web STATIC
  host/web/canvas_frames.cpp
  host/web/carry_loupe.cpp
  host/web/finger_aim.cpp
  host/web/finger_carry.cpp
  host/web/key_map.cpp
  host/web/page_input.cpp
  host/web/web_host.cpp)
target_link_libraries(riverlink_host_web PUBLIC riverlink_device riverlink_host_render riverlink_host_window)

set(RIVERLINK_WEB_DIR ${CMAKE_CURRENT_SOURCE_DIR}/host/web)
# The browser's side of the web host and the page's modem, one file for each job.
set(RIVERLINK_WEB_LIBRARIES "")
set(RIVERLINK_JS_LIBRARY_OPTIONS "")
foreach(job IN ITEMS wait canvas loupe page sound socket storage)
  set(library ${RIVERLINK_WEB_DIR}/browser_${job}.js)
  list(APPEND RIVERLINK_WEB_LIBRARIES ${library})
  list(APPEND RIVERLINK_JS_LIBRARY_OPTIONS "SHELL:--js-library ${library}")
endforeach()
# The pictures and palettes, as the native build generated them.
file(GLOB RIVERLINK_WEB_ASSETS ${RIVERLINK_NATIVE_ASSETS}/*.pic ${RIVERLINK_NATIVE_ASSETS}/*.pal)
if(NOT RIVERLINK_WEB_ASSETS)
  message(FATAL_ERROR "no pictures in RIVERLINK_NATIVE_ASSETS=${RIVERLINK_NATIVE_ASSETS}")
endif()
if(NOT EXISTS "${RIVERLINK_SEALED_SCRIPT}")
  message(FATAL_ERROR "no sealed call script at RIVERLINK_SEALED_SCRIPT=${RIVERLINK_SEALED_SCRIPT}")
endif()
set(RIVERLINK_PRELOAD "")
foreach(asset IN LISTS RIVERLINK_WEB_ASSETS)
  get_filename_component(name ${asset} NAME)
  list(APPEND RIVERLINK_PRELOAD "SHELL:--preload-file ${asset}@/assets/${name}")
endforeach()

add_executable(riverlink_page page/web_main.cpp)
set_target_properties(riverlink_page PROPERTIES OUTPUT_NAME riverlink SUFFIX .html
                      RUNTIME_OUTPUT_DIRECTORY ${RIVERLINK_PAGE_OUTPUT})
target_link_libraries(riverlink_page PRIVATE riverlink_flow riverlink_host_web riverlink_line_page_modem)
target_link_options(riverlink_page PRIVATE
  -fexceptions
  -sASYNCIFY
  "SHELL:-s ASYNCIFY_IMPORTS=['rl_wait']"
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sMINIFY_HTML=0
  -sEXPORTED_RUNTIME_METHODS=['FS']
  -lidbfs.js
  "SHELL:--shell-file ${RIVERLINK_WEB_DIR}/shell.html"
  ${RIVERLINK_JS_LIBRARY_OPTIONS}
  "SHELL:--pre-js ${RIVERLINK_WEB_DIR}/page_files.js"
  # The sealed call's bundle (RiverlinkSealed), minified already and left as it is.
  "SHELL:--extern-pre-js ${RIVERLINK_SEALED_SCRIPT}"
  ${RIVERLINK_PRELOAD})
set_property(TARGET riverlink_page APPEND PROPERTY LINK_DEPENDS
  ${RIVERLINK_WEB_DIR}/shell.html ${RIVERLINK_WEB_LIBRARIES}
  ${RIVERLINK_WEB_DIR}/page_files.js ${RIVERLINK_SEALED_SCRIPT} ${RIVERLINK_WEB_ASSETS})

# The page as the server hands it out: index.html, each file beside its gzip copy, made by
# zopfli where it is installed (a few per cent smaller, still plain gzip) and gzip -9 otherwise.
set(RIVERLINK_PAGE_FILES index.html riverlink.js riverlink.wasm riverlink.data)
find_program(RIVERLINK_ZOPFLI zopfli)
if(RIVERLINK_ZOPFLI)
  set(RIVERLINK_COMPRESS ${RIVERLINK_ZOPFLI} --gzip)
else()
  set(RIVERLINK_COMPRESS gzip -9 -k -f -n)
endif()
add_custom_command(TARGET riverlink_page POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E rename riverlink.html index.html
  # Data for a browser, not a program to run.
  COMMAND chmod 644 ${RIVERLINK_PAGE_FILES}
  COMMAND ${RIVERLINK_COMPRESS} ${RIVERLINK_PAGE_FILES}
  WORKING_DIRECTORY ${RIVERLINK_PAGE_OUTPUT}
  COMMENT "Compressing the page's files")
