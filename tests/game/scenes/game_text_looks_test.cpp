// The game scene's list of text sizes, which its loading prepares the glyph
// atlases from, covers every text the scene can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "tests/game/game_scene_fixture.h"

namespace {

using testing_support::GameSceneFixture;

class GameTextLooks : public GameSceneFixture {};

bool listed(float size, bool bold) {
  const auto looks = scenes::game_text_looks();
  return std::any_of(looks.begin(), looks.end(),
                     [&](const scenes::TextLook& l) { return l.size == size && l.bold == bold; });
}

TEST_F(GameTextLooks, EveryTextOfTheGameSceneHasItsSizeListed) {
  load(names::scene::kGame);
  frame();
  int seen = 0;
  engine.world().for_each_object([&](engine::GameObject& o) {
    // Hidden texts count too: the pause, revive and run-end menus open later.
    if (auto* t = o.get<engine::Text>()) {
      ++seen;
      EXPECT_TRUE(listed(t->size, t->bold))
          << o.name() << ": " << t->size << (t->bold ? " bold" : "");
    }
    if (auto* f = o.get<engine::TextField>()) {
      ++seen;
      EXPECT_TRUE(listed(f->style.text_size, false)) << o.name() << ": " << f->style.text_size;
    }
  });
  EXPECT_GT(seen, 10);
  for (engine::Component* c : engine.world().components_of_type<engine::Canvas>()) {
    const auto& ref = static_cast<engine::Canvas*>(c)->reference;
    EXPECT_EQ(ref.x, scenes::kGameCanvasReference.x) << c->object().name();
    EXPECT_EQ(ref.y, scenes::kGameCanvasReference.y) << c->object().name();
  }
}

}  // namespace
