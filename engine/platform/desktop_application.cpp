#include "engine/platform/desktop_application.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>

#ifndef __EMSCRIPTEN__
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>
#endif

#include "engine/core/log.h"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace engine {

bool has_non_loopback_interface() {
  ifaddrs* list = nullptr;
  // A failed query counts as having no interface.
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // getifaddrs may list an interface without an address; such entries don't count.
    if (!a->ifa_addr) continue;
    const unsigned flags = a->ifa_flags;
    if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
      found = true;
      break;
    }
  }
  // The break above also lands here, so the list is freed whether or not a match was found.
  freeifaddrs(list);
  return found;
}

std::shared_ptr<UrlOpening> DesktopApplication::open_url(const std::string& url) {
  if (const std::string why = url_unopenable_reason(url); !why.empty()) {
    log_error("Could not open " + url + ": " + why);
    return UrlOpening::settled(false);
  }
#ifdef __EMSCRIPTEN__
  // The page opens a tab; nothing waits.
  if (SDL_OpenURL(url.c_str()) != 0) {
    log_error(std::string("Could not open ") + url + ": " + SDL_GetError());
    return UrlOpening::settled(false);
  }
  return UrlOpening::settled(true);
#else
  // The desktop's own handler, given the address as one argument: no shell
  // is involved. xdg-open may take its time (or stay until the browser it
  // started is closed), so a thread of its own waits for its answer and
  // reaps it; one still running at the quit is the system's to reap.
  std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (const int failed = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
      failed != 0) {
    log_error("Could not open " + url + ": xdg-open: " + std::strerror(failed));
    return UrlOpening::settled(false);
  }
  auto opening = std::make_shared<UrlOpening>();
  std::thread([pid, url, opening] {
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // A child reaped by someone else (SIGCHLD ignored) is taken as opened.
    const bool opened = done != pid || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!opened) {
      log_error("Could not open " + url + ": xdg-open " +
                (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                   : std::string("was ended by a signal")));
    }
    opening->settle(opened);
  }).detach();
  return opening;
#endif
}

bool DesktopApplication::copy_to_clipboard(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    log_error(std::string("Could not copy to the clipboard: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool DesktopApplication::internet_reachable() const {
  // offline_ wins over always_, and either one being set spares the interface query.
  return !offline_ && (always_ || has_non_loopback_interface());
}

}  // namespace engine
