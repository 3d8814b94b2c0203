/*
 * Checks the world's lookups by tag and by name as objects are retagged, renamed, switched off and
 * destroyed. Only active objects that are not pending destruction count for a tag, and a parent's
 * state counts for its children. destroy() hides an object from the tag lookups at once but
 * removes it at the end of the frame, while destroy_now() removes it on the spot.
 */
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
  // The tag is set after creation, so the index has to pick the object up from set_tag() and not
  // from create().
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

  // The new tag begins with the old one, so a match by prefix would still find b under "enemy".
  b.set_tag("enemylarge");   // retagged away
  c.set_active(false);       // deactivated itself
  holder.set_active(false);  // deactivated through its parent
  // d was never switched off itself; it drops out only because its parent did.
  EXPECT_THAT(found("enemy"), UnorderedElementsAreArray({&a}));
  EXPECT_THAT(found("enemylarge"), UnorderedElementsAreArray({&b}));
  EXPECT_EQ(world().count_with_tag("enemy"), 1u);

  c.set_active(true);
  holder.set_active(true);
  // Only marks the object; the frame that follows carries the destruction out.
  world().destroy(a);
  frame();
  EXPECT_THAT(found("enemy"), UnorderedElementsAreArray({&c, &d}));
  EXPECT_EQ(world().count_with_tag("enemy"), 2u);

  // Takes the child d along at once, with no frame in between, though the holder itself has no
  // tag.
  world().destroy_now(holder);
  EXPECT_THAT(found("enemy"), UnorderedElementsAreArray({&c}));
  EXPECT_TRUE(found("nobody").empty());
}

TEST_F(TagIndexTest, FindWithTagSkipsObjectsPendingDestruction) {
  GameObject& first = tagged("first", "ps");
  GameObject& second = tagged("second", "ps");
  world().destroy(first);
  // No frame has run since the call, so the first object still exists but must already be passed
  // over.
  EXPECT_EQ(world().find_with_tag("ps"), &second);
  frame();
  EXPECT_EQ(world().find_with_tag("ps"), &second);
  world().destroy_now(second);
  EXPECT_EQ(world().find_with_tag("ps"), nullptr);
}

// find_with_tag, find_all_with_tag and count_with_tag see the same objects at
// every stage of a destruction: one marked for the end of the frame is already
// gone for all three, one with a delay stays for all three until it is due.
TEST_F(TagIndexTest, TheThreeLookupsAgreeThroughADestruction) {
  struct Case {
    const char* name;
    void (*destroy)(engine::World&, GameObject&);
    std::size_t before_due;  // found right after the call and 0.2 s later
  };
  // Three objects carry the tag, so 2 means the doomed one is no longer found. With a 0.5 s delay
  // it still counts 0.2 s after the call, hence 3.
  const Case cases[] = {
      {"destroy now", [](engine::World& w, GameObject& o) { w.destroy_now(o); }, 2},
      {"end of frame", [](engine::World& w, GameObject& o) { w.destroy(o); }, 2},
      {"after a delay", [](engine::World& w, GameObject& o) { w.destroy_after(o, 0.5f); }, 3},
  };
  const auto expect_agreement = [&](std::size_t count) {
    const std::vector<GameObject*> all = found("t");
    EXPECT_EQ(all.size(), count);
    EXPECT_EQ(world().count_with_tag("t"), count);
    GameObject* first = world().find_with_tag("t");
    // Ends only this check, not the test, since the macro returns from the lambda.
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->destroy_pending());
    // Asks that the single result be among the full list, without fixing which one it is.
    EXPECT_THAT(all, testing::Contains(first));
    for (GameObject* o : all) EXPECT_FALSE(o->destroy_pending()) << o->name();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject& doomed = tagged("doomed", "t");  // first in the tag's list
    tagged("b", "t");
    tagged("c", "t");
    c.destroy(world(), doomed);
    // Checked before any frame runs, when a marked object still exists.
    expect_agreement(c.before_due);
    advance(0.2);
    expect_agreement(c.before_due);
    // 0.2 + 0.4 = 0.6 s, past the 0.5 s delay.
    advance(0.4);  // the delay is due
    expect_agreement(2);
    // Empties the world so that the next case starts from its own three objects; leftovers would
    // raise each count.
    world().clear_all();
  }
}

TEST_F(TagIndexTest, NameIndexFollowsRenamesAndActivity) {
  GameObject& o = world().create("revivemenu");
  EXPECT_EQ(world().find_by_name("revivemenu"), &o);
  o.set_active(false);
  EXPECT_EQ(world().find_by_name("revivemenu"), nullptr);
  // The second argument lets inactive objects be found as well.
  EXPECT_EQ(world().find_by_name("revivemenu", true), &o);
  // Renamed while inactive: the index must still drop the old name and take the new one.
  o.set_name("menu");
  EXPECT_EQ(world().find_by_name("revivemenu", true), nullptr);
  EXPECT_EQ(world().find_by_name("menu", true), &o);
  world().destroy_now(o);
  EXPECT_EQ(world().find_by_name("menu", true), nullptr);
}

}  // namespace
