# `cmake --build DIR --target dist`: the source tarball of the commit
# checked out, with the file that names its commit (scripts/dist.sh).
add_custom_target(dist
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/dist.sh ${CMAKE_BINARY_DIR}/dist
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Writing the source tarball to ${CMAKE_BINARY_DIR}/dist"
  VERBATIM)
