# Install and package rules: where the program, its manual page, the help
# page and the examples go under the prefix, the Debian package and the
# tar.gz that the target "package" builds, and the test of the help page.

include(GNUInstallDirs)

install(TARGETS pelko RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page is written with the release's date and version (from the
# changelog's latest entry and the project); it and the changelog are
# installed compressed, as Debian ships them. The copyright file and
# lintian's notes on the package go beside them. Without gzip the manual page
# goes in as it is.
find_program(PELKO_GZIP gzip)
set(PELKO_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)
set(PELKO_MANPAGE ${PROJECT_BINARY_DIR}/doc/pelko.1)
add_custom_command(OUTPUT ${PELKO_MANPAGE}
                   COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/doc/pelko.1
                           -DCHANGELOG=${PELKO_DEBIAN_DIR}/changelog -DVERSION=${PROJECT_VERSION}
                           -DOUTPUT=${PELKO_MANPAGE} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/doc/pelko.1 ${PELKO_DEBIAN_DIR}/changelog
                           ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
                   COMMENT "Writing the manual page of the release" VERBATIM)
if(PELKO_GZIP)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
  set(compressed)
  foreach(pair "${PELKO_MANPAGE}|pelko.1.gz" "${PELKO_DEBIAN_DIR}/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 input)
    list(GET pair 1 output)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/${output}
                       COMMAND ${CMAKE_COMMAND} -DGZIP=${PELKO_GZIP} -DINPUT=${input}
                               -DOUTPUT=${PROJECT_BINARY_DIR}/package/${output}
                               -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
                       DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
                       COMMENT "Compressing ${input}" VERBATIM)
    list(APPEND compressed ${PROJECT_BINARY_DIR}/package/${output})
  endforeach()
  add_custom_target(pelko_compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${PROJECT_BINARY_DIR}/package/pelko.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  add_custom_target(pelko_manpage ALL DEPENDS ${PELKO_MANPAGE})
  install(FILES ${PELKO_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PELKO_DEBIAN_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PELKO_DEBIAN_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PELKO_DEBIAN_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME pelko)
# HELP looks for the page in share/pelko beside the program's bin directory.
install(FILES ${PROJECT_SOURCE_DIR}/help/pelko-help.html DESTINATION ${CMAKE_INSTALL_DATADIR}/pelko)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)

# `cmake --build BUILD --target package` builds the Debian package and a
# tar.gz of the same files (under usr/ in a folder pelko-VERSION-Linux). The
# Debian package installs under /usr, whatever prefix a plain install uses.
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME pelko)
set(CPACK_PACKAGE_VENDOR "The Pelko developers")
set(CPACK_PACKAGE_CONTACT "The Pelko developers <pelko@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interpreter for a line-numbered BASIC dialect")
# One string with no ";": separate quoted pieces would form a CMake list,
# and its ";" would start every continuation line of the Description.
set(CPACK_PACKAGE_DESCRIPTION "\
Pelko is an interactive interpreter for a small line-numbered BASIC dialect,\n\
run in the terminal. Programs are typed at the prompt or loaded from text\n\
(.bas) or binary (.pkbb) files, and other programs can send it lines\n\
through a local command channel.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "chromium | www-browser, xdg-utils, python3")
# The library dependencies come from dpkg-shlibdeps where it is installed
# (dpkg-dev); without it, the three libraries every C++ program needs.
find_program(PELKO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PELKO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)

if(PELKO_BUILD_TESTS)
  # Loads the help page in a headless browser with each language's address;
  # skipped (exit code 77) where no chromium is installed.
  add_test(NAME help_page_languages
           COMMAND ${PROJECT_SOURCE_DIR}/tests/help/check-languages.sh
                   ${PROJECT_BINARY_DIR}/help/pelko-help.html ${PROJECT_BINARY_DIR}/help-test)
  set_tests_properties(help_page_languages PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
endif()
