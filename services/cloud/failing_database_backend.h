#pragma once

#include <string>

#include "services/cloud/database_backend.h"

namespace services::cloud {

// A database that can never be reached (a backend that is not built, an
// address that names nothing we know): every request faults with the same
// text, and subscribers are told that error once.
class FailingDatabaseBackend final : public DatabaseBackend {
 public:
  explicit FailingDatabaseBackend(std::string error) : error_(std::move(error)) {}

  Task<void> write(std::vector<Write>) override { return make_faulted_task<void>(error_); }
  Task<DataSnapshot> read(Path) override { return make_faulted_task<DataSnapshot>(error_); }
  std::uint64_t subscribe(Path, std::function<void(const NodeChange&)> on_change) override {
    on_change(NodeChange{error_, DataSnapshot()});
    return 0;
  }
  void unsubscribe(std::uint64_t) override {}

 private:
  std::string error_;
};

}  // namespace services::cloud
