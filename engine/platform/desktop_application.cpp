#include "engine/platform/desktop_application.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>

#include "engine/core/log.h"

namespace engine {

bool has_non_loopback_interface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr) continue;
    const unsigned flags = a->ifa_flags;
    if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
      found = true;
      break;
    }
  }
  freeifaddrs(list);
  return found;
}

bool DesktopApplication::open_url(const std::string& url) {
  if (const std::string why = url_unopenable_reason(url); !why.empty()) {
    log_error("Could not open " + url + ": " + why);
    return false;
  }
  // SDL hands the address to the desktop's own handler; no shell is involved.
  if (SDL_OpenURL(url.c_str()) != 0) {
    log_error(std::string("Could not open ") + url + ": " + SDL_GetError());
    return false;
  }
  return true;
}

bool DesktopApplication::copy_to_clipboard(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    log_error(std::string("Could not copy to the clipboard: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool DesktopApplication::internet_reachable() const {
  return !offline_ && (always_ || has_non_loopback_interface());
}

}  // namespace engine
