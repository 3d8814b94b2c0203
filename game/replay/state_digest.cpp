/*
 * Feeds chosen pieces of world state, value by value, into one running 64-bit hash. Floats go in
 * by bit pattern, so even a last-bit difference normally changes the result. The order of the
 * feeds is part of the digest: adding, dropping or moving one makes it disagree with digests
 * stored before the change.
 */
#include "game/replay/state_digest.h"

#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/scene_manager.h"
#include "engine/core/std_compat.h"
#include "engine/core/world.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"

namespace korvan {

namespace {

// FNV-1a, 64 bits, folded to 32 at the end.
struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 0x100000001b3ull;
    }
  }
  void u32(std::uint32_t v) { bytes(&v, sizeof v); }
  void f32(float v) { u32(engine::bit_cast<std::uint32_t>(v)); }
  // The length goes in first, so "ab" then "c" hashes differently from "a" then "bc".
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
};

}  // namespace

std::uint32_t run_state_digest(engine::Engine& e) {
  Fnv f;
  engine::World& w = e.world();
  f.u32(static_cast<std::uint32_t>(e.scenes().current()));
  f.f32(e.clock().level_time());
  f.f32(e.clock().time_scale());
  // A missing label or spawner feeds nothing, not a zero.
  if (auto* o = w.find_by_name("ScoreText", true))
    if (auto* t = o->get<engine::Text>()) f.text(t->text);
  if (auto* ps = w.find_component<PlayerSpawner>(true)) f.u32(static_cast<std::uint32_t>(ps->k1));
  if (auto* turret = w.find_by_name("Player", true)) {
    f.u32(turret->active() ? 1 : 0);
    f.f32(turret->transform().rotation());
  }
  static thread_local std::vector<engine::GameObject*> found;
  for (std::string_view tag : {names::tag::kEnemy, names::tag::kEnemyLarge, names::tag::kBullet,
                               names::tag::kBulletEnemy, names::tag::kBulletEnemyLarge}) {
    w.find_all_with_tag(tag, found);
    // The count separates the tag groups, and the poses follow in the order the search returned
    // them, so the same objects listed differently give another digest.
    f.u32(static_cast<std::uint32_t>(found.size()));
    for (engine::GameObject* o : found) {
      const engine::Vec2 p = o->transform().position();
      f.f32(p.x);
      f.f32(p.y);
      f.f32(o->transform().rotation());
    }
  }
  // The high half is mixed into the low one, so the cast does not simply discard it.
  return static_cast<std::uint32_t>(f.h ^ (f.h >> 32));
}

}  // namespace korvan
