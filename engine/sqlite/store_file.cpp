/*
 * Opens a store's file and decides whether it is used, used read-only, reported as unusable, or
 * set aside for a fresh one. open_store() goes through the steps in order: open, a read or
 * integrity check, table shapes, version and migration, then the store's own verify. The checks
 * share one Verdict, and later steps run only while it is Good. Damage is kept apart from other
 * failures throughout, because only damage may lead to a file being renamed; a locked file stays
 * where it is.
 */
#include "engine/sqlite/store_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <system_error>
#include <utility>

#include "engine/core/log.h"

namespace engine::sqlite {
namespace {

// Local time as eight digits, a dash and six digits: 15 characters, which fit the buffer with room
// to spare. strftime() returns that length without the NUL.
std::string now_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return std::string(buf, n);
}

bool side_file_exists(const std::filesystem::path& file, const char* suffix) {
  std::filesystem::path side = file;
  side += suffix;
  std::error_code ec;
  // When the lookup itself fails the file counts as present. The caller opens a database as
  // immutable only if both side files are surely absent, since that mode would ignore what a -wal
  // file holds.
  return std::filesystem::exists(side, ec) || ec;
}

// Leaves db empty and code at 0; callers that have an SQLite code set it afterwards.
OpenedStore failure(OpenedStore::Status status, std::string reason) {
  OpenedStore out;
  out.status = status;
  out.reason = std::move(reason);
  return out;
}

}  // namespace

// The check yields a single row "ok" or a row for each problem, of which the first becomes the
// reason. An error while stepping is sorted by its code: a corrupt file is Damaged, a busy one is
// Failed and so is never set aside.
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
  // The database goes first: if it cannot be renamed, its journals are left beside it untouched.
  // The file must be closed by then.
  std::filesystem::rename(file, aside, ec);
  if (ec) return std::nullopt;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path side = file;
    side += suffix;
    if (std::filesystem::exists(side, ec)) {
      // The suffix goes after the new name, so SQLite still finds the journal that belongs to the
      // set-aside file.
      std::filesystem::path side_aside = aside;
      side_aside += suffix;
      std::filesystem::rename(side, side_aside, ec);
    }
  }
  return aside;
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Brings the file from its version to the schema's in one transaction, which
// also keeps a second process from migrating the same file at the same time.
bool migrate(Database& db, const Schema& schema, Error& error) {
  // Takes the write lock before the version is read. A second process waits here, then reads the
  // version the first one committed and has nothing left to run.
  Transaction transaction(db);
  if (!transaction.open()) {
    error = transaction.error();
    return false;
  }
  const auto from = db.user_version(&error);
  if (!from) return false;
  // With a file at version 1 and three migrations this runs migrations[1] and migrations[2], then
  // stores 3. The migrations' SQL must not begin or commit a transaction, as it already runs
  // inside this one.
  for (int v = *from; v < schema.version(); ++v) {
    if (!db.exec(schema.migrations[static_cast<std::size_t>(v)], &error)) return false;
  }
  if (*from < schema.version() &&
      !db.exec("PRAGMA user_version = " + std::to_string(schema.version()), &error))
    return false;
  if (!transaction.commit()) {
    error = transaction.error();
    return false;
  }
  return true;
}

}  // namespace

Verdict check_shape(Database& db, const Schema& schema, std::string& reason) {
  for (const TableShape& table : schema.tables) {
    Statement info(db, "SELECT name FROM pragma_table_info(?1)");
    info.bind(1, table.name);
    std::vector<std::string> found;
    while (info.step()) found.push_back(info.column_text(0));
    if (info.failed()) {
      reason = info.error().message;
      return is_damage(info.error().code) ? Verdict::Damaged : Verdict::Failed;
    }
    if (found.empty()) continue;  // not there yet: a migration makes it
    for (std::string_view column : table.columns) {
      // Only missing names count: extra columns, their order and their types are not looked at. A
      // table with (a, b) fails when (a, c) is expected, because c is absent.
      if (std::find(found.begin(), found.end(), column) != found.end()) continue;
      std::vector<std::string> wanted(table.columns.begin(), table.columns.end());
      reason = "its table " + std::string(table.name) + " has the columns (" + joined(found) +
               "), not (" + joined(wanted) + ")";
      return Verdict::Damaged;
    }
  }
  return Verdict::Good;
}

