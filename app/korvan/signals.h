#pragma once

namespace korvan {

// Signals become a clean quit instead of a death without a line:
//   SIGINT, SIGTERM, SIGHUP  quit cleanly (a second one ends the game at once)
//   SIGXFSZ                  a write over the file-size limit fails with EFBIG
//                            (the store reports it) and the game quits cleanly
//   SIGPIPE                  ignored: a write to a closed pipe fails with EPIPE
// Installed before SDL starts, which then leaves them alone.
void install_signal_handlers();

// The first signal that asked for a quit, or 0.
int quit_signal();

// The one line for the log, and the exit code: 128 + the signal for the
// quit signals (as a shell reports them), 1 for the file-size limit.
const char* quit_signal_line(int signal);
int quit_signal_exit_code(int signal);

}  // namespace korvan
