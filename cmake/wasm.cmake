# The WebAssembly build (emscripten's toolchain), two programs from the one
# library of the interpreter:
#   pelko.js   for Node: standard input and output as a transcript, the real
#              file system (the transcript tests run it);
#   site/      the web page: the interpreter suspends while it waits (ASYNCIFY),
#              so the page stays live; files live in the browser (IndexedDB).

# PRINTF_LONG_DOUBLE: the C library variant whose printf and strtold handle the
# full long double (the default one goes through double).
set(PELKO_WASM_LINK -sPRINTF_LONG_DOUBLE=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sTOTAL_STACK=8388608)

set_target_properties(pelko PROPERTIES OUTPUT_NAME pelko LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/node/pre.js)
target_link_options(pelko PRIVATE ${PELKO_WASM_LINK} --pre-js ${PROJECT_SOURCE_DIR}/web/node/pre.js -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1)

# Every call that may suspend is one of the page's asynchronous functions
# (their imports are marked as such) or an exception's invoke wrapper.
add_executable(pelko_page src/shell/main.cpp)
target_link_libraries(pelko_page PRIVATE pelko_core)
set(PELKO_SITE ${CMAKE_BINARY_DIR}/site)
set_target_properties(pelko_page PROPERTIES OUTPUT_NAME pelko RUNTIME_OUTPUT_DIRECTORY ${PELKO_SITE})
set_target_properties(pelko_page PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/page/pre.js)
target_link_options(pelko_page PRIVATE ${PELKO_WASM_LINK} --pre-js ${PROJECT_SOURCE_DIR}/web/page/pre.js
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=1048576
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createPelko -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString','allocateUTF8']"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_pelko_page_listing','_pelko_page_exit_code']")

# The page's own files, the terminal component from node_modules (npm ci),
# the help page and the examples beside them.
set(PELKO_XTERM ${PROJECT_SOURCE_DIR}/node_modules/@xterm/xterm)
if(NOT EXISTS ${PELKO_XTERM}/lib/xterm.js)
  message(FATAL_ERROR "${PELKO_XTERM} is missing: run \"npm ci\" in ${PROJECT_SOURCE_DIR} first")
endif()
file(GLOB PELKO_PAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/site/*)
file(GLOB PELKO_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.bas)
set(PELKO_SITE_STAMP ${CMAKE_BINARY_DIR}/site.stamp)
add_custom_command(OUTPUT ${PELKO_SITE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PELKO_SITE}/help ${PELKO_SITE}/examples
  COMMAND ${CMAKE_COMMAND} -E copy ${PELKO_PAGE_FILES} ${PELKO_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${PELKO_XTERM}/lib/xterm.js ${PELKO_XTERM}/css/xterm.css ${PELKO_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/help/pelko-help.html ${PELKO_SITE}/help
  COMMAND ${CMAKE_COMMAND} -E copy ${PELKO_EXAMPLES} ${PELKO_SITE}/examples
  COMMAND ${CMAKE_COMMAND} -DDIR=${PELKO_SITE}/examples -P ${PROJECT_SOURCE_DIR}/cmake/example_index.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${PELKO_SITE_STAMP}
  DEPENDS ${PELKO_PAGE_FILES} ${PELKO_EXAMPLES} ${PROJECT_SOURCE_DIR}/help/pelko-help.html
          ${PROJECT_SOURCE_DIR}/cmake/example_index.cmake
  VERBATIM)
add_custom_target(pelko_site ALL DEPENDS ${PELKO_SITE_STAMP})
add_dependencies(pelko_site pelko_page)
