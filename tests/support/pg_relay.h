#pragma once

// A relay in front of a test server, on a loopback port of its own, for the
// tests and the benchmarks. Every connection is passed through to the
// server as it is, both ways, with two faults a real network has:
// - `delay`: what the client sends waits that long before it is passed on
//   (in order, without holding what comes after it any longer); the
//   server's answers pass at once. So every statement is answered late.
// - arm_commit_cut(): the connection is cut right after the server has
//   answered the next COMMIT and before that answer reaches the client:
//   the transaction is stored, and the client never hears so.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pg_test {

class PgRelay {
 public:
  // `url` is "postgresql://[user[:password]@]127.0.0.1:PORT/db[?...]".
  explicit PgRelay(std::string url, std::chrono::milliseconds delay = {})
      : url_(std::move(url)), delay_(delay) {
    const auto colon = port_colon();
    if (colon == std::string::npos) throw std::runtime_error("no port in " + url_);
    target_port_ = std::atoi(url_.c_str() + colon + 1);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      close(listener_);
      throw std::runtime_error("the relay cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~PgRelay() {
    stopping_ = true;
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& t : relays_) t.join();
    close(listener_);
  }
  PgRelay(const PgRelay&) = delete;
  PgRelay& operator=(const PgRelay&) = delete;

  // The same database through the relay.
  std::string url() const {
    const auto colon = port_colon();
    return url_.substr(0, colon + 1) + std::to_string(port_) + url_.substr(url_.find('/', colon));
  }
  int port() const { return port_; }
  // The next COMMIT's answer is cut off (once).
  void arm_commit_cut() { armed_ = true; }
  int dropped() const { return dropped_; }

 private:
  using Clock = std::chrono::steady_clock;

  // The ':' before the port, after the user and password if any.
  std::size_t port_colon() const {
    const auto scheme = url_.find("://");
    const auto host = scheme == std::string::npos ? 0 : scheme + 3;
    const auto at = url_.find('@', host);
    return url_.find(':', at == std::string::npos ? host : at + 1);
  }

  void accept_loop() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      relays_.emplace_back([this, client] { relay(client); });
    }
  }

  void relay(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(target_port_));
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(client);
      close(server);
      return;
    }
    // The CommandComplete message of a COMMIT: 'C', its length (11), the tag.
    static constexpr std::string_view kCommitDone(
        "C\0\0\0\x0b"
        "COMMIT\0",
        12);
    struct Held {
      Clock::time_point due;
      std::string bytes;
    };
    std::deque<Held> held;
    std::string tail;  // the last bytes from the server, for a tag split across reads
    char buffer[65536];
    bool open = true;
    while (open && !stopping_) {
      int wait_ms = 50;
      if (!held.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now());
        wait_ms = static_cast<int>(std::clamp<long>(left.count(), 0, 50));
      }
      pollfd ready[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      poll(ready, 2, wait_ms);
      if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0)
          open = false;
        else
          held.push_back({Clock::now() + delay_, std::string(buffer, static_cast<std::size_t>(n))});
      }
      while (open && !held.empty() && held.front().due <= Clock::now()) {
        if (!send_all(server, held.front().bytes.data(), held.front().bytes.size())) open = false;
        held.pop_front();
      }
      if (open && (ready[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = read(server, buffer, sizeof buffer);
        if (n <= 0) break;
        const std::string seen = tail + std::string(buffer, static_cast<std::size_t>(n));
        if (armed_ && seen.find(kCommitDone) != std::string::npos) {
          armed_ = false;
          ++dropped_;
          break;  // stored on the server; the client hears only a lost connection
        }
        open = send_all(client, buffer, static_cast<std::size_t>(n));
        tail = seen.substr(seen.size() > kCommitDone.size() ? seen.size() - kCommitDone.size() : 0);
      }
    }
    close(client);
    close(server);
  }

  static bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  const std::string url_;
  const std::chrono::milliseconds delay_;
  int target_port_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> armed_{false};
  std::atomic<int> dropped_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace pg_test
