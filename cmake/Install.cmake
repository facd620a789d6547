# What `cmake --install` puts beside the two programs (whose install rules
# stand with their targets in src/gui and src/cli): the desktop entry, the
# AppStream metadata, the MIME types of the files Quillon opens, the icon,
# the manual pages, the bash completion, and the copyright and changelog
# that a Debian package carries. Paths follow GNUInstallDirs, so a Debian
# package gets them under /usr/share.

set(_data "${PROJECT_SOURCE_DIR}/data")
# The application's id: the desktop entry's and the metadata's file names.
set(QUILLON_APP_ID io.github.quillon.Quillon)

# The version is stated in three places besides project(): the AppStream
# release, the changelog's first entry and what --version prints (which
# comes from project()). A release that forgets one fails here.
file(READ "${_data}/${QUILLON_APP_ID}.metainfo.xml" _metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" _ "${_metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the newest AppStream release (${CMAKE_MATCH_1}) is not the project's version ${PROJECT_VERSION}")
endif()
file(STRINGS "${_data}/changelog" _changelog LIMIT_COUNT 1)
if(NOT _changelog MATCHES "^quillon \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "the changelog's first entry (${_changelog}) is not the project's version ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_data}/${QUILLON_APP_ID}.metainfo.xml"
                                                              "${_data}/changelog")

install(FILES "${_data}/${QUILLON_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_data}/${QUILLON_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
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
# The changelog too, as Debian wants it beside the copyright.
set(_changelog_gz "${PROJECT_BINARY_DIR}/doc/changelog.gz")
add_custom_command(OUTPUT "${_changelog_gz}"
                   COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/doc"
                   COMMAND "${QUILLON_GZIP}" -9nc "${_data}/changelog" > "${_changelog_gz}"
                   DEPENDS "${_data}/changelog"
                   COMMENT "Compressing the changelog"
                   VERBATIM)
add_custom_target(quillon_man_pages ALL DEPENDS ${_man_pages} "${_changelog_gz}")
install(FILES ${_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The package's name, not the project's (GNUInstallDirs' DOCDIR would be
# share/doc/Quillon).
install(FILES "${_data}/copyright" "${_changelog_gz}" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quillon")

install(FILES "${_data}/quillon-cli.bash" RENAME quillon-cli
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
