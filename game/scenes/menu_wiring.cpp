/*
 * Adds behaviours to the objects the part builders made, hands them refs to one another and binds
 * buttons to their operations. wire_scene_flow and wire_main_menu return refs that the caller
 * keeps in MenuBehaviours; wire_online and wire_menu_controls read them, so those two come later.
 * After that, control runs through click handlers and per-frame closures. These capture copies of
 * the refs, because the parts are a local of build_menu and gone by the time a button is pressed,
 * and they test each ref before using it.
 */
#include "game/scenes/menu_wiring.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/ui/ui.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/effects/ambient_motion.h"
#include "game/effects/hue_shift.h"
#include "game/effects/particle_plexus.h"
#include "game/frontend/hold_to_fire_option.h"
#include "game/frontend/main_menu.h"
#include "game/frontend/options_screen.h"
#include "game/frontend/scene_flow.h"
#include "game/online/database_notifications.h"
#include "game/online/firebaseanalytics.h"
#include "game/online/firebasedatabase.h"
#include "game/scenes/key_rebinding.h"
#include "game/scenes/scene_helpers.h"
#include "game/scenes/scene_values.h"
#include "game/ui/slider.h"

namespace scenes {

// The loading screen is dereferenced untested, so build_loading must have filled its part before
// this runs.
engine::Ref<GameManager> wire_scene_flow(engine::World& w, const MenuParts& parts) {
  auto& manager = w.create("GameManager").add<GameManager>();
  manager.HighScore = parts.highscores.screen;
  // `canvas` and `canvasmenu` take the same object, while `mainmenu` takes the panel; a change of
  // the menu's canvas has to reach both fields.
  manager.canvas = parts.main.canvas;
  manager.LoadScreen = parts.loading.screen;
  manager.mainmenu = parts.main.panel;
  manager.canvasmenu = parts.main.canvas;

  auto& loading = parts.loading.screen->add<Loading>();
  loading.t = parts.loading.dots;

  // The bar grows with `progress`.
  engine::Ref<GameManager> m(manager);
  engine::Ref<engine::UIElement> fill = parts.loading.bar_fill;
  const float width = parts.loading.bar_width;
  parts.loading.screen->add<scene_helpers::EveryFrame>().fn = [m, fill, width] {
    // Only the width changes: with a bar_width of 800, a progress of 0.25 gives a fill 200 wide.
    // Nothing clamps the value here, so the bar keeps to its full width only while `progress`
    // stays between 0 and 1.
    if (m && fill) fill->size.x = width * m->progress;
  };
  return m;
}

engine::Ref<MainMenu> wire_main_menu(engine::World& w, const MenuParts& parts) {
  auto& menu = w.create("Menu").add<MainMenu>();
  menu.b1 = parts.main.b1;
  menu.b2 = parts.main.b2;
  menu.b3 = parts.main.b3;
  // The same object goes into two fields, b1 and blob1, so replacing it in the parts changes both.
  menu.blob1 = parts.main.b1;
  menu.spawnpoint1Blob1 = parts.main.spawn1;
  menu.spawnpoint2Blob1 = parts.main.spawn2;
  menu.spawnpoint3Blob1 = parts.main.spawn3;
  menu.a = parts.options.animator;
  menu.ratingscreen = parts.rating.screen;
  menu.maincanvas = parts.main.canvas;
  menu.mainmenu = parts.main.panel;
  menu.linknotice = parts.main.link_notice;
  menu.saveconfirmation = parts.highscores.save_confirmation;
  return engine::Ref<MainMenu>(menu);
}

void wire_online(engine::World& w, const MenuParts& parts, const MenuBehaviours& made) {
  engine::GameObject& database = w.create("Firebasedatabase");
  auto& db = database.add<Firebasedatabase>();
  // The menu receives the object and the notifications below receive the component on it, so both
  // end up at the same Firebasedatabase.
  if (made.menu) made.menu->db = database;

  auto& notes = parts.main.notifications->add<DatabaseNotifications>();
  notes.n1 = parts.main.n1;
  notes.n2 = parts.main.n2;
  notes.n3 = parts.main.n3;
  notes.db = engine::Ref<Firebasedatabase>(db);
  engine::Ref<DatabaseNotifications> shown(notes);
  if (parts.main.refresh)
    parts.main.refresh->on_click.push_back([shown] {
      if (shown) shown->Refresh();
    });

  // Analytics and messaging start once a session: the object outlives the
  // menu, so coming back from a run neither reports again nor listens twice.
  auto* analytics = w.find_component<Firebaseanalytics>(true);
  // On a first visit the lookup finds nothing and the object is made and marked persistent; on a
  // return the component found is reused. Either way `analytics` is not null from here on, which
  // the dereference below relies on.
  if (!analytics) {
    engine::GameObject& firebase = w.create("Firebase");
    w.mark_persistent(firebase);
    analytics = &firebase.add<Firebaseanalytics>();
    firebase.add<Firebasecloudmessaging>();
  }
  // --dev I: the app instance id in the log.
  engine::Ref<Firebaseanalytics> a(*analytics);
  // The watcher sits on the menu's own object, not on the persistent one, where each return to the
  // menu would add another and one key press would log several times.
  parts.main.notifications->add<scene_helpers::EveryFrame>().fn = [a, &input = w.engine().input()] {
    if (a && input.dev_pressed(engine::Key::I)) (void)a->DisplayAnalyticsInstanceId();
  };
}

void wire_ambient(const MenuParts& parts) {
  parts.camera.camera->add<ClearFlag>();
  // The menu holds the time scale at 0, so no physics step runs here: the
  // web's particles run on real time (a setting of their system) and its
  // lines are drawn every frame, while the hue of its dots stands still.
  wire_backdrop_web(parts.web, {2.6f, scene_values::kWebHueRate, scene_values::kWebHueSaturation});
}

// Both behaviours go on the web's own object. A part without a web is skipped whole, so a scene
// may call this whether or not it built one.
void wire_backdrop_web(const BackdropWebPart& web, const WebLook& look) {
  engine::GameObject* o = web.web.get();
  if (!o) return;
  auto& plexus = o->add<ParticlePlexus>();
  plexus.MaxDistance = look.max_distance;
  plexus.lineRendererTemplate = web.line;
  auto& hue = o->add<HueCycle>();
  hue.h = look.hue_rate;
  hue.s = look.saturation;
}

// The title's colour is read once, here, and each frame multiplies that base by the source's
// colour. Multiplying the current colour instead would compound: under a hue channel of 0.5, a
// channel of 1 would go 0.5, 0.25, 0.125 and fade to black, where now it stays at 0.5. Without a
// source the title keeps its colour.
void tint_title(const engine::Ref<engine::Text>& title,
                const engine::Ref<engine::Renderer>& hue_source) {
  if (!title) return;
  const engine::Color base = title->color;
  title->object().add<scene_helpers::EveryFrame>().fn = [title, hue_source, base] {
    if (title && hue_source) title->color = base * hue_source->material.color();
  };
}

namespace {
// A control the part lacks is passed over. Handlers are appended, not replaced, so binding the
// same button twice runs both on one click.
void on(const engine::Ref<engine::Button>& b, std::function<void()> fn) {
  if (b) b->on_click.push_back(std::move(fn));
}
}  // namespace

void wire_menu_controls(const MenuParts& parts, const MenuBehaviours& made) {
  engine::Ref<GameManager> gm = made.manager;
  engine::Ref<MainMenu> mm = made.menu;
  const MainMenuPart& main = parts.main;
  on(main.play, [gm] {
    if (gm) gm->Play();
  });
  engine::ObjectRef canvas = main.canvas, high = parts.highscores.screen;
  // Opening the table swaps the two objects right here, while leaving it goes through
  // GameManager::Back; whoever changes one should check the other.
  on(main.highscores, [canvas, high] {
    if (canvas) canvas->set_active(false);
    if (high) high->set_active(true);
  });
  on(main.achievements, [gm] {
    if (gm) gm->Achievement();
  });
  on(main.leaderboard, [gm] {
    if (gm) gm->Leaderboard();
  });
  on(main.exit, [gm] {
    if (gm) gm->Exit();
  });
  on(main.options, [mm] {
    if (mm) mm->options();
  });
  on(main.fb, [mm] {
    if (mm) mm->FB();
  });
  on(main.twitter, [mm] {
    if (mm) mm->Twitter();
  });
  on(main.quimbel, [mm] {
    if (mm) mm->QUIMBEL();
  });

  // Options: the policies, and the way back closes the panel.
  on(parts.options.privacy, [mm] {
    if (mm) mm->Privacypolicy();
  });
  on(parts.options.engine_policy, [mm] {
    if (mm) mm->EnginePolicy();
  });
  // The option's component lives on the switch's own button object, and the click reaches it
  // through a ref made after it was added.
  if (engine::Button* hold = parts.options.hold_to_fire.get()) {
    auto& option = hold->object().add<HoldToFireOption>();
    option.caption = parts.options.hold_to_fire_caption;
    engine::Ref<HoldToFireOption> o = option;
    on(parts.options.hold_to_fire, [o] {
      if (o) o->Toggle();
    });
  }
  // The sound and screen settings.
  const OptionsPart& op = parts.options;
  auto& settings = op.screen->add<OptionsScreen>();
  settings.master = op.master.value;
  settings.music = op.music.value;
  settings.effects = op.effects.value;
  settings.dead_zone = op.dead_zone.value;
  settings.mono = op.mono_caption;
  settings.shake = op.shake_caption;
  settings.fullscreen = op.fullscreen_caption;
  engine::Ref<OptionsScreen> os = settings;
  settings.rebind = [os] {
    if (os) KeyRebinding::bind(os->engine());
  };
  // Makes a Slider on the track's object, working in whole numbers from `min` to `max`. Without a
  // track it returns an empty ref, and the settings field it is assigned to stays empty.
  const auto slider = [&](const OptionsPart::SliderRow& row, int min, int max,
                          std::function<void(int)> changed) -> engine::Ref<Slider> {
    if (!row.track) return {};
    auto& s = row.track->object().add<Slider>();
    s.track = row.track;
    s.fill = row.fill;
    s.knob = row.knob;
    s.min = min;
    s.max = max;
    s.step = OptionsScreen::kStep;
    s.on_change = std::move(changed);
    return s;
  };
  // Builds the change handler for one volume, so the three sliders share SetVolume and differ only
  // in the `which` they carry.
  const auto volume = [os](Volume which) {
    return [os, which](int v) {
      if (os) os->SetVolume(which, v);
    };
  };
  settings.master_slider = slider(op.master, 0, 100, volume(Volume::Master));
  settings.music_slider = slider(op.music, 0, 100, volume(Volume::Music));
  settings.effects_slider = slider(op.effects, 0, 100, volume(Volume::Effects));
  // The limits are fractions and the slider counts in hundredths. They are rounded rather than
  // cast because a product can land just under the whole number: 0.29 times 100 in double
  // precision is slightly less than 29, and a cast would make it 28.
  settings.dead_zone_slider =
      slider(op.dead_zone, static_cast<int>(std::lround(kMinDeadZone * 100)),
             static_cast<int>(std::lround(kMaxDeadZone * 100)), [os](int v) {
               if (os) os->SetDeadZone(v);
             });
  on(op.mono, [os] {
    if (os) os->ToggleMono();
  });
  on(op.shake, [os] {
    if (os) os->ToggleShake();
  });
  on(op.fullscreen, [os] {
    if (os) os->ToggleFullscreen();
  });
  // KEYS and BUTTONS: each screen, its rows, RESET and the way back.
  const auto binding_screen = [&](const OptionsPart::BindingScreen& bs, bool pad) {
    if (!bs.screen) return;
    auto& rebinding = bs.screen->add<KeyRebinding>();
    rebinding.pad = pad;
    // Rows are copied in order, so index i means the same row in `rebinding.rows` and in
    // `bs.rows`. The buttons below pass that index to Capture, so the two lists must not be sorted
    // or filtered apart.
    for (const auto& row : bs.rows) rebinding.rows.push_back({row.action, row.title, row.caption});
    rebinding.message = bs.message;
    engine::Ref<KeyRebinding> kr = rebinding;
    for (std::size_t i = 0; i < bs.rows.size(); ++i)
      on(bs.rows[i].button, [kr, i] {
        if (kr) kr->Capture(static_cast<int>(i));
      });
    on(bs.reset, [kr] {
      if (kr) kr->Reset();
    });
    engine::ObjectRef screen = bs.screen;
    on(bs.open, [screen] {
      if (screen) screen->set_active(true);
    });
    on(bs.back, [screen, kr] {
      if (kr) kr->Cancel();  // left while waiting: the keys answer the menus again
      if (screen) screen->set_active(false);
    });
  };
  binding_screen(op.keys, false);
  binding_screen(op.buttons, true);
  engine::Ref<engine::Animator> a = parts.options.animator;
  // Closing only turns the parameter off. The tweens made in build_options watch it, fade the
  // screen and slide the panel; deactivating the screen here would cut that movement short.
  on(parts.options.close, [a] {
    if (a) a->set_bool(names::anim::kOption, false);
  });

  on(parts.rating.rate_now, [mm] {
    if (mm) mm->RateNow();
  });
  on(parts.rating.rate_later, [mm] {
    if (mm) mm->RateLater();
  });

  // The highscore screen: back, and the reset once confirmed.
  const HighscoresPart& hs = parts.highscores;
  engine::ObjectRef confirm = hs.confirm, cleared = hs.cleared;
  on(hs.back, [gm] {
    if (gm) gm->Back();
  });
  on(hs.reset, [confirm] {
    if (confirm) confirm->set_active(true);
  });
  on(hs.reset_no, [confirm] {
    if (confirm) confirm->set_active(false);
  });
  // This is the one handler that calls GameManager::RESET: the reset button only opens the
  // question, and the "no" button only hides it.
  on(hs.reset_yes, [gm, confirm, cleared] {
    if (gm) gm->RESET();
    if (confirm) confirm->set_active(false);
    if (cleared) cleared->set_active(true);
  });
}

void wire_menu_focus(const MenuParts& parts) {
  // `screen` is dereferenced untested, so each screen passed in must exist. Priority 1 goes to
  // screens that open while the one beneath stays active: the binding screens over the options,
  // the question over the highscores.
  auto scope = [](const engine::ObjectRef& screen, const engine::Ref<engine::Button>& first,
                  const engine::Ref<engine::Button>& back, int priority = 0) {
    auto& s = screen->add<engine::FocusScope>();
    s.first = first;
    s.back = back;
    s.priority = priority;
  };
  // The main menu is the root: nothing to go back to from there.
  scope(parts.main.panel, parts.main.play, {});
  scope(parts.options.screen, parts.options.master.track, parts.options.close);
  // A binding screen without rows gets no scope: front() on an empty vector is undefined, and a
  // screen that was not built has no rows either.
  for (const auto* bs : {&parts.options.keys, &parts.options.buttons})
    if (!bs->rows.empty()) scope(bs->screen, bs->rows.front().button, bs->back, 1);
  scope(parts.rating.screen, parts.rating.rate_now, parts.rating.rate_later);
  scope(parts.highscores.screen, parts.highscores.back, parts.highscores.back);
  // `first` and `back` are both the "no" button, so neither opening the question nor backing out
  // of it lands on the one that erases the scores.
  scope(parts.highscores.confirm, parts.highscores.reset_no, parts.highscores.reset_no, 1);
}

}  // namespace scenes
