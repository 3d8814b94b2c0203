#include "app/korvan/data_folder_lock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace korvan {

namespace {

// Wall-clock time, because another process compares it with its own. That clock can be set back,
// hence the clamp in how_long_ago.
std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Each unit runs to twice the next one: 119 gives "119 s ago", 120 gives "2 min ago", 7200 gives
// "2 h ago". Days therefore start at 2, and the plural always fits.
std::string how_long_ago(std::int64_t seconds) {
  constexpr std::int64_t kMinute = 60, kHour = 60 * kMinute, kDay = 24 * kHour;
  if (seconds < 0) seconds = 0;
  if (seconds < 2 * kMinute) return std::to_string(seconds) + " s ago";
  if (seconds < 2 * kHour) return std::to_string(seconds / kMinute) + " min ago";
  if (seconds < 2 * kDay) return std::to_string(seconds / kHour) + " h ago";
  return std::to_string(seconds / kDay) + " days ago";
}

// What the lock file says of its owner: "pid <n>\nstarted <unix seconds>\n".
std::string describe_holder(int fd) {
  char buffer[256] = {};
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  std::istringstream in(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
  std::string word;
  long long pid = 0;
  long long started = -1;
  while (in >> word) {
    if (word == "pid") in >> pid;
    if (word == "started") in >> started;
  }
  // The holder locks first and writes its note afterwards, so the file can be empty at this
  // moment.
  if (pid <= 0) return "another process (it has not written its pid yet)";
  std::string text = "process " + std::to_string(pid);
  if (started >= 0) text += ", started " + how_long_ago(now_seconds() - started);
  return text;
}

}  // namespace

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) {
  const auto file = folder / kFileName;
  bool writable = true;
  // Never through a symbolic link (its target would get our pid) and never
  // waiting on a FIFO: the lock is a plain file of the folder's own.
  constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
    // A lock needs no write access: an existing file read-only will do.
    writable = false;
    fd_ = ::open(file.c_str(), O_RDONLY | kFlags);
  }
  if (fd_ < 0) {
    error_ = "cannot open " + file.string() + ": " +
             (errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = "cannot use " + file.string() + ": it is not a regular file";
    ::close(fd_);
    fd_ = -1;
    return;
  }
  int result = 0;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno == EWOULDBLOCK) {
      state_ = State::HeldByOther;
      holder_ = describe_holder(fd_);
    } else {
      error_ = "cannot lock " + file.string() + ": " + std::strerror(errno);
    }
    ::close(fd_);
    fd_ = -1;
    return;
  }
  state_ = State::Owned;
  if (writable) {
    const std::string text =
        "pid " + std::to_string(::getpid()) + "\nstarted " + std::to_string(now_seconds()) + "\n";
    // Best effort: the lock holds whether or not the note is written.
    if (::ftruncate(fd_, 0) == 0) {
      [[maybe_unused]] const ssize_t written = ::pwrite(fd_, text.data(), text.size(), 0);
    }
  }
}

DataFolderLock::~DataFolderLock() {
  // The file stays: removing it would let a third process lock a new file
  // while a second still waits on the old one.
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path copy_to_temporary_folder(const std::filesystem::path& folder,
                                               std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // mkdtemp writes the real name over the X's, so the string must be writable and is used as the
  // path afterwards.
  std::string pattern = (fs::temp_directory_path(ec) / "korvan-copy-XXXXXX").string();
  if (ec || !::mkdtemp(pattern.data())) {
    error = "cannot make a temporary folder: " + std::string(std::strerror(errno));
    return {};
  }
  fs::path copy = pattern;
  // If the folder cannot be opened, the loop does not run and `ec` carries the error to the check
  // below.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename() == DataFolderLock::kFileName) continue;
    fs::copy(entry.path(), copy / entry.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) break;
  }
  if (ec) {
    // The message is built before remove_all, which overwrites `ec`. The partial copy is removed,
    // so a caller gets a whole copy or an empty path.
    error = "cannot copy " + folder.string() + " to " + copy.string() + ": " + ec.message();
    fs::remove_all(copy, ec);
    return {};
  }
  return copy;
}

}  // namespace korvan
