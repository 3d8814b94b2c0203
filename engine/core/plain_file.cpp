/*
 * Reads, appends, replaces and creates files through POSIX descriptors, logging refusals through
 * say_once. Reading, appending and replacing go through open_checked, which judges the file by its
 * open descriptor, while create_plain_file relies on an exclusive open instead. Appending and
 * replacing then pass the descriptor to write_and_close, which closes it and reports a failed
 * write.
 */
#include "engine/core/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/core/log.h"

namespace engine {

namespace {

// Each refused file said once per launch.
void say_once(const std::filesystem::path& file, const std::string& why) {
  // Shared by all callers, hence the mutex. The key is the path alone, so a later refusal of the
  // same file for another reason stays silent.
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    std::lock_guard lock(mutex);
    if (!said.insert(file.string()).second) return;
  }
  // Logged after the lock is released, so other threads do not wait on the log.
  log_error("Skipped " + file.string() + ": " + why);
}

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

// Opened with `flags` and checked on the open file itself; -1 when refused.
int open_checked(const std::filesystem::path& file, int flags, bool quiet_missing) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for its other end, and O_NOFOLLOW refuses a
  // link in the last part of the path only. The mode matters only when O_CREAT makes the file.
  const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    // Saved at once, because the lstat below can overwrite errno.
    const int error = errno;
    if (error == ENOENT && quiet_missing) return -1;
    // A FIFO with no reader refuses a writer that does not wait (ENXIO):
    // named by what it is, as a link is.
    struct stat st {};
    // ELOOP is how open reports a link under O_NOFOLLOW.
    if (error == ELOOP)
      say_once(file, "it is a symbolic link");
    else if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      say_once(file, kind_of(st.st_mode));
    else
      say_once(file, std::strerror(error));
    return -1;
  }
  struct stat st {};
  // fstat asks about the file already open, so swapping the path in the meantime cannot change the
  // answer.
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    // The reason is built before close, which may change errno.
    say_once(file, stated ? kind_of(st.st_mode) : std::strerror(errno));
    ::close(fd);
    return -1;
  }
  // A regular file never blocks; later reads and writes wait as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin without progress. A short write is no
    // failure: done moves on and the rest is tried again.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_and_close(const std::filesystem::path& file, int fd, std::string_view text) {
  // Lets callers pass the result of an open straight in, -1 included.
  if (fd < 0) return false;
  bool written = write_all(fd, text);
  int error = written ? 0 : errno;
  // close can still report a write error. If the write had already failed, its own error is the
  // one kept.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) say_once(file, std::string("cannot write: ") + std::strerror(error));
  return written;
}

}  // namespace

std::optional<std::string> read_plain_file(const std::filesystem::path& file, std::size_t most) {
  const int fd = open_checked(file, O_RDONLY, true);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  while (text.size() < most) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Trims the last block to the limit: with most at 10000, a full first read adds 8192 bytes and
    // the second at most 1808.
    text.append(buffer, std::min(static_cast<std::size_t>(n), most - text.size()));
  }
  ::close(fd);
  return text;
}

bool append_plain_file(const std::filesystem::path& file, std::string_view text) {
  return write_and_close(file, open_checked(file, O_WRONLY | O_CREAT | O_APPEND, false), text);
}

bool write_plain_file(const std::filesystem::path& file, std::string_view text) {
  return write_and_close(file, open_plain_file_for_writing(file), text);
}

NewFile create_plain_file(const std::filesystem::path& file, std::string_view text) {
  // O_CREAT with O_EXCL makes the file or fails in one step, so no existing file can be opened
  // here and no type check is needed.
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return NewFile::Taken;
    say_once(file, std::strerror(errno));
    return NewFile::Refused;
  }
  bool written = write_all(fd, text);
  int error = written ? 0 : errno;
  // Needs the descriptor, so it comes before close, and it is skipped after a failed write to keep
  // the first error.
  if (written && ::fsync(fd) != 0) {
    written = false;
    error = errno;
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return NewFile::Written;
  ::unlink(file.c_str());
  // Uses the saved error, since unlink may have changed errno.
  say_once(file, std::string("cannot write: ") + std::strerror(error));
  return NewFile::Refused;
}

// The caller owns the returned descriptor and has to close it.
int open_plain_file_for_writing(const std::filesystem::path& file) {
  const int fd = open_checked(file, O_WRONLY | O_CREAT, false);
  // Emptied only once it is known to be a regular file of ours.
  if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace engine
