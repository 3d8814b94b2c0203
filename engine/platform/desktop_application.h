#pragma once

#include <filesystem>
#include <string>

#include "engine/platform/application.h"

namespace engine {

// The desktop application: data folder, URLs through the desktop's handler
// (xdg-open, started and reaped on a thread of its own so no frame waits for
// it; in the browser, a new tab), the clipboard,
// and network reachability from the machine's interfaces (one that is up and
// not loopback counts as reachable; --offline forces "not reachable").
class DesktopApplication final : public Application {
 public:
  DesktopApplication(std::filesystem::path data_folder, bool offline)
      : folder_(std::move(data_folder)), offline_(offline) {}

  void quit() override { quit_ = true; }
  bool quit_requested() const override { return quit_; }
  std::filesystem::path data_folder() const override { return folder_; }
  std::shared_ptr<UrlOpening> open_url(const std::string& url) override;
  bool internet_reachable() const override;
  // Scripted runs: reachable whatever the machine's interfaces say.
  void set_always_reachable(bool on) { always_ = on; }
  bool copy_to_clipboard(const std::string& text) override;

 private:
  bool always_ = false;
  std::filesystem::path folder_;
  bool offline_;
  bool quit_ = false;
};

// True when some network interface is up and is not a loopback.
bool has_non_loopback_interface();

}  // namespace engine
