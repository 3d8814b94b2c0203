/*
 * Extends a highscore row prefab so that each row it builds is also a button that opens a replay.
 * The labels are read at the click, not at the build, so text filled in later is what gets passed.
 */
#include "game/replay/replay_rows.h"

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"

namespace korvan {

namespace {

std::string_view label_of(engine::GameObject& row, std::string_view child) {
  for (engine::GameObject* c : row.transform().children())
    if (c->name() == child)
      if (auto* t = c->get<engine::Text>()) return t->text;
  return {};
}

}  // namespace

engine::Prefab opening_replay(const engine::Prefab& row) {
  return engine::Prefab(row.name(), [row](engine::GameObject& root) {
    row.build(root);
    auto& button = root.add<engine::Button>();
    // The handler holds a reference it can test, in case the row is gone.
    engine::ObjectRef self(root);
    engine::Engine* e = &root.world().engine();
    button.on_click.push_back([self, e] {
      engine::GameObject* o = self.get();
      auto* opener = e->service<ReplayOpener>();
      if (o && opener) opener->open_replay(label_of(*o, "scoreText"), label_of(*o, "nameText"));
    });
  });
}

}  // namespace korvan
