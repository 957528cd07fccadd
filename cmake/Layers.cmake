# What each target may include. A library's headers are seen by the library
# itself and by whoever links it (transitively through PUBLIC links), and by
# nobody else: an #include "tag/TagForm.h" in a target that does not link
# ictag_tag finds no such file and the build fails.
#
# Every target has a folder of its own under build/include/<target>/ that
# holds one symbolic link per source folder, named as the includes spell it
# (build/include/ictag_tag/tag -> tag/, build/include/ictag_win32_app/app/win32
# -> app/win32); that folder is the target's include directory. The source
# tree itself is never one, so a folder that is not linked is not there.
#
#   ictag_headers(<target> PUBLIC|PRIVATE [BASE <dir>] <folder>...)
#
# <folder> is the name the includes use and the path below BASE (default: the
# top of the source tree), e.g. ictag_headers(ictag_test_support PUBLIC BASE
# tests support) for "support/FakeLine.h" in tests/support/.
function(ictag_headers target scope)
  cmake_parse_arguments(H "" "BASE" "" ${ARGN})
  if(NOT H_BASE)
    set(H_BASE ${PROJECT_SOURCE_DIR})
  elseif(NOT IS_ABSOLUTE ${H_BASE})
    set(H_BASE ${PROJECT_SOURCE_DIR}/${H_BASE})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(folder IN LISTS H_UNPARSED_ARGUMENTS)
    if(NOT IS_DIRECTORY ${H_BASE}/${folder})
      message(FATAL_ERROR "ictag_headers(${target}): no folder ${H_BASE}/${folder}")
    endif()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    # A link of an earlier layout where a folder is wanted now (app -> app/
    # before app/qt): the folder is made in its place, not in the sources.
    if(IS_SYMLINK ${parent})
      file(REMOVE ${parent})
    endif()
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${H_BASE}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
