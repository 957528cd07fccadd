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

# The programs' icon, and their version resources from project() and LICENSE.
set(ICTAG_ICON_FILE ${PROJECT_SOURCE_DIR}/app/icons/ictag-dirora.ico)
set(ICTAG_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
string(REGEX REPLACE "^Copyright \\(c\\) [0-9, -]* " "" ICTAG_COPYRIGHT_HOLDER "${ICTAG_COPYRIGHT}")
set(ICTAG_PRODUCT_NAME "ICTag Dirora")
# ictag_windows_version_rc(OUT NAME DESCRIPTION): OUT is the path of NAME.exe's
# version resource (cmake/VersionInfo.rc.in) for its .rc to #include.
function(ictag_windows_version_rc out name description)
  set(ICTAG_RC_FILE_NAME ${name}.exe)
  set(ICTAG_RC_INTERNAL_NAME ${name})
  set(ICTAG_RC_DESCRIPTION "${description}")
  set(rc ${PROJECT_BINARY_DIR}/resources/${name}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
  set(${out} ${rc} PARENT_SCOPE)
endfunction()

# ictag.exe: icon, manifest and version.
enable_language(RC)
set(ICTAG_CLI_MANIFEST ${PROJECT_BINARY_DIR}/resources/ictag.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/cli/win32/ictag.exe.manifest ${ICTAG_CLI_MANIFEST} @ONLY)
ictag_windows_version_rc(ICTAG_CLI_VERSION_RC ictag "ICTag Dirora command line")
configure_file(${PROJECT_SOURCE_DIR}/cli/win32/ictag.rc.in ${PROJECT_BINARY_DIR}/resources/ictag.rc @ONLY)
target_sources(ictag PRIVATE ${PROJECT_BINARY_DIR}/resources/ictag.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/resources/ictag.rc PROPERTIES
  OBJECT_DEPENDS "${ICTAG_ICON_FILE};${ICTAG_CLI_MANIFEST};${ICTAG_CLI_VERSION_RC}")

set(ICTAG_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
set(ICTAG_DIST_ZIP ${ICTAG_DIST_DIR}/${ICTAG_PACKAGE}-${PROJECT_VERSION}-win64.zip)
set(ICTAG_INSTALLER ${ICTAG_DIST_DIR}/${ICTAG_PACKAGE}-${PROJECT_VERSION}-setup.exe)
find_program(ICTAG_ZIP zip)
find_program(ICTAG_MAKENSIS makensis)
if(NOT ICTAG_ZIP OR NOT ICTAG_MAKENSIS)
  message(FATAL_ERROR "the Windows build's dist/ needs zip and makensis (scripts/setup windows)")
endif()

# dist/: the programs without their debugging information, README.txt and
# LICENSE.txt, the zip of them and the installer, built with everything.
# The same sources make the same bytes: the programs are linked and stripped
# without a time stamp (CMakeLists.txt, below); the files in the zip, in a fixed
# order and with no extra attributes, all carry one time, SOURCE_DATE_EPOCH
# when the build is configured with it (scripts/build-windows sets it from the
# last commit), else the date of debian/changelog's top entry; the installer
# keeps no times.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ICTAG_DIST_TIME "@$ENV{SOURCE_DATE_EPOCH}")
else()
  set(ICTAG_DIST_TIME "${ICTAG_RELEASE_TIME}")
endif()
# Signing (scripts/sign): a certificate and its key (PEM or DER), or a
# PKCS#12 file with the file of its password.
set(ICTAG_SIGN_CERT "" CACHE FILEPATH "The certificate that signs the Windows programs and installer (none: unsigned)")
set(ICTAG_SIGN_KEY "" CACHE FILEPATH "The private key of ICTAG_SIGN_CERT")
set(ICTAG_SIGN_PKCS12 "" CACHE FILEPATH "A PKCS#12 file that signs in place of ICTAG_SIGN_CERT and ICTAG_SIGN_KEY")
set(ICTAG_SIGN_PASS_FILE "" CACHE FILEPATH "The file holding the password of ICTAG_SIGN_KEY or ICTAG_SIGN_PKCS12")
function(ictag_windows_dist)
  set(programs ictag ictag-dirora)
  # UTF-8 with a byte order mark (in the template) and CRLF line ends, as
  # Notepad reads it.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/README-windows.txt.in ${ICTAG_DIST_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${ICTAG_DIST_DIR}/LICENSE.txt COPYONLY)
  file(READ ${ICTAG_DIST_DIR}/LICENSE.txt licence)
  string(REGEX REPLACE "\r?\n" "\r\n" licence "${licence}")
  file(WRITE ${ICTAG_DIST_DIR}/LICENSE.txt "${licence}")
  set(files README.txt LICENSE.txt)
  set(copies)
  foreach(p ${programs})
    list(APPEND files ${p}.exe)
    # strip writes the time of its run into the PE header, or
    # SOURCE_DATE_EPOCH's: 0 keeps the linker's none.
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                               ${CMAKE_STRIP} --strip-all -o ${ICTAG_DIST_DIR}/${p}.exe $<TARGET_FILE:${p}>)
  endforeach()

  # Signed when a certificate is given (scripts/sign): the programs before
  # they go into the zip and the installer, the uninstaller when makensis
  # has written it, and the installer last. Unsigned by default.
  set(signing)
  set(nsis_signing)
  if(ICTAG_SIGN_CERT OR ICTAG_SIGN_PKCS12)
    set(sign_command env "ICTAG_SIGN_CERT=${ICTAG_SIGN_CERT}" "ICTAG_SIGN_KEY=${ICTAG_SIGN_KEY}"
                     "ICTAG_SIGN_PKCS12=${ICTAG_SIGN_PKCS12}" "ICTAG_SIGN_PASS_FILE=${ICTAG_SIGN_PASS_FILE}"
                     bash "${PROJECT_SOURCE_DIR}/scripts/sign")
    foreach(p ${programs})
      list(APPEND signing COMMAND ${sign_command} ${ICTAG_DIST_DIR}/${p}.exe)
    endforeach()
    list(JOIN sign_command " " sign_line)
    set(nsis_signing "-DICTAG_SIGN_COMMAND=${sign_line}")
  endif()

  # The zip alone holds portable.ini (the programs then keep their settings
  # and logs beside them); outside dist/, so that dist/'s programs and the
  # installed copy keep theirs in the registry and %LOCALAPPDATA%.
  set(portable ${PROJECT_BINARY_DIR}/portable/portable.ini)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/portable.ini ${portable} COPYONLY)

  # The installer's file lists, from the same list as the zip.
  set(ICTAG_INSTALL_FILES)
  set(ICTAG_UNINSTALL_FILES)
  foreach(f ${files})
    string(APPEND ICTAG_INSTALL_FILES "  File \"${ICTAG_DIST_DIR}/${f}\"\n")
    string(APPEND ICTAG_UNINSTALL_FILES "  !insertmacro RemoveInstalled \"$INSTDIR\\${f}\"\n")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${ICTAG_PACKAGE}.nsi.in ${PROJECT_BINARY_DIR}/installer.nsi @ONLY)

  add_custom_command(
    OUTPUT ${ICTAG_DIST_ZIP} ${ICTAG_INSTALLER}
    ${copies}
    ${signing}
    COMMAND touch -d ${ICTAG_DIST_TIME} ${files} ${portable}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${ICTAG_DIST_ZIP}
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ICTAG_ZIP} -X -D -j -q -9 ${ICTAG_DIST_ZIP} ${files} ${portable}
    COMMAND ${ICTAG_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${nsis_signing} ${PROJECT_BINARY_DIR}/installer.nsi
    WORKING_DIRECTORY ${ICTAG_DIST_DIR}
    DEPENDS ${programs} ${portable} ${ICTAG_DIST_DIR}/README.txt ${ICTAG_DIST_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/installer.nsi
    COMMENT "dist/: ${files}, ${ICTAG_DIST_ZIP} and ${ICTAG_INSTALLER}"
    VERBATIM)
  add_custom_target(dist ALL DEPENDS ${ICTAG_DIST_ZIP} ${ICTAG_INSTALLER})
endfunction()
