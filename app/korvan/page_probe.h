#pragma once

namespace korvan {

struct AppCore;

// The browser build shows the running game to its page's script: the headless
// dump's JSON and where a named control is on the canvas, for the browser
// tests and bots (korvanDump and korvanLocate in web/korvan-page.js). The
// desktop build has no page and does nothing.
void show_to_page(AppCore& app);

}  // namespace korvan
