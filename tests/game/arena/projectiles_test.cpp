/*
 * Checks the three bullet behaviours in a bare engine that holds little more than a camera shake.
 * One helper assembles the bullets; the contact rules are then fed directly to their behaviours,
 * while flight and real collisions go through physics steps. A contact only marks a bullet for
 * removal, so the tests read destroy_pending within the frame and object handles after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "engine/scene/camera_shake.h"
#include "game/arena/shoot.h"
#include "game/arena/shootenemy.h"
#include "game/arena/shootenemylarge.h"
#include "game/core/names.h"
#include "tests/support/engine_fixture.h"

namespace {

enum class Kind { Player, Small, Large };

class ProjectilesTest : public testing_support::EngineFixture {
 protected:
  ProjectilesTest() { shake = &engine.world().create("camera").add<engine::CameraShake>(); }

  // A bullet of `kind` at `position` facing `rotation`, as its template makes it.
  engine::GameObject& bullet(Kind kind, engine::Vec2 position = {}, float rotation = 0) {
    auto& w = engine.world();
    // The build bracket holds creation back until end_build, so the behaviour does not start
    // before its body reference is set.
    w.begin_build();
    auto& o = w.create("bullet");
    o.transform().set_position(position);
    o.transform().set_rotation(rotation);
    auto& body = o.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
    body.contacts_only = true;
    o.add<engine::Collider2D>(0.1f);
    switch (kind) {
      case Kind::Player:
        o.set_tag(names::tag::kBullet);
        o.add<shoot>().bullet = &body;
        break;
      case Kind::Small:
        o.set_tag(names::tag::kBulletEnemy);
        o.add<shootenemy>().bulletenemy = &body;
        break;
      case Kind::Large:
        o.set_tag(names::tag::kBulletEnemyLarge);
        o.add<shootenemylarge>().bulletenemy = &body;
        break;
    }
    w.end_build();
    return o;
  }

  void touch(engine::GameObject& b, std::string_view tag) {
    auto& other = engine.world().create("other");
    other.set_tag(tag);
    // The cast passes over components that are not behaviours, so each behaviour on the bullet
    // gets the contact without a collision having to happen.
    for (const auto& c : b.components()) {
      if (auto* behaviour = dynamic_cast<engine::Behaviour*>(c.get()))
        behaviour->on_contact({nullptr, &other});
    }
    engine.world().destroy_now(other);
  }

  engine::Ref<engine::CameraShake> shake;
};

TEST_F(ProjectilesTest, ContactRulesByTag) {
  struct Case {
    std::string_view tag;
    bool player_removed, player_shakes, small_removed, large_removed;
  };
  // The exceptions matter most here: a planet removes a player bullet without a shake, the
  // player's tag leaves player bullets alone, and large-enemy bullets survive the two large-enemy
  // tags that remove small ones.
  const Case cases[] = {
      {names::tag::kPlayer, false, false, true, true},
      {names::tag::kBullet, true, true, true, true},
      {names::tag::kBulletEnemy, true, true, true, true},
      {names::tag::kBulletEnemyLarge, true, true, true, false},
      {names::tag::kEnemy, true, true, true, true},
      {names::tag::kEnemyLarge, true, true, true, false},
      {names::tag::kPlanet, true, false, true, true},
      {"", false, false, false, false},
      {names::tag::kRunController, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The shake counter runs on over the whole table, so each row compares a difference and not
    // the total.
    const int shakes = shake->shakes_started();
    // The bullets stand 3 units apart with colliders of 0.1, so the frame at the end of the row
    // adds no contacts of its own.
    engine::GameObject& player = bullet(Kind::Player, {0, 0});
    engine::GameObject& small = bullet(Kind::Small, {3, 0});
    engine::GameObject& large = bullet(Kind::Large, {6, 0});
    touch(player, c.tag);
    touch(small, c.tag);
    touch(large, c.tag);
    EXPECT_EQ(player.destroy_pending(), c.player_removed);
    EXPECT_EQ(shake->shakes_started() - shakes, c.player_shakes ? 1 : 0);
    EXPECT_EQ(small.destroy_pending(), c.small_removed);
    EXPECT_EQ(large.destroy_pending(), c.large_removed);
    // Handles are taken before the frame because a plain reference is no longer usable once its
    // object is removed, whereas a handle then tests false.
    const engine::ObjectRef refs[] = {&player, &small, &large};
    frame();  // removals happen at the end of the frame
    EXPECT_EQ(!refs[0], c.player_removed);
    for (const engine::ObjectRef& o : refs) {
      if (o) engine.world().destroy_now(*o);
    }
  }
}

TEST_F(ProjectilesTest, BulletsFlyAlongTheirFacingAtSpeedTimesTheStep) {
  for (Kind kind : {Kind::Player, Kind::Small, Kind::Large}) {
    engine::GameObject& b = bullet(kind, {0, 0}, 90);
    EXPECT_EQ(b.get<engine::RigidBody2D>()->velocity(), (engine::Vec2{0, 0}))
        << "at rest until its first setting";
    advance(0.1);
    const engine::Vec2 v = b.get<engine::RigidBody2D>()->velocity();
    EXPECT_NEAR(v.x, -0.2f, 1e-5f);  // facing +90: along -x, 10 x 0.02 units per second
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    // At 0.2 units per second the bullet covers about 0.02 in this time, so only the direction of
    // the move is checked.
    EXPECT_LT(b.transform().position().x, 0.0f);
    engine.world().destroy_now(b);
  }
}

TEST_F(ProjectilesTest, APlayerBulletFiredAtTimeScaleZeroWaitsAtItsMuzzle) {
  engine.clock().set_time_scale(0);
  engine::GameObject& b = bullet(Kind::Player, {1, 1});
  advance(1.0);
  EXPECT_EQ(b.transform().position(), (engine::Vec2{1, 1}));
  engine.clock().set_time_scale(1);
  advance(0.5);
  EXPECT_GT(b.transform().position().y, 1.0f);
}

TEST_F(ProjectilesTest, PlayerAndSmallEnemyBulletsThatMeetRemoveEachOther) {
  // Both pairs face each other at close range. At 0.2 units per second each bullet moves about
  // 0.04 in 0.2 s, so the gap of 0.15 shrinks to about 0.07, against colliders of 0.1.
  const engine::ObjectRef player = &bullet(Kind::Player, {0, 0}, 0);
  const engine::ObjectRef small = &bullet(Kind::Small, {0, 0.15f}, 180);
  const engine::ObjectRef large = &bullet(Kind::Large, {5, 0}, 0);
  const engine::ObjectRef large_too = &bullet(Kind::Large, {5, 0.1f}, 180);
  advance(0.2);
  EXPECT_FALSE(player);
  EXPECT_FALSE(small);
  // Two bullets go but only one shake starts, because the small enemy bullet's own contact adds
  // none.
  EXPECT_EQ(shake->shakes_started(), 1);
  EXPECT_TRUE(large) << "large-enemy bullets pass each other";
  EXPECT_TRUE(large_too);
}

}  // namespace
