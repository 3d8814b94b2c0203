# What `cmake --install` puts under the prefix, every place from
# GNUInstallDirs: the programs in CMAKE_INSTALL_BINDIR, the data they read at
# run time in CMAKE_INSTALL_DATADIR/korvan (found from the program by the path
# between the two, app_config.cpp), the desktop entry, icons and AppStream
# metadata under CMAKE_INSTALL_DATAROOTDIR (they stay in share/ when the
# game's data goes to share/games), the man pages and the licence.

# The addresses and names the metadata carries. No real home page or bug
# tracker exists yet: these are placeholders that a packager sets.
set(KORVAN_APP_ID "example.korvan.Korvan" CACHE STRING
    "The application id: the desktop file's and the AppStream component's name")
set(KORVAN_HOMEPAGE_URL "https://korvan.example/" CACHE STRING "The game's home page")
set(KORVAN_BUGTRACKER_URL "https://korvan.example/issues" CACHE STRING "Where bugs are reported")
set(KORVAN_SCREENSHOTS_URL "https://korvan.example/screenshots/" CACHE STRING
    "Where the pictures of docs/screenshots/ are published (the AppStream screenshots)")
# The date of this version's release, the man pages' date unless
# SOURCE_DATE_EPOCH gives one (a reproducible build dates from its source).
set(KORVAN_RELEASE_DATE "2026-12-24")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP KORVAN_MAN_DATE "%Y-%m-%d" UTC)
else()
  set(KORVAN_MAN_DATE "${KORVAN_RELEASE_DATE}")
endif()

install(TARGETS korvan korvan-cloud RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The installed links.json names the privacy page installed beside it.
file(READ ${CMAKE_SOURCE_DIR}/game/config/links.json _links)
string(REPLACE "../../docs/PRIVACY.md" "PRIVACY.md" _links "${_links}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install/links.json CONTENT "${_links}")
install(FILES ${CMAKE_SOURCE_DIR}/game/config/games.json ${CMAKE_BINARY_DIR}/install/links.json
        ${CMAKE_SOURCE_DIR}/docs/PRIVACY.md DESTINATION ${CMAKE_INSTALL_DATADIR}/korvan)

configure_file(${CMAKE_SOURCE_DIR}/packaging/korvan.desktop.in
               ${CMAKE_BINARY_DIR}/install/${KORVAN_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/korvan.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/install/${KORVAN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/${KORVAN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/install/${KORVAN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/korvan-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${KORVAN_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/korvan.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
        RENAME ${KORVAN_APP_ID}.svg)

# The man pages name the installed data folder: written when the install
# runs (cmake/man_page.cmake), for the prefix in force then (`--prefix`
# included), not the one configured.
foreach(page korvan korvan-cloud)
  install(CODE "set(KORVAN_MAN_PAGE \"${CMAKE_SOURCE_DIR}/packaging/man/${page}.6\")
    set(KORVAN_MAN_OUTPUT \"${CMAKE_BINARY_DIR}/install/${page}.6\")
    set(KORVAN_MAN_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(KORVAN_MAN_VERSION \"${PROJECT_VERSION}\")
    set(KORVAN_MAN_DATE \"${KORVAN_MAN_DATE}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/man_page.cmake\")")
  install(FILES ${CMAKE_BINARY_DIR}/install/${page}.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
