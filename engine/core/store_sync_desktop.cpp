#include "engine/core/store_sync.h"

namespace engine {

void note_store_written() {}

}  // namespace engine
