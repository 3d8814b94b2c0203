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

// The page decides before the game starts: it says whether it could read
// the browser's storage (korvanStorageKept).
bool stores_outlive_session() {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return MAIN_THREAD_EM_ASM_INT({ return Module.korvanStorageKept ? 1 : 0; }) != 0;
}

}  // namespace engine
