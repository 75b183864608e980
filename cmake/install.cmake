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

if(TARGET harumo)
  target_compile_definitions(harumo PRIVATE HARUMO_VERSION="${PROJECT_VERSION}")
  install(TARGETS harumo RUNTIME DESTINATION ${HARUMO_INSTALL_BINDIR})
endif()
if(TARGET harumo-host)
  install(TARGETS harumo-host RUNTIME DESTINATION ${HARUMO_INSTALL_BINDIR})
endif()
install(FILES
    ${CMAKE_SOURCE_DIR}/data/CHAT3.KEY
    ${CMAKE_SOURCE_DIR}/data/CHAT3.HLP
    ${CMAKE_SOURCE_DIR}/data/CHAT.SEL
  DESTINATION ${HARUMO_INSTALL_SAMPLEDIR})
# The manual pages carry the version.
foreach(page harumo.1 harumo-host.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${HARUMO_INSTALL_MANDIR})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harumo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "full-screen front end for the live conference of a host service over a serial line")
set(CPACK_PACKAGE_DESCRIPTION
  "The conference in up to seven windows, an input line that keeps working while text arrives, \
canned and registered messages, highlighting, daily logs, a scroll-back with search, and a file \
view from which a text file is sent line by line. The line is a serial device, a pty or a \
descriptor inherited from a terminal program. harumo-host plays the host on a pty, for a demo \
and for testing scripts.")
set(CPACK_PACKAGE_CONTACT "harumo developers <harumo@example.org>" CACHE STRING
  "Maintainer of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
