# What `cmake --install` puts beside the two programs (whose install rules
# stand with their targets in src/gui and src/cli): the desktop entry, the
# MIME types of the files Quillon opens, the icon, the manual pages and the
# bash completion. Paths follow GNUInstallDirs, so a Debian package gets
# them under /usr/share.

set(_data "${PROJECT_SOURCE_DIR}/data")

install(FILES "${_data}/quillon.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_data}/quillon.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages")

foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES "${_data}/icons/${_size}x${_size}/quillon.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps")
endforeach()
install(FILES "${_data}/icons/quillon.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# Manual pages are installed compressed, as Debian wants them (gzip -9n: no
# name or time stamp inside, so the same page gives the same bytes).
find_program(QUILLON_GZIP gzip REQUIRED)
set(_man_pages)
foreach(_page quillon.1 quillon-cli.1)
  set(_out "${PROJECT_BINARY_DIR}/man/${_page}.gz")
  add_custom_command(OUTPUT "${_out}"
                     COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
                     COMMAND "${QUILLON_GZIP}" -9nc "${_data}/${_page}" > "${_out}"
                     DEPENDS "${_data}/${_page}"
                     COMMENT "Compressing manual page ${_page}"
                     VERBATIM)
  list(APPEND _man_pages "${_out}")
endforeach()
add_custom_target(quillon_man_pages ALL DEPENDS ${_man_pages})
install(FILES ${_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

install(FILES "${_data}/quillon-cli.bash" RENAME quillon-cli
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
