# Writes one man page for the install in progress (cmake/install.cmake):
# @KORVAN_DATA_DIR@ becomes the game's data folder under the prefix the
# install uses (CMAKE_INSTALL_PREFIX as `cmake --install --prefix` set it;
# DESTDIR is a staging folder and stays out), @KORVAN_VERSION@ and
# @KORVAN_DATE@ the version and its date.
if(IS_ABSOLUTE "${KORVAN_MAN_DATADIR}")
  set(_data "${KORVAN_MAN_DATADIR}/korvan")
else()
  set(_data "${CMAKE_INSTALL_PREFIX}/${KORVAN_MAN_DATADIR}/korvan")
endif()
file(READ "${KORVAN_MAN_PAGE}" _page)
string(REPLACE "@KORVAN_DATA_DIR@" "${_data}" _page "${_page}")
string(REPLACE "@KORVAN_VERSION@" "${KORVAN_MAN_VERSION}" _page "${_page}")
string(REPLACE "@KORVAN_DATE@" "${KORVAN_MAN_DATE}" _page "${_page}")
file(WRITE "${KORVAN_MAN_OUTPUT}" "${_page}")
