#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sqlite/background_writer.h"

namespace services::cloud {

// What the player's game has sent a server and the server has not yet
// acknowledged: achievement and score reports (a score with its replay),
// cloud database writes and analytics rows. Each entry carries an idempotency key that goes to
// the server with it; the server applies a key once, so an entry sent again
// after a lost acknowledgement changes nothing. Entries live in a SQLite file
// of the data folder (outbox.db) until acknowledged, so what a launch could
// not deliver is sent by a later one once the server answers.
//
// The file is written behind the caller by a BackgroundWriter: put() and
// acknowledge() change the memory copy at once and never wait for the disk.
// An outbox made with an empty path keeps its entries in memory only (the
// operator's tool, tests). Safe to use from any thread.
class Outbox {
 public:
  struct Entry {
    std::string key;     // the idempotency key (new_key())
    std::string target;  // the server it is for (its address without a password)
    std::string kind;    // kGames, kCloud or kAnalytics
    std::string body;    // the report as its sender encodes it
    std::string blob;    // bytes that go with it (a replay); may be empty
    std::int64_t created_ms = 0;
  };
  static constexpr std::string_view kGames = "games";
  static constexpr std::string_view kCloud = "cloud";
  static constexpr std::string_view kAnalytics = "analytics";

  explicit Outbox(std::filesystem::path file);
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // 128 random bits as 32 hexadecimal digits.
  static std::string new_key();

  // Keeps `entry` until it is acknowledged; an entry with the same key is
  // replaced and keeps its place in the order.
  void put(Entry entry);
  // The server has applied these (or had applied them before).
  void acknowledge(const std::vector<std::string>& keys);
  // The entries of one kind for one server, oldest first.
  std::vector<Entry> waiting(std::string_view kind, std::string_view target) const;
  // Entries of `kind` for any server; every entry when `kind` is empty.
  std::size_t size(std::string_view kind = {}) const;

  // Waits up to `deadline` until the file holds what the memory copy holds.
  bool flush(std::chrono::milliseconds deadline);
  const std::filesystem::path& file() const { return file_; }

 private:
  class Store;
  const std::filesystem::path file_;
  std::unique_ptr<Store> store_;
};

}  // namespace services::cloud
