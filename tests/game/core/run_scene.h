#pragma once

// A small game scene for the run's behaviours: the turret on its spawn point,
// the run controller on "ps" with every field wired, the revive and pause
// menus, the score labels, a table panel, a blur effect and the flag holder.
// Objects start as the game scene starts them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/prefs/preferences.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/camera_shake.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/arena/player.h"
#include "game/arena/player_shoot.h"
#include "game/arena/shoot.h"
#include "game/arena/shootenemy.h"
#include "game/core/highscore_table.h"
#include "game/core/lbingame.h"
#include "game/core/pause_menu.h"
#include "game/core/player_spawner.h"
#include "tests/services/fake_games_service.h"
#include "tests/support/engine_fixture.h"

namespace run_test {

using Calls = std::vector<services::games::RecordingGamesService::Call>;
using CallKind = services::games::RecordingGamesService::CallKind;

inline constexpr engine::Color kTurretColour{0.2f, 0.8f, 1.0f, 1.0f};

// A table row as the scenes make it: five children under a UI root.
inline engine::Prefab highscore_row() {
  return engine::Prefab("highscoreEntryTemplate", [](engine::GameObject& row) {
    auto& w = row.world();
    row.set_name("highscoreEntryTemplate");
    row.add<engine::UIElement>();
    for (const char* label : {"posText", "scoreText", "nameText"})
      w.create(label, &row).add<engine::Text>();
    w.create("background", &row).add<engine::Image>();
    w.create("trophy", &row).add<engine::Image>();
  });
}

// An enemy bullet of either kind, flying nowhere.
inline engine::Prefab enemy_bullet(const std::string& tag) {
  return engine::Prefab(tag, [tag](engine::GameObject& o) {
    o.set_tag(tag);
    auto& body = o.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
    body.contacts_only = true;
    o.add<engine::Collider2D>(0.1f);
    o.add<shootenemy>().speed = 0;
  });
}

// The player's bullet, tagged "bullet".
inline engine::Prefab player_bullet() {
  return engine::Prefab("bullet", [](engine::GameObject& o) {
    o.set_tag("bullet");
    auto& body = o.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
    body.contacts_only = true;
    o.add<engine::Collider2D>(0.1f);
    o.add<shoot>().bullet = &body;
  });
}

inline engine::Prefab table_panel() {
  return engine::Prefab("table", [](engine::GameObject& panel) {
    auto& w = panel.world();
    auto& container = w.create("highscoreEntryContainer", &panel);
    container.add<engine::UIElement>();
    w.instantiate(highscore_row(), {}, 0, &container);
    panel.add<HighscoreTable>().entryTemplatePrefab = highscore_row();
  });
}

struct RunScene {
  explicit RunScene(engine::Engine& e) : engine(e) {
    auto& w = e.world();
    w.begin_build();
    auto& camera = w.create("camera");
    camerastart = &camera.add<engine::Animator>();
    shake = &camera.add<engine::CameraShake>();
    blur = &w.create("blur").add<engine::BlurEffect>();
    auto& lb = w.create("lb");
    lb.set_tag("lb");
    flags = &lb.add<lbingame>();

    spawn = &w.create("spawn");
    auto& turret = w.create("player", spawn.get());
    turret.set_tag("player");
    turret.add<engine::RigidBody2D>(engine::BodyType::Kinematic);
    collider = &turret.add<engine::Collider2D>(
        std::vector<engine::Vec2>{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
    sprite = &turret.add<engine::SpriteRenderer>();
    sprite->color = kTurretColour;
    animator = &turret.add<engine::Animator>();
    turn = &turret.add<Player>();
    gun = &turret.add<PlayerShoot>();
    muzzle = &w.create("muzzle", &turret);
    muzzle->transform().set_local_position({0, 0.6f});
    muzzle2 = &w.create("muzzle2", &turret);
    muzzle2->transform().set_local_position({0.3f, 0.6f});
    muzzle2->set_active(false);
    player = &turret;
    reference = &w.create("reference").add<engine::SpriteRenderer>();
    reference->color = kTurretColour;

    auto& canvas = w.create("canvas");
    auto object = [&](const char* name, bool shown) {
      auto& o = w.create(name, &canvas);
      o.set_active(shown);
      return engine::ObjectRef(o);
    };
    auto label = [&](const char* name, const char* text) {
      auto& l = w.create(name, &canvas).add<engine::Text>();
      l.text = text;
      return &l;
    };
    gamecanvas = object("gamecanvas", true);
    fire_button = &w.create("fire", gamecanvas.get()).add<engine::Button>();
    tryagain_button = object("tryagain", true);
    revivemenu = object("revivemenu", false);
    revivebg = object("revivebg", false);
    pausemenu = object("pausemenu", false);
    i = object("i", false);
    r = object("r", true);
    revivetext = object("revivetext", false);
    restart = object("restart", false);
    ttext = object("ttext", false);
    tex = object("tex", true);
    revivebutton = object("revivebutton", true);
    score = label("score", "0");
    slomocount = label("slomocount", "2");
    doubleshootcount = label("doubleshootcount", "3");
    tt2 = label("tt2", "");
    savetext = label("savetext", "");
    notice = label("notice", "");
    name = &w.create("name", &canvas).add<engine::TextField>();
    hit_sound = &w.create("hit sound").add<engine::AudioSource>();
    revive_sound = &w.create("revive sound").add<engine::AudioSource>();
    table = w.instantiate(table_panel(), {}, 0, &canvas).get<HighscoreTable>();

    auto& ps_object = w.create("ps");
    ps_object.set_tag("ps");
    spawner = &ps_object.add<PlayerSpawner>();
    auto& s = *spawner;
    s.player = player;
    s.spawn = spawn;
    s.p = collider;
    s.a = animator;
    s.b = fire_button;
    s.i = i;
    s.revivebg = revivebg;
    s.h = table;
    s.t = score;
    s.slomocount = slomocount;
    s.doubleshootcount = doubleshootcount;
    s.tt = name;
    s.pausemenu = pausemenu;
    s.revivemenu = revivemenu;
    s.gamecanvas = gamecanvas;
    s.audiosource = hit_sound;
    s.audiosource2 = revive_sound;
    s.playersprite = sprite;
    s.reference = reference;
    s.pp = turn;
    s.ps = gun;
    s.revivebutton = revivebutton;
    s.tt2 = tt2;
    s.savetext = savetext;
    s.tex = tex;
    s.r = r;
    s.ttext = ttext;
    s.text = notice;
    s.revivetext = revivetext;
    s.restart = restart;
    s.camerastart = camerastart;

    gun->shootbullet = player_bullet();
    gun->shootposition = muzzle;
    gun->shootposition2 = muzzle2;
    gun->p = spawner;
    gun->shootanimation =
        engine::Prefab("hit effect", [](engine::GameObject& o) { o.set_tag("hiteffect"); });

    auto& pause = pausemenu->add<PauseMenu>();
    pause_menu = &pause;
    pause.pausemenu = pausemenu;
    pause.SoundOn = &w.create("SoundOn", pausemenu.get());
    pause.SoundOff = &w.create("SoundOff", pausemenu.get());
    pause.SoundOff->set_active(false);
    pause.Von = &w.create("Von", pausemenu.get());
    pause.Voff = &w.create("Voff", pausemenu.get());
    pause.Voff->set_active(false);
    pause.tryagain = tryagain_button;
    pause.a = &w.create("music").add<engine::AudioSource>();
    pause.gamecanvas = gamecanvas;
    pause.slomocount = slomocount;
    pause.doubleshootcount = doubleshootcount;
    pause.pp = turn;
    pause.p = spawner;
    w.end_build();
  }

  // An enemy bullet placed on the turret: the next physics step hits it.
  void fire_at_turret(const std::string& tag = "bulletenemy") {
    engine.world().instantiate(enemy_bullet(tag), player->transform().position(), 0);
  }

  engine::Engine& engine;
  engine::Ref<engine::Animator> camerastart;
  engine::Ref<engine::CameraShake> shake;
  engine::Ref<engine::BlurEffect> blur;
  engine::Ref<lbingame> flags;
  engine::ObjectRef spawn, player, muzzle, muzzle2;
  engine::Ref<engine::Collider2D> collider;
  engine::Ref<engine::SpriteRenderer> sprite, reference;
  engine::Ref<engine::Animator> animator;
  engine::Ref<Player> turn;
  engine::Ref<PlayerShoot> gun;
  engine::ObjectRef gamecanvas, tryagain_button, revivemenu, revivebg, pausemenu, i, r, revivetext,
      restart, ttext, tex, revivebutton;
  engine::Ref<engine::Button> fire_button;
  engine::Ref<engine::Text> score, slomocount, doubleshootcount, tt2, savetext, notice;
  engine::Ref<engine::TextField> name;
  engine::Ref<engine::AudioSource> hit_sound, revive_sound;
  engine::Ref<HighscoreTable> table;
  engine::Ref<PlayerSpawner> spawner;
  engine::Ref<PauseMenu> pause_menu;
};

// An engine with an in-memory store, a recording games service and the
// scene above, run for one frame so every behaviour has started.
class RunFixture : public testing_support::EngineFixture {
 protected:
  RunFixture() {
    engine.set_prefs(&prefs);
    engine.provide<services::games::GamesService>(&games);
    engine.input().bind_axis("Horizontal", {.negative = {engine::Key::A, engine::Key::Left},
                                            .positive = {engine::Key::D, engine::Key::Right}});
    scene = std::make_unique<RunScene>(engine);
    frame();
    games.clear();
  }

  // Runs frames until at least one physics step has run (a 60 Hz frame does
  // not always hold one of the 50 Hz steps).
  void step() {
    const auto before = engine.fixed_steps_run();
    for (int n = 0; n < 10 && engine.fixed_steps_run() == before; ++n) frame();
  }

  // The games-service calls of one kind, as (id, value) pairs.
  std::vector<std::pair<std::string, double>> calls(CallKind kind) const {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& call : games.calls_of(kind)) out.emplace_back(call.id, call.value);
    return out;
  }

  engine::Preferences prefs;
  services::games::RecordingGamesService games{engine.main_thread()};
  std::unique_ptr<RunScene> scene;
};

}  // namespace run_test
