# The browser build's program: korvan.js + korvan.wasm + korvan.data (the
# packed files), with the page of web/ copied beside them. Included by the
# top CMakeLists.txt when Emscripten's toolchain is in use (scripts/web.sh).

# Every thread the game starts needs a web worker made before it runs: the
# main thread cannot wait for one to be made later. The game's threads: the
# stores' writers (preferences, games store, cloud database, analytics), the
# replay recorder, the sound synthesiser, the games service's and the cloud's
# work threads, and the drawing bands; with room to spare.
set(KORVAN_WEB_THREADS 16)

target_link_options(korvan PRIVATE
  -pthread
  -sPTHREAD_POOL_SIZE=${KORVAN_WEB_THREADS}
  # A fixed start and room to grow; the aim is under 128 MB.
  -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=512MB
  -sTOTAL_STACK=2MB -sDEFAULT_PTHREAD_STACK_SIZE=1MB
  -sENVIRONMENT=web,worker
  -sEXIT_RUNTIME=0
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -lidbfs.js -lopenal
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/gl_no_wait.js"
  -sEXPORTED_RUNTIME_METHODS=callMain,ccall,FS,ENV,addRunDependency,removeRunDependency
  -sINVOKE_RUN=0
  # Emscripten's socket emulation (which its thread proxying pulls in)
  # needs libc's byte-order helpers kept.
  -sEXPORTED_FUNCTIONS=_main,_htons,_ntohs,_htonl
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/game/config/games.json@/korvan/share/games.json"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/install/links.json@/korvan/share/links.json"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/docs/PRIVACY.md@/korvan/share/PRIVACY.md"
  "SHELL:--preload-file ${KORVAN_WEB_FONTS}/DejaVuSans.ttf@/korvan/share/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${KORVAN_WEB_FONTS}/DejaVuSans-Bold.ttf@/korvan/share/fonts/DejaVuSans-Bold.ttf")
target_compile_options(korvan_engine PUBLIC -pthread)

# links.json as installed: the privacy page beside it.
file(READ ${CMAKE_SOURCE_DIR}/game/config/links.json _links)
string(REPLACE "../../docs/PRIVACY.md" "PRIVACY.md" _links "${_links}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install/links.json CONTENT "${_links}")

# The page and its script, beside the program.
foreach(page index.html korvan-page.js korvan-page.css)
  configure_file(${CMAKE_SOURCE_DIR}/web/${page} ${CMAKE_BINARY_DIR}/${page} COPYONLY)
endforeach()
set_property(TARGET korvan APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/gl_no_wait.js)

# The CJK fallback font, beside the program but not packed: the page fetches
# it only when a text needs it (font_locator_web.cpp). Debian's Python, which
# has fontTools (python3-fonttools).
find_program(KORVAN_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/fonts/korvan-cjk.otf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
  COMMAND ${KORVAN_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/web-cjk-font.py ${KORVAN_WEB_CJK_FONT}
          ${CMAKE_BINARY_DIR}/fonts/korvan-cjk.otf
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/web-cjk-font.py ${KORVAN_WEB_CJK_FONT}
  COMMENT "The CJK fallback font (a subset of Noto Sans CJK)")
add_custom_target(korvan_cjk_font DEPENDS ${CMAKE_BINARY_DIR}/fonts/korvan-cjk.otf)
add_dependencies(korvan korvan_cjk_font)
