# What the package holds beyond the programs (manual pages, bash completion,
# the copyright file and changelog) and the Debian package itself:
#   cpack -G DEB    (in a build tree; scripts/package builds a Release tree first)
# builds ictag-dirora_<version>_<arch>.deb, its dependencies found by
# dpkg-shlibdeps.

# Manual pages and the Debian package are for Linux.
if(WIN32)
  return()
endif()

set(ICTAG_MAINTAINER "ICTag Dirora developers <ictag-dirora@example.jp>")
set(ICTAG_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${ICTAG_PACKAGE})

find_program(ICTAG_GZIP gzip REQUIRED)

# Copies SOURCE to OUTPUT (without its .gz) and compresses it as Debian
# wants: the best compression, no name or time stamp inside.
function(ictag_gzip_file source output)
  string(REGEX REPLACE "\\.gz$" "" plain "${output}")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${plain}"
    COMMAND ${ICTAG_GZIP} -9nf "${plain}"
    DEPENDS "${source}"
    VERBATIM)
endfunction()

set(compressed)
foreach(page IN LISTS ICTAG_MAN_PAGES)
  set(out ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  ictag_gzip_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${out})
  list(APPEND compressed ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog carries the version of project().
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
ictag_gzip_file(${PROJECT_BINARY_DIR}/doc/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
list(APPEND compressed ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_target(ictag_package_files ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz packaging/copyright DESTINATION ${ICTAG_DOC_DIR})
install(FILES cli/ictag.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ictag)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ICTAG_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ICTag Dirora developers")
set(CPACK_PACKAGE_CONTACT "${ICTAG_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write IC tags through a reader/writer on a serial port")
set(CPACK_PACKAGE_DESCRIPTION
"ICTag Dirora turns a form (a URL, a short popup text and, optionally, a
mail) into the 256-byte image of an IC tag (a contactless card) and writes
it through a reader/writer on a serial port. Texts go to the tag in code
page 932 and every limit counts bytes.

The package holds the dialog ictag-dirora, the command line ictag and a
simulated reader for trying both without hardware.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ICTAG_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
