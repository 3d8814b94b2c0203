#pragma once

namespace engine {

// Called after a write to one of the game's stores has been committed (a
// SQLite transaction, a replay file). On the desktop the file system keeps it
// already and nothing happens; the browser build copies its stores into the
// browser's storage (IndexedDB) soon after, so closing the tab right after a
// save loses nothing. Any thread may call it.
void note_store_written();

// Whether what the stores hold outlives this copy of the game. The desktop's
// files do; in the browser, a page whose storage is refused (a private
// window, a full quota, a blocked origin) keeps them for the tab only.
bool stores_outlive_session();

}  // namespace engine
