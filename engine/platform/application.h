#pragma once

#include <filesystem>
#include <string>

namespace engine {

// What the game asks of the application and its device.
class Application {
 public:
  virtual ~Application() = default;
  virtual void quit() = 0;
  virtual bool quit_requested() const = 0;
  virtual std::filesystem::path data_folder() const = 0;
  virtual bool open_url(const std::string& url) = 0;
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
