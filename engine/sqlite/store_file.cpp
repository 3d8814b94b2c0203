#include "engine/sqlite/store_file.h"

#include <ctime>
#include <system_error>

#include "engine/core/log.h"

namespace engine::sqlite {
namespace {

std::string now_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return std::string(buf, n);
}

OpenedStore failure(OpenedStore::Status status, std::string reason) {
  OpenedStore out;
  out.status = status;
  out.reason = std::move(reason);
  return out;
}

}  // namespace

Verdict check_integrity(Database& db, std::string& reason) {
  Statement quick(db, "PRAGMA quick_check");
  if (!quick.step()) {
    if (quick.failed()) {
      reason = quick.error().message;
      return is_damage(quick.error().code) ? Verdict::Damaged : Verdict::Failed;
    }
    reason = db.last_message();
    return Verdict::Failed;
  }
  if (quick.column_is_null(0)) {
    reason = "integrity check failed";
    return Verdict::Damaged;
  }
  const std::string first = quick.column_text(0);
  if (first != "ok") {
    reason = first;
    return Verdict::Damaged;
  }
  return Verdict::Good;
}

std::filesystem::path damaged_file_name(const std::filesystem::path& file,
                                        const std::string& stamp) {
  std::filesystem::path base = file;
  base += ".damaged-";
  base += stamp;
  std::filesystem::path candidate = base;
  std::error_code ec;
  for (int n = 2;
       std::filesystem::exists(candidate, ec) || std::filesystem::is_symlink(candidate, ec); ++n) {
    candidate = base;
    candidate += '-';
    candidate += std::to_string(n);
  }
  return candidate;
}

std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file) {
  const std::filesystem::path aside = damaged_file_name(file, now_stamp());
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  if (ec) return std::nullopt;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path side = file;
    side += suffix;
    if (std::filesystem::exists(side, ec)) {
      std::filesystem::path side_aside = aside;
      side_aside += suffix;
      std::filesystem::rename(side, side_aside, ec);
    }
  }
  return aside;
}

OpenedStore open_store(const std::filesystem::path& file, const StoreOptions& options,
                       const Verify& verify) {
  // Two tries: the file as found, then a fresh one once a damaged file is set aside.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Error error;
    auto db = Database::open(file, options.busy_timeout, error);
    if (!db) return failure(OpenedStore::Status::CannotOpen, std::move(error.message));

    std::string reason;
    Verdict verdict = Verdict::Good;
    if (options.on_damage == OnDamage::MoveAside) {
      verdict = check_integrity(*db, reason);
    } else if (!db->check_readable(error)) {
      return failure(OpenedStore::Status::CannotOpen, std::move(error.message));
    }
    if (verdict == Verdict::Good && verify) verdict = verify(*db, reason);

    if (verdict == Verdict::Failed) return failure(OpenedStore::Status::CannotRead, reason);
    if (verdict == Verdict::Damaged) {
      db.reset();  // closed before it is renamed
      if (options.on_damage == OnDamage::Keep || attempt > 0)
        return failure(OpenedStore::Status::Damaged, reason);
      const auto aside = move_aside(file);
      if (!aside) return failure(OpenedStore::Status::Damaged, reason);
      log_error(std::string(options.label) + ": " + file.string() + " is damaged (" + reason +
                "); moved it to " + aside->string() + " and started " +
                std::string(options.fresh_start));
      continue;
    }

    OpenedStore out;
    out.status = OpenedStore::Status::Opened;
    out.db = std::move(db);
    return out;
  }
  return failure(OpenedStore::Status::Damaged, "damaged again after a fresh start");
}

}  // namespace engine::sqlite
