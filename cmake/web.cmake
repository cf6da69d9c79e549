# The web workflow (PELKO_WEB): builds the WebAssembly programs in wasm/ with
# emscripten's toolchain, then tests them from this native build: the whole
# transcript suite against the Node program, and the page in a real browser
# (tests/web).

include(ExternalProject)
find_program(PELKO_EMCMAKE emcmake REQUIRED)
find_program(PELKO_NODE node REQUIRED)
# Debian's emscripten finds its own Node modules (acorn) only through NODE_PATH.
if(DEFINED ENV{NODE_PATH})
  set(PELKO_NODE_PATH $ENV{NODE_PATH})
else()
  set(PELKO_NODE_PATH /usr/share/nodejs)
endif()
set(PELKO_WASM_DIR ${CMAKE_BINARY_DIR}/wasm)
ExternalProject_Add(pelko_wasm
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PELKO_WASM_DIR}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${PELKO_NODE_PATH}
                    ${PELKO_EMCMAKE} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${PELKO_WASM_DIR}
                    -DCMAKE_BUILD_TYPE=Release -DPELKO_BUILD_TESTS=OFF -DPELKO_STRICT=${PELKO_STRICT}
  BUILD_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${PELKO_NODE_PATH} ${CMAKE_COMMAND} --build ${PELKO_WASM_DIR} --parallel 8
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_directory ${PELKO_WASM_DIR}/site ${CMAKE_BINARY_DIR}/site
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

# The Node program as the tests start the interpreter: a script named pelko
# (so that "#!" files naming pelko find it) beside pelko.js, whose directory
# is the program's.
# Node 20 runs emscripten's output only without its experimental fetch.
file(GENERATE OUTPUT ${PELKO_WASM_DIR}/pelko
     CONTENT "#!/bin/sh\nexec '${PELKO_NODE}' --no-experimental-fetch --stack-size=4000 '${PELKO_WASM_DIR}/pelko.js' \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(PELKO_TEST_BINARY ${PELKO_WASM_DIR}/pelko)

if(PELKO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  enable_testing()
  add_subdirectory(tests/web)
endif()
