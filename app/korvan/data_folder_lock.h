#pragma once

#include <filesystem>
#include <string>

namespace korvan {

// One owner per data folder: an exclusive advisory lock (flock) on
// <data folder>/korvan.lock, which holds the owner's pid and start time. The
// lock goes with the process, however it ends.
class DataFolderLock {
 public:
  enum class State {
    Owned,        // this process owns the folder
    HeldByOther,  // another process does: holder() says which
    Unavailable,  // no lock could be taken (error() says why)
  };

  explicit DataFolderLock(const std::filesystem::path& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  State state() const { return state_; }
  // "process 1234, started 5 min ago" (or what is known of it).
  const std::string& holder() const { return holder_; }
  const std::string& error() const { return error_; }

  static constexpr const char* kFileName = "korvan.lock";

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
  std::string holder_;
  std::string error_;
};

// Copies a data folder (files and sub-folders, not the lock) into a new
// temporary folder and returns it; empty (with `error` set) if it cannot.
std::filesystem::path copy_to_temporary_folder(const std::filesystem::path& folder,
                                               std::string& error);

}  // namespace korvan
