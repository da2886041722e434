# What a Windows user downloads: a portable zip and an installer (NSIS), both with
# the two programs and the data folder beside them, where they look for it first
# (core/datafolder.h), and a short read-me.
foreach(program kerbwright kerbwright-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION data)
configure_file(windows/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_PACKAGE_NAME kerbwright)
set(CPACK_PACKAGE_VENDOR "The Kerbwright developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Switch the ped models of GTA3 and edit its ped data")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME kerbwright-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_STRIP_FILES ON)
# The zip unpacks into one folder of its own name.
set(CPACK_ZIP_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_PACKAGE_INSTALL_DIRECTORY Kerbwright)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kerbwright)
set(CPACK_NSIS_PACKAGE_NAME Kerbwright)
set(CPACK_NSIS_DISPLAY_NAME "Kerbwright ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/dist/kerbwright.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/dist/kerbwright.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME kerbwright.exe)
# The Start-menu entry; the programs lie at the top of the installation.
set(CPACK_PACKAGE_EXECUTABLES kerbwright Kerbwright)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# A 64-bit installer, like the programs it installs (and Wine without its 32-bit half runs it).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The uninstaller removes the files it installed, one by one, and folders only
# when they are empty: a catalogue extracted into the installation's data folder
# stays, and so does everything under %APPDATA%\Kerbwright (the user's copy of the
# catalogue and own models), which it never names.
include(CPack)

# The zip and the installer, made and used under Wine as a user would.
add_test(NAME Windows.PackagesInstallAndRun COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check-windows-packages.sh ${CMAKE_BINARY_DIR})
# Alone: its keys wait for the window by the clock and by its program's idleness,
# which other tests' load would stretch.
set_tests_properties(Windows.PackagesInstallAndRun PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
