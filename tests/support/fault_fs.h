#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/temp_folder.h"

// Files and folders that cannot be written, for the stores' fault tests.
namespace testing_support {

// A folder on a small disk of its own that a test can fill up and free
// again: a tmpfs mounted for the test. Mounting needs root (or
// CAP_SYS_ADMIN); where it is refused, available() is false and the test
// skips.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes = std::size_t{1} << 20) : path_(root_.path / "disk") {
    std::filesystem::create_directory(path_);
    const std::string size = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool available() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }

  // Takes every free byte with a file of its own. True once the disk is full.
  bool fill() {
    const std::filesystem::path filler = path_ / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    bool full = false;
    while (!full) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      full = n < static_cast<ssize_t>(block.size());
    }
    // The last few bytes, smaller than a block.
    while (::write(fd, block.data(), 1) == 1) {
    }
    ::close(fd);
    return true;
  }
  // The space is back.
  void free() {
    std::error_code ignored;
    std::filesystem::remove(path_ / "filler", ignored);
  }

 private:
  TempFolder root_{"korvan-disk"};
  std::filesystem::path path_;
  bool mounted_ = false;
};

// Makes a file or a folder read-only for this process, root included: as
// root the immutable attribute (what `chattr +i` sets), as anyone else its
// write permissions taken away. Undone by writable() or at the end of the
// scope. available() is false when neither could be done.
class ReadOnly {
 public:
  explicit ReadOnly(std::filesystem::path target) : target_(std::move(target)) {
    if (::geteuid() == 0) {
      immutable_ = set_immutable(true);
      done_ = immutable_;
    } else {
      std::error_code ec;
      old_perms_ = std::filesystem::status(target_, ec).permissions();
      std::filesystem::permissions(target_,
                                   std::filesystem::perms::owner_write |
                                       std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove, ec);
      done_ = !ec;
    }
  }
  ~ReadOnly() { writable(); }
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;

  bool available() const { return done_; }
  // Which way it was made read-only, for a test's log.
  const char* how() const { return immutable_ ? "immutable attribute" : "permissions"; }

  void writable() {
    if (!done_) return;
    done_ = false;
    if (immutable_) {
      set_immutable(false);
    } else {
      std::error_code ignored;
      std::filesystem::permissions(target_, old_perms_, ignored);
    }
  }

 private:
  bool set_immutable(bool on) const {
    const int fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }

  std::filesystem::path target_;
  std::filesystem::perms old_perms_ = std::filesystem::perms::unknown;
  bool immutable_ = false;
  bool done_ = false;
};

}  // namespace testing_support