OpenedStore open_store(const std::filesystem::path& file, const StoreOptions& options,
                       const Verify& verify) {
  // Two tries: the file as found, then a fresh one once a damaged file is set aside.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Error error;
    auto db = Database::open(file, options.busy_timeout, error);
    // Why the file can be read but not written, when so.
    std::optional<std::string> read_only;
    // Closes the current connection before opening the new one. The separate ro_error keeps the
    // first failure in `error` for the caller, and read_only is set even if the reopening fails,
    // because the newer-version case takes its reason from there.
    const auto reopen_read_only = [&](std::string why) {
      db.reset();
      Error ro_error;
      db = Database::open(file, options.busy_timeout, ro_error, Database::Access::ReadOnly);
      read_only = std::move(why);
      return db.has_value();
    };
    if (!db) {
      // A file that exists but cannot be opened for writing (a read-only
      // folder or file) still shows what it holds.
      std::error_code ec;
      // A read-only open cannot create a file, so a missing one is reported straight away with the
      // error of the first open.
      if (!std::filesystem::exists(file, ec) || !reopen_read_only(error.message)) {
        auto out = failure(OpenedStore::Status::CannotOpen, std::move(error.message));
        out.code = error.code;
        return out;
      }
    }

    // SQLite opens a file it may not write (its own permissions, an
    // immutable file) read-only without a word: say so, as for the rest.
    if (!read_only && db->read_only()) read_only = "the file cannot be written";

    std::string reason;
    Verdict verdict = Verdict::Good;
    // Captures by reference, so it can run again on whichever connection db holds by then. With
    // OnDamage::Keep a damaged file also comes back as Failed here, and is reported as CannotOpen
    // below.
    const auto check = [&] {
      if (options.on_damage == OnDamage::MoveAside) return check_integrity(*db, reason);
      if (db->check_readable(error)) return Verdict::Good;
      reason = error.message;
      return Verdict::Failed;
    };
    verdict = check();
    // A write-ahead-log file closed cleanly (no -wal or -shm file beside
    // it) in a folder that cannot be written: SQLite cannot make the -shm
    // file it reads through, but the file alone holds everything.
    if (verdict == Verdict::Failed && (db->last_error().code & 0xFF) == SQLITE_CANTOPEN &&
        !side_file_exists(file, "-wal") && !side_file_exists(file, "-shm")) {
      // Takes the first failure out of reason, so the second check starts with an empty one, and
      // keeps it for the read-only explanation.
      const std::string why = std::exchange(reason, {});
      db.reset();
      Error immutable_error;
      db = Database::open(file, options.busy_timeout, immutable_error, Database::Access::Immutable);
      if (db) {
        // Being set also stops the migration below, which could not write through an immutable
        // connection.
        read_only = "its folder cannot be written: " + why;
        verdict = check();
      }
    }
    if (verdict == Verdict::Failed && options.on_damage == OnDamage::Keep) {
      auto out = failure(OpenedStore::Status::CannotOpen, std::move(reason));
      out.code = error.code;
      return out;
    }
    if (verdict == Verdict::Good && options.schema) {
      verdict = check_shape(*db, *options.schema, reason);
      if (verdict == Verdict::Good) {
        const auto version = db->user_version(&error);
        if (!version) {
          verdict = Verdict::Failed;
          reason = error.message;
        } else if (*version > options.schema->version()) {
          // For a file at version 5 and a schema of 3 the writable connection is replaced, so
          // neither verify nor the store can write through it.
          if (!reopen_read_only("it was written by a newer version of the game (schema " +
                                std::to_string(*version) + ", this one knows " +
                                std::to_string(options.schema->version()) + ")")) {
            verdict = Verdict::Failed;
            reason = *read_only;
          }
        } else if (!read_only && *version < options.schema->version() &&
                   !migrate(*db, *options.schema, error)) {
          // A lock is likely to pass, so the store is not opened read-only for it; the code lets
          // the caller recognize it with is_busy() and try again.
          if (is_busy(error.code)) {
            auto out = failure(OpenedStore::Status::CannotRead, std::move(error.message));
            out.code = error.code;
            return out;
          }
          // Cannot be written now (read-only, full): show what it holds.
          if (!reopen_read_only(error.message)) {
            verdict = Verdict::Failed;
            reason = error.message;
          }
        }
      }
    }
    // Runs last, on the connection the store will receive, with migrations done unless the store
    // is read-only. A Damaged answer is treated like corruption and can get the file set aside.
    if (verdict == Verdict::Good && verify) verdict = verify(*db, reason);

    if (verdict == Verdict::Failed) {
      auto out = failure(OpenedStore::Status::CannotRead, reason);
      // db is empty when a reopening failed, and then there is no connection to ask for a code.
      out.code = db ? db->last_error().code : 0;
      return out;
    }
    if (verdict == Verdict::Damaged) {
      db.reset();  // closed before it is renamed
      // A file that is damaged on the second try is not moved, so one call sets aside at most one
      // file. With OnDamage::Keep this point is reached through the table shapes or verify.
      if (options.on_damage == OnDamage::Keep || attempt > 0)
        return failure(OpenedStore::Status::Damaged, reason);
      const auto aside = move_aside(file);
      if (!aside) return failure(OpenedStore::Status::Damaged, reason);
      log_error(std::string(options.label) + ": " + file.string() + " is damaged (" + reason +
                "); moved it to " + aside->string() + " and started " +
                std::string(options.fresh_start));
      // The name is free now, so the next pass creates an empty file there and takes it through
      // the same checks and migrations.
      continue;
    }

    OpenedStore out;
    out.status = read_only ? OpenedStore::Status::ReadOnly : OpenedStore::Status::Opened;
    if (read_only) out.reason = *read_only;
    out.db = std::move(db);
    return out;
  }
  return failure(OpenedStore::Status::Damaged, "damaged again after a fresh start");
}

}  // namespace engine::sqlite
