# The parts of the dialogs that need no toolkit: the resource table, the
# texts, the state of a running command, the reader's port, what is kept per
# user, the start values and the rule that lays the texts out. One library,
# which the Qt dialog (app/) and the Win32 dialog (win32/app/) both link, as
# do the plain tests of these parts. Included by whichever of the two dialogs
# the build makes.
add_library(ictag_dialog_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CommandRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFit.cpp
)
ictag_headers(ictag_dialog_common PUBLIC app)
target_link_libraries(ictag_dialog_common PUBLIC ictag_rero)
