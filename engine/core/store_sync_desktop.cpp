/*
 * Answers both store hooks with constants, so neither call does any work.
 */
#include "engine/core/store_sync.h"

namespace engine {

void note_store_written() {}

bool stores_outlive_session() {
  return true;
}

}  // namespace engine
