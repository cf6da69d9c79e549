# Hardening for the distributed package (PELKO_HARDENING): fortified library
# calls, stack protector, read-only relocations and immediate binding, with
# the distribution's own flags where dpkg-buildflags is installed.

option(PELKO_HARDENING "Build with the distribution's hardening flags (for the Debian package)" OFF)
if(NOT PELKO_HARDENING)
  return()
endif()

# Without dpkg-buildflags: the set it gives on Debian 12.
set(PELKO_HARDENING_COMPILE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
set(PELKO_HARDENING_LINK -Wl,-z,relro -Wl,-z,now)
find_program(PELKO_DPKG_BUILDFLAGS dpkg-buildflags)
if(PELKO_DPKG_BUILDFLAGS)
  # Reads one variable of dpkg-buildflags as a list of flags.
  function(pelko_buildflags variable out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${PELKO_DPKG_BUILDFLAGS} --get ${variable}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  pelko_buildflags(CPPFLAGS cppflags)
  pelko_buildflags(CXXFLAGS cxxflags)
  pelko_buildflags(LDFLAGS ldflags)
  # Of the compiler flags only the hardening ones: optimisation and debug
  # information stay as the build type sets them.
  list(FILTER cxxflags INCLUDE REGEX "^-(fstack-|fcf-|W)")
  set(PELKO_HARDENING_COMPILE ${cppflags} ${cxxflags})
  set(PELKO_HARDENING_LINK ${ldflags})
endif()
add_compile_options(${PELKO_HARDENING_COMPILE})
add_link_options(${PELKO_HARDENING_LINK})
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
message(STATUS "Hardening: ${PELKO_HARDENING_COMPILE} ${PELKO_HARDENING_LINK}")
