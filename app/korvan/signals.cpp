/*
 * Turns termination signals into a number the program can poll: the handler stores it in one
 * atomic, and ordinary code later reads it to leave its loop, pick a log line and choose an exit
 * code.
 */
#include "app/korvan/signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace korvan {

namespace {

std::atomic<int> g_quit_signal{0};

void on_signal(int signal) {
  int none = 0;
  // Stores the signal only while the value is still 0, so a SIGTERM arriving after a SIGINT leaves
  // SIGINT as the reason.
  g_quit_signal.compare_exchange_strong(none, signal);
  // The next one of these ends the game at once, for a player who means it.
  if (signal != SIGXFSZ) std::signal(signal, SIG_DFL);
}

}  // namespace

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) sigaction(s, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int quit_signal() {
  return g_quit_signal.load();
}

const char* quit_signal_line(int signal) {
  switch (signal) {
    case SIGXFSZ:
      return "korvan: the file-size limit was reached (SIGXFSZ); saving what can be saved and "
             "quitting";
    case SIGINT:
      return "korvan: interrupted (SIGINT); saving and quitting";
    case SIGTERM:
      return "korvan: asked to stop (SIGTERM); saving and quitting";
    case SIGHUP:
      return "korvan: the terminal went away (SIGHUP); saving and quitting";
    default:
      return "korvan: quitting on a signal";
  }
}

int quit_signal_exit_code(int signal) {
  // SIGINT is 2 and gives 130; SIGTERM is 15 and gives 143.
  return signal == SIGXFSZ ? 1 : 128 + signal;
}

}  // namespace korvan
