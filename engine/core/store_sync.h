#pragma once

namespace engine {

// Called after a write to one of the game's stores has been committed (a
// SQLite transaction, a replay file). On the desktop the file system keeps it
// already and nothing happens; the browser build copies its stores into the
// browser's storage (IndexedDB) soon after, so closing the tab right after a
// save loses nothing. Any thread may call it.
void note_store_written();

}  // namespace engine
