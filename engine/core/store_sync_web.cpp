#include <emscripten.h>

#include "engine/core/store_sync.h"

namespace engine {

// The page (web/korvan.js, korvanStoreWritten) coalesces these into one
// sync of the store folder at a time, and retries one that failed.
void note_store_written() {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module.korvanStoreWritten) Module.korvanStoreWritten();
  });
}

}  // namespace engine
