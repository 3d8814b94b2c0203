#pragma once

// A relay in front of a test server that, once armed, cuts the connection
// right after the server has answered a COMMIT and before that answer
// reaches the client: the transaction is stored, and the client never hears
// so. Every other byte passes as it is, both ways.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pg_test {

class AckDroppingRelay {
 public:
  // `url` is "postgresql://user@127.0.0.1:PORT/db".
  explicit AckDroppingRelay(const std::string& url) : url_(url) {
    const auto colon = url.find(':', url.find('@'));
    target_port_ = std::atoi(url.c_str() + colon + 1);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        listen(listener_, 16) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~AckDroppingRelay() {
    stopping_ = true;
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& t : relays_) t.join();
    close(listener_);
  }
  AckDroppingRelay(const AckDroppingRelay&) = delete;
  AckDroppingRelay& operator=(const AckDroppingRelay&) = delete;

  // The same database through the relay.
  std::string url() const {
    const auto colon = url_.find(':', url_.find('@'));
    return url_.substr(0, colon + 1) + std::to_string(port_) + url_.substr(url_.find('/', colon));
  }
  // The next COMMIT's answer is cut off (once).
  void arm() { armed_ = true; }
  int dropped() const { return dropped_; }

 private:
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
    std::string tail;  // the last bytes from the server, for a tag split across reads
    char buffer[65536];
    bool open = true;
    while (open && !stopping_) {
      pollfd ready[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(ready, 2, 50) <= 0) continue;
      if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        open = n > 0 && send_all(server, buffer, static_cast<std::size_t>(n));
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
