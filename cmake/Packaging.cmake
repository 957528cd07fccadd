# What the package holds beyond the programs: the manual pages, the
# operator's guide, the bash completion and the AppStream metainfo. The Debian package itself is built
# by debian/ (dpkg-buildpackage; scripts/package), whose control file holds
# the package's facts and whose copyright and changelog dh installs.

# Manual pages, completion and metainfo are for Linux.
if(WIN32)
  return()
endif()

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
add_custom_target(ictag_package_files ALL DEPENDS ${compressed})

# The operator's guide with the pictures it shows, beside the copyright
# file: the package's manual pages point to it.
install(FILES docs/operator-guide.md docs/dialog.png docs/dialog-budget.png docs/about.png docs/card-content.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ICTAG_PACKAGE})

install(FILES cli/ictag.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ictag)

# The dialog's AppStream metainfo, named by its component ID; it points at
# the desktop entry (app/ictag-dirora.desktop) and carries the version and
# the date of debian/changelog's top entry (ICTAG_RELEASE_DATE).
if(ICTAG_BUILD_APP)
  set(ICTAG_APPSTREAM_ID jp.example.ictag_dirora)
  set(ICTAG_METAINFO ${PROJECT_BINARY_DIR}/${ICTAG_APPSTREAM_ID}.metainfo.xml)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${ICTAG_PACKAGE}.metainfo.xml.in ${ICTAG_METAINFO} @ONLY)
  install(FILES ${ICTAG_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
