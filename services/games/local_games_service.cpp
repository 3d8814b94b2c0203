#include "services/games/local_games_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/sqlite/store_file.h"
#include "services/games/local_user.h"

namespace services::games {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS achievements ("
    "  id TEXT PRIMARY KEY,"
    "  steps INTEGER NOT NULL DEFAULT 0,"
    "  unlocked INTEGER NOT NULL DEFAULT 0,"
    "  unlocked_at INTEGER);"
    "CREATE TABLE IF NOT EXISTS scores ("
    "  leaderboard TEXT NOT NULL,"
    "  player TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  time INTEGER NOT NULL,"
    "  PRIMARY KEY (leaderboard, player));";

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point from_ms(std::int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace

LocalGamesService::LocalGamesService(const std::filesystem::path& store_file, GamesConfig config,
                                     engine::MainThreadQueue& main_thread)
    : config_(std::move(config)),
      main_thread_(main_thread),
      user_name_(resolve_local_user_name(config_.user_name)) {
  // Another process (the operator tool, a second game) may hold the write
  // lock for a moment; wait for it instead of failing the call. A damaged
  // file is reported and left in place (OnDamage::MoveAside would set it
  // aside and start afresh).
  const engine::sqlite::StoreOptions options{std::chrono::milliseconds(2000),
                                             engine::sqlite::OnDamage::Keep, "Games-service store",
                                             "with no achievements or scores"};
  auto opened = engine::sqlite::open_store(store_file, options);
  std::string error = opened.reason;
  if (opened.db && !opened.db->exec(kSchema, &error)) opened.db.reset();
  if (opened.db) {
    // Every kill reports four increments from the main thread. With a
    // write-ahead log and normal syncing a commit is a write, not a wait for
    // the disk; a crash of the game loses nothing committed, only a power cut
    // could lose the last moments.
    opened.db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    db_ = std::move(*opened.db);
    return;
  }
  engine::log_error("cannot open the games-service store " + store_file.string() + " (" + error +
                    "); achievements and scores are kept in memory only");
  persistent_ = false;
  auto memory = engine::sqlite::open_store(":memory:", options);
  if (memory.db) {
    db_ = std::move(*memory.db);
    db_.exec(kSchema);
  }
}

void LocalGamesService::activate(const ClientConfig&) {
  active_ = true;
}

void LocalGamesService::authenticate(Completion done) {
  signed_in_ = true;
  finish(std::move(done), true);
}

void LocalGamesService::finish(Completion done, bool ok) {
  if (done) main_thread_.post([done = std::move(done), ok] { done(ok); });
}

std::optional<LocalGamesService::Progress> LocalGamesService::load(const std::string& id) const {
  auto select = db_.cached("SELECT steps, unlocked, unlocked_at FROM achievements WHERE id = ?1");
  select->bind(1, id);
  Progress progress;
  if (select->step()) {
    progress.steps = select->column_int(0);
    progress.unlocked = select->column_int(1) != 0;
    if (!select->column_is_null(2)) progress.unlocked_at_ms = select->column_int(2);
  }
  if (select->failed()) return std::nullopt;
  return progress;
}

bool LocalGamesService::store(const std::string& id, const Progress& progress) {
  auto upsert = db_.cached(
      "INSERT INTO achievements (id, steps, unlocked, unlocked_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (id) DO UPDATE SET steps = excluded.steps, unlocked = excluded.unlocked, "
      "unlocked_at = excluded.unlocked_at");
  upsert->bind(1, id).bind(2, progress.steps).bind(3, progress.unlocked ? 1 : 0);
  if (progress.unlocked_at_ms)
    upsert->bind(4, *progress.unlocked_at_ms);
  else
    upsert->bind_null(4);
  if (upsert->run()) return true;
  engine::log_error("games-service store: cannot save achievement " + id + ": " +
                    upsert->error().message);
  return false;
}

bool LocalGamesService::advance_to(const AchievementConfig& achievement, std::int64_t steps) {
  auto progress = load(achievement.id);
  if (!progress) return false;
  const std::int64_t target = std::clamp<std::int64_t>(steps, 0, achievement.steps_to_unlock);
  if (target <= progress->steps && (progress->unlocked || target < achievement.steps_to_unlock))
    return true;
  progress->steps = std::max(progress->steps, target);
  if (!progress->unlocked && progress->steps >= achievement.steps_to_unlock) {
    progress->unlocked = true;
    progress->unlocked_at_ms = now_ms();
  }
  return store(achievement.id, *progress);
}

const AchievementConfig* LocalGamesService::incremental(std::string_view id,
                                                        std::string_view operation) {
  const auto* achievement = config_.find_achievement(id);
  if (!achievement) {
    engine::log_error(std::string(operation) + ": unknown achievement id \"" + std::string(id) +
                      "\"");
    return nullptr;
  }
  if (achievement->kind != AchievementKind::Incremental) {
    engine::log_error(std::string(operation) + ": achievement " + achievement->constant +
                      " is not incremental");
    return nullptr;
  }
  return achievement;
}

void LocalGamesService::report_progress(std::string_view id, double percent, Completion done) {
  const auto* achievement = config_.find_achievement(id);
  if (!achievement) {
    engine::log_error("report_progress: unknown achievement id \"" + std::string(id) + "\"");
    return finish(std::move(done), false);
  }
  bool ok = true;
  if (achievement->kind == AchievementKind::Incremental) {
    // NaN and negative progress move nothing.
    const double fraction = percent >= 0.0 ? std::min(percent, 100.0) / 100.0 : 0.0;
    ok = advance_to(*achievement,
                    static_cast<std::int64_t>(std::floor(fraction * achievement->steps_to_unlock)));
  } else if (percent >= 100.0) {
    auto progress = load(achievement->id);
    ok = progress.has_value();
    if (ok && !progress->unlocked) {
      progress->steps = 1;
      progress->unlocked = true;
      progress->unlocked_at_ms = now_ms();
      ok = store(achievement->id, *progress);
    }
  }
  finish(std::move(done), ok);
}

void LocalGamesService::increment(std::string_view id, std::int32_t steps, Completion done) {
  const auto* achievement = incremental(id, "increment");
  if (!achievement) return finish(std::move(done), false);
  if (steps < 0) {
    engine::log_error("increment: negative step count for " + achievement->constant);
    return finish(std::move(done), false);
  }
  auto progress = load(achievement->id);
  const bool ok = progress && advance_to(*achievement, progress->steps + steps);
  finish(std::move(done), ok);
}

void LocalGamesService::set_steps_at_least(std::string_view id, std::int32_t steps,
                                           Completion done) {
  const auto* achievement = incremental(id, "set_steps_at_least");
  if (!achievement) return finish(std::move(done), false);
  finish(std::move(done), advance_to(*achievement, steps));
}

void LocalGamesService::report_score(std::int64_t score, std::string_view leaderboard_id,
                                     Completion done) {
  if (!config_.find_leaderboard(leaderboard_id)) {
    engine::log_error("report_score: unknown leaderboard id \"" + std::string(leaderboard_id) +
                      "\"");
    return finish(std::move(done), false);
  }
  // Only a strictly better score replaces the best, so a tie keeps the time
  // it was first reached.
  auto upsert = db_.cached(
      "INSERT INTO scores (leaderboard, player, score, time) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (leaderboard, player) DO UPDATE SET score = excluded.score, "
      "time = excluded.time WHERE excluded.score > scores.score");
  upsert->bind(1, leaderboard_id).bind(2, user_name_).bind(3, score).bind(4, now_ms());
  const bool ok = upsert->run();
  if (!ok) engine::log_error("games-service store: cannot save score: " + upsert->error().message);
  finish(std::move(done), ok);
}

void LocalGamesService::show_achievements_ui() {
  screen_request_ = Screen::Achievements;
}

void LocalGamesService::show_leaderboard_ui() {
  screen_request_ = Screen::Leaderboard;
}

std::optional<Screen> LocalGamesService::take_screen_request() {
  return std::exchange(screen_request_, std::nullopt);
}

std::string LocalGamesService::local_user_name() const {
  return user_name_;
}

std::vector<AchievementView> LocalGamesService::achievements() const {
  std::vector<AchievementView> views;
  views.reserve(config_.achievements.size());
  for (const auto& a : config_.achievements) {
    AchievementView view{a.id, a.constant,        a.title, a.description, a.kind,
                         0,    a.steps_to_unlock, false,   std::nullopt};
    if (const auto progress = load(a.id)) {
      view.steps =
          a.kind == AchievementKind::Incremental ? static_cast<std::int32_t>(progress->steps) : 0;
      view.unlocked = progress->unlocked;
      if (progress->unlocked_at_ms) view.unlocked_at = from_ms(*progress->unlocked_at_ms);
    }
    views.push_back(std::move(view));
  }
  return views;
}

std::vector<LeaderboardRow> LocalGamesService::leaderboard(std::string_view id) const {
  std::vector<LeaderboardRow> rows;
  auto select = db_.cached(
      "SELECT player, score, time FROM scores WHERE leaderboard = ?1 "
      "ORDER BY score DESC, time ASC, player ASC");
  select->bind(1, id);
  while (select->step()) {
    LeaderboardRow row{static_cast<int>(rows.size()) + 1, select->column_text(0),
                       select->column_int(1), from_ms(select->column_int(2))};
    if (!rows.empty() && rows.back().score == row.score) row.rank = rows.back().rank;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace services::games
