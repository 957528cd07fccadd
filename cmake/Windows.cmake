# The Windows build (cross-built with cmake/mingw-w64-x86_64.cmake): what it
# adds to the core and ictag.exe, and the dist/ folder with the zip.
#
# Windows programs:
#   cli/      ictag.exe (the same sources as on Linux, cli/win32/ beside them)
#   app/win32 ictag-dirora.exe, the native dialog (CMakeLists.txt adds app/)
# The core's tests run under Wine (CMAKE_CROSSCOMPILING_EMULATOR); see
# tests/windows/ and scripts/wine-env.

# Windows headers without the rarely used parts and without min/max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

# Test programs run under the build directory's private Wine (scripts/wine-run
# sets it up on first use, with COM1 to COM31 redirected to paths of its own).
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env ICTAG_WINE_DIR=${PROJECT_BINARY_DIR} bash ${PROJECT_SOURCE_DIR}/scripts/wine-run)

set(ICTAG_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
set(ICTAG_DIST_ZIP ${ICTAG_DIST_DIR}/${ICTAG_PACKAGE}-${PROJECT_VERSION}-win64.zip)

# dist/: the programs, README.txt and the zip of them, built with everything.
function(ictag_windows_dist)
  set(programs ictag ictag-dirora)
  # UTF-8 with a byte order mark (in the template) and CRLF line ends, as
  # Notepad reads it.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/README-windows.txt.in ${ICTAG_DIST_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  set(files README.txt)
  set(copies)
  foreach(p ${programs})
    list(APPEND files ${p}.exe)
    # Without the debugging information, which is most of the file.
    list(APPEND copies COMMAND ${CMAKE_STRIP} --strip-all -o ${ICTAG_DIST_DIR}/${p}.exe $<TARGET_FILE:${p}>)
  endforeach()
  add_custom_command(
    OUTPUT ${ICTAG_DIST_ZIP}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${ICTAG_DIST_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${ICTAG_DIST_ZIP} --format=zip ${files}
    WORKING_DIRECTORY ${ICTAG_DIST_DIR}
    DEPENDS ${programs} ${ICTAG_DIST_DIR}/README.txt
    COMMENT "dist/: ${files} and ${ICTAG_DIST_ZIP}"
    VERBATIM)
  add_custom_target(dist ALL DEPENDS ${ICTAG_DIST_ZIP})
endfunction()
