# Installation layout and the .deb package (cpack -G DEB in the build folder). Only the program, its desktop
# entry and its icons are installed; test programs never are.
include(GNUInstallDirs)

set(KIVORO_APP_ID "${KIVORO_SETTING_applicationIdentifier}")
configure_file("${CMAKE_SOURCE_DIR}/icons/kivoro.desktop.in" "${CMAKE_CURRENT_BINARY_DIR}/${KIVORO_APP_ID}.desktop" @ONLY)

install(TARGETS kivoro RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${KIVORO_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size 16 32 128 256)
  install(FILES "${CMAKE_SOURCE_DIR}/icons/${size}x${size}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME "${KIVORO_APP_ID}.png")
endforeach()

set(CPACK_PACKAGE_NAME "kivoro")
set(CPACK_PACKAGE_VERSION "${KIVORO_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kivoro")
set(CPACK_PACKAGE_CONTACT "Kivoro <releases@kivoro.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kivoro: chat e voz para comunidades")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Pulled in at run time rather than linked: the web engine's helper process, the system URL handler and the
# colour emoji font the pages name (the freedesktop notification service comes with the desktop).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, xdg-utils, fonts-noto-color-emoji")
set(CPACK_STRIP_FILES ON)
include(CPack)

# The setup program the updater installs on Linux (package kind "setup"): one self-installing file per release.
set(KIVORO_SETUP_PROGRAM "${CMAKE_BINARY_DIR}/kivoro-${KIVORO_VERSION}-linux-x86_64-setup")
add_custom_command(
  OUTPUT "${KIVORO_SETUP_PROGRAM}"
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/packaging/make-setup-program.sh" "$<TARGET_FILE:kivoro>" "${KIVORO_SETUP_PROGRAM}"
  DEPENDS kivoro "${CMAKE_CURRENT_SOURCE_DIR}/packaging/setup-program.sh" "${CMAKE_CURRENT_SOURCE_DIR}/packaging/make-setup-program.sh"
  COMMENT "Making the setup program")
add_custom_target(kivoro-setup DEPENDS "${KIVORO_SETUP_PROGRAM}")
