# Writes the build's identity for replays (run at every build, by the
# korvan_build_id target; the header changes only when the identity does):
# the version, the commit (with "-dirty" for local changes), the compiler
# and the processor. A source tarball carries its commit in the file
# korvan-commit (written by scripts/dist.sh), read before asking git, so a
# build from the tarball and one from a clone of the same commit have the
# same identity; with neither the commit reads "nogit".
set(_note ${SOURCE_DIR}/korvan-commit)
set(_commit "")
if(EXISTS ${_note})
  file(STRINGS ${_note} _commit LIMIT_COUNT 1)
else()
  execute_process(COMMAND git describe --always --dirty --abbrev=12
                  WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE _commit
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git)
  if(NOT _git EQUAL 0)
    set(_commit "")
  endif()
endif()
if(_commit STREQUAL "")
  set(_commit "nogit")
endif()
set(_id "korvan ${VERSION} ${_commit} ${COMPILER} ${PROCESSOR}")
set(_text "#pragma once\n// Written by cmake/build_id.cmake.\n#define KORVAN_BUILD_ID \"${_id}\"\n")
set(_file ${OUTPUT_DIR}/korvan_build_id.h)
if(EXISTS ${_file})
  file(READ ${_file} _old)
else()
  set(_old "")
endif()
if(NOT _old STREQUAL _text)
  file(WRITE ${_file} "${_text}")
endif()
