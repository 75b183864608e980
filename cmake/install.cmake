# Installing (cmake --install build --prefix P) and the Debian package made
# from the same layout (cpack -G DEB in the build directory):
#   P/bin/harumo, P/bin/harumo-host     the program and the host simulator
#   P/share/harumo/                      the sample key, help and selection files
#   P/share/man/man1/                    the manual pages
# The installed program finds its samples at ../share/harumo from its own
# directory and copies them into the user's own directory on first start, so
# these places are fixed here rather than taken from GNUInstallDirs.
set(HARUMO_INSTALL_BINDIR bin)
set(HARUMO_INSTALL_SAMPLEDIR share/harumo)
set(HARUMO_INSTALL_MANDIR share/man/man1)
set(HARUMO_INSTALL_DOCDIR share/doc/harumo)

if(TARGET harumo)
  target_compile_definitions(harumo PRIVATE HARUMO_VERSION="${PROJECT_VERSION}")
  install(TARGETS harumo RUNTIME DESTINATION ${HARUMO_INSTALL_BINDIR})
endif()
if(TARGET harumo-host)
  target_compile_definitions(harumo-host PRIVATE HARUMO_VERSION="${PROJECT_VERSION}")
  install(TARGETS harumo-host RUNTIME DESTINATION ${HARUMO_INSTALL_BINDIR})
endif()
install(FILES
    ${CMAKE_SOURCE_DIR}/data/CHAT3.KEY
    ${CMAKE_SOURCE_DIR}/data/CHAT3.HLP
    ${CMAKE_SOURCE_DIR}/data/CHAT.SEL
  DESTINATION ${HARUMO_INSTALL_SAMPLEDIR})
set(CPACK_PACKAGE_CONTACT "harumo developers <harumo@example.org>" CACHE STRING
  "Maintainer of the Debian package")
set(HARUMO_MAINTAINER ${CPACK_PACKAGE_CONTACT})

# The manual pages carry the version, and are installed compressed, as
# man reads them.
set(HARUMO_MAN_PAGES "")
foreach(page harumo.1 harumo-host.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND HARUMO_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
# The package's copyright and changelog, as Debian keeps them.
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(harumo_install_files ALL DEPENDS ${HARUMO_MAN_PAGES} ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
# Building just the programs (as scripts/run.sh does) makes them too, so that
# an install or a package never stops half-way for want of them.
foreach(program harumo harumo-host)
  if(TARGET ${program})
    add_dependencies(${program} harumo_install_files)
  endif()
endforeach()
install(FILES ${HARUMO_MAN_PAGES} DESTINATION ${HARUMO_INSTALL_MANDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${HARUMO_INSTALL_DOCDIR})

# A stripped install (cmake --install --strip, and the package) also drops
# the compiler's notes, which no program reads.
string(CONFIGURE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program harumo harumo-host)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@HARUMO_INSTALL_BINDIR@/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note "${file}"
          RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "cannot strip ${file}")
        endif()
      endif()
    endforeach()
  endif()
]] strip_code @ONLY)
install(CODE "${strip_code}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harumo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen chat front end for a host over a serial line")
# One line of the package's description each.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The live conference of a host service in a terminal: the conference in up
to seven windows, an input line that keeps working while text arrives,
canned and registered messages, highlighting, daily logs, a scroll-back
with search, and a file view from which a text file is sent line by line.
The line is a serial device, a pty, a telnet or TCP connection, a command,
or a descriptor inherited from a terminal program.
.
harumo-host plays the host on a pty, for a demo and for testing scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
