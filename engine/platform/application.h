#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

// How the desktop's answer to an address handed to it stands. The handler
// (a browser, a file viewer) starts on its own, so the frame never waits for
// it: `state()` is Pending until the handler has said whether it took the
// address, then Opened or Failed (also logged). Set from any thread.
class UrlOpening {
 public:
  enum class State { Pending, Opened, Failed };
  State state() const { return state_.load(std::memory_order_acquire); }
  void settle(bool opened) {
    state_.store(opened ? State::Opened : State::Failed, std::memory_order_release);
  }
  // An answer known at once.
  static std::shared_ptr<UrlOpening> settled(bool opened) {
    auto o = std::make_shared<UrlOpening>();
    o->settle(opened);
    return o;
  }

 private:
  std::atomic<State> state_{State::Pending};
};

// What the game asks of the application and its device.
class Application {
 public:
  virtual ~Application() = default;
  virtual void quit() = 0;
  virtual bool quit_requested() const = 0;
  virtual std::filesystem::path data_folder() const = 0;
  // Hands `url` to the desktop's handler without waiting for it (never
  // null). An address that cannot be opened at all is Failed at once.
  virtual std::shared_ptr<UrlOpening> open_url(const std::string& url) = 0;
  virtual bool internet_reachable() const = 0;
  // Puts a text on the system clipboard.
  virtual bool copy_to_clipboard(const std::string& text) = 0;
};

// The file:// address of an absolute path, with every byte but letters,
// digits, '/' and - . _ ~ written as %XX.
std::string file_url(const std::filesystem::path& path);

// The path a file:// address names (its %XX decoded); empty for any other
// address.
std::filesystem::path file_url_path(const std::string& url);

// Why an address cannot be opened before any handler is asked: a file://
// address whose file is not there. Empty when it may be opened.
std::string url_unopenable_reason(const std::string& url);

}  // namespace engine
