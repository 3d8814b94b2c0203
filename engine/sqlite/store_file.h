#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sqlite/database.h"

// Opening a store's file: the integrity check, the store's own check of what
// the file holds, and a damaged file moved aside so a fresh one can start.
namespace engine::sqlite {

// What a check of a file found.
enum class Verdict {
  Good,
  Damaged,  // not a database, corrupt, or not a file this store wrote
  Failed,   // could not be read for another reason (locked, out of memory...)
};

// The store's own look at a freshly opened file (its tables and their
// columns, loading what it keeps in memory). `reason` is filled unless Good.
using Verify = std::function<Verdict(Database&, std::string& reason)>;

enum class OnDamage {
  // The file is only opened and its schema read; a damaged file is reported
  // (Status::CannotOpen or Status::Damaged) and left in place.
  Keep,
  // The file's integrity is checked too; a damaged file is renamed to
  // "<file>.damaged-<YYYYMMDD-HHMMSS>" (its journal with it), one line says
  // so, and a fresh file is opened in its place.
  MoveAside,
};

// A table as the store expects to find it: a table of that name with other
// columns means the file is not one this store wrote.
struct TableShape {
  std::string_view name;
  std::vector<std::string_view> columns;
};

// What a store's file holds and how it got there. The version is kept in the
// file (PRAGMA user_version). `migrations[v]` takes a file from version v to
// v + 1 in one transaction; `migrations[0]` creates the tables of an empty
// file and, written with IF NOT EXISTS, adopts a file from before versions
// were kept. A file of a newer version than the store knows is opened
// read-only (Status::ReadOnly), so an older game never rewrites it.
struct Schema {
  std::vector<std::string_view> migrations;
  std::vector<TableShape> tables;
  int version() const { return static_cast<int>(migrations.size()); }
};

struct StoreOptions {
  std::chrono::milliseconds busy_timeout{1000};
  OnDamage on_damage = OnDamage::Keep;

  // The line logged when a damaged file is moved aside reads
  // "<label>: <file> is damaged (<reason>); moved it to <aside> and started <fresh_start>".
  std::string_view label;
  std::string_view fresh_start;
  // Checked (table shapes) and brought up to date (migrations) after the
  // integrity check and before `verify`. May be null.
  const Schema* schema = nullptr;
};

struct OpenedStore {
  enum class Status {
    Opened,      // `db` is ready
    ReadOnly,    // `db` is open read-only: what is stored can be read, nothing written
    CannotOpen,  // the file could not be opened (or, with OnDamage::Keep, read at all)
    CannotRead,  // a check failed for another reason than damage
    Damaged,     // damaged and left in place (OnDamage::Keep, or it could not be moved)
  };
  Status status = Status::CannotOpen;
  std::optional<Database> db;
  std::string reason;  // why, unless Opened
  int code = 0;        // SQLite's code for the failure, where there was one (is_busy()...)
};

// Opens `file` and checks it; `verify` (may be empty) runs after the
// integrity check, and again on the fresh file when a damaged one was moved
// aside. The folder must exist.
OpenedStore open_store(const std::filesystem::path& file, const StoreOptions& options,
                       const Verify& verify = {});

// Whether every table of `schema` that the file holds has the columns the
// store expects (Damaged, naming the table, when not).
Verdict check_shape(Database& db, const Schema& schema, std::string& reason);

// SQLite's quick integrity check of the whole file.
Verdict check_integrity(Database& db, std::string& reason);

// Renames `file` (and any journal beside it, which would otherwise be
// replayed into a new file) to damaged_file_name(file, <now>). The new name,
// or nullopt when the rename failed.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file);

// "<file>.damaged-<stamp>", with "-2", "-3"... when that name is taken, so an
// earlier set-aside file is never replaced.
std::filesystem::path damaged_file_name(const std::filesystem::path& file,
                                        const std::string& stamp);

}  // namespace engine::sqlite
