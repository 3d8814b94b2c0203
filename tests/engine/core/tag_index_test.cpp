#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using testing::UnorderedElementsAreArray;

class TagIndexTest : public testing_support::EngineFixture {
 protected:
  engine::World& world() { return engine.world(); }
  std::vector<GameObject*> found(const char* tag) {
    std::vector<GameObject*> out{nullptr};  // the call must clear what it is given
    world().find_all_with_tag(tag, out);
    return out;
  }
  GameObject& tagged(const char* name, const char* tag, GameObject* parent = nullptr) {
    GameObject& o = world().create(name, parent);
    o.set_tag(tag);
    return o;
  }
};

TEST_F(TagIndexTest, FindsExactlyTheActiveTaggedObjects) {
  GameObject& a = tagged("a", "enemy");
  GameObject& b = tagged("b", "enemy");
  GameObject& c = tagged("c", "enemy");
  GameObject& holder = world().create("holder");
  GameObject& d = tagged("d", "enemy", &holder);
  tagged("other", "bullet");
  EXPECT_THAT(found("enemy"), UnorderedElementsAreArray({&a, &b, &c, &d}));

  b.set_tag("enemylarge");   // retagged away
  c.set_active(false);       // deactivated itself
  holder.set_active(false);  // deactivated through its parent
  EXPECT_THAT(found("enemy"), UnorderedElementsAreArray({&a}));
  EXPECT_THAT(found("enemylarge"), UnorderedElementsAreArray({&b}));
  EXPECT_EQ(world().count_with_tag("enemy"), 1u);

  c.set_active(true);
  holder.set_active(true);
  world().destroy(a);
  frame();
  EXPECT_THAT(found("enemy"), UnorderedElementsAreArray({&c, &d}));
  EXPECT_EQ(world().count_with_tag("enemy"), 2u);

  world().destroy_now(holder);
  EXPECT_THAT(found("enemy"), UnorderedElementsAreArray({&c}));
  EXPECT_TRUE(found("nobody").empty());
}

TEST_F(TagIndexTest, FindWithTagSkipsObjectsPendingDestruction) {
  GameObject& first = tagged("first", "ps");
  GameObject& second = tagged("second", "ps");
  world().destroy(first);
  EXPECT_EQ(world().find_with_tag("ps"), &second);
  frame();
  EXPECT_EQ(world().find_with_tag("ps"), &second);
  world().destroy_now(second);
  EXPECT_EQ(world().find_with_tag("ps"), nullptr);
}

TEST_F(TagIndexTest, NameIndexFollowsRenamesAndActivity) {
  GameObject& o = world().create("revivemenu");
  EXPECT_EQ(world().find_by_name("revivemenu"), &o);
  o.set_active(false);
  EXPECT_EQ(world().find_by_name("revivemenu"), nullptr);
  EXPECT_EQ(world().find_by_name("revivemenu", true), &o);
  o.set_name("menu");
  EXPECT_EQ(world().find_by_name("revivemenu", true), nullptr);
  EXPECT_EQ(world().find_by_name("menu", true), &o);
  world().destroy_now(o);
  EXPECT_EQ(world().find_by_name("menu", true), nullptr);
}

}  // namespace
