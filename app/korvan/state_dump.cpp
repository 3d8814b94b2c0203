#include "app/korvan/state_dump.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "app/korvan/app_core.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/render/render_device.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/arena/score.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/effects/particle_plexus.h"
#include "game/frontend/games_screens.h"
#include "game/frontend/gpgs_ids.h"
#include "game/scenes/run_controls.h"
#include "services/cloud/outbox.h"

namespace korvan {

namespace {

nlohmann::json colour(const engine::Color& c) {
  return {c.r, c.g, c.b, c.a};
}

// What a tester sees of the scene's objects: the shown labels' texts, every
// button's state, animator parameters, sprite colours and the audio sources.
// Several objects may share a name: labels are listed in creation order; for
// the rest the first shown object of a name speaks for it.
void dump_scene_state(engine::Engine& e, nlohmann::json& j) {
  using nlohmann::json;
  engine::World& w = e.world();
  json labels = json::array();
  for (engine::Component* c : w.components_of_type<engine::Text>()) {
    if (!c->object().active()) continue;
    auto* t = static_cast<engine::Text*>(c);
    labels.push_back(
        {{"name", c->object().name()}, {"text", t->text}, {"colour", colour(t->color)}});
  }
  j["labels"] = labels;

  // First shown instance of a name wins; a hidden one only fills a gap.
  auto put = [](json& into, const engine::GameObject& o, json value) {
    auto it = into.find(o.name());
    if (it == into.end()) {
      value["shown"] = o.active();
      into[o.name()] = std::move(value);
    } else if (o.active() && !(*it)["shown"].get<bool>()) {
      value["shown"] = true;
      *it = std::move(value);
    }
  };
  json buttons = json::object();
  for (engine::Component* c : w.components_of_type<engine::Button>()) {
    auto* b = static_cast<engine::Button*>(c);
    put(buttons, b->object(), {{"interactable", b->interactable()}, {"pressed", b->pressed()}});
  }
  j["buttons"] = buttons;
  json animators = json::object();
  for (engine::Component* c : w.components_of_type<engine::Animator>()) {
    json params = json::object();
    for (const auto& [name, on] : static_cast<engine::Animator*>(c)->parameters())
      params[name] = on;
    put(animators, c->object(), {{"parameters", params}});
  }
  j["animators"] = animators;
  json sprites = json::object();
  for (engine::Component* c : w.components_of_type<engine::SpriteRenderer>()) {
    auto* s = static_cast<engine::SpriteRenderer*>(c);
    put(sprites, s->object(),
        {{"colour", colour(s->color)},
         {"material", colour(s->material.color())},
         {"visible", s->visible}});
  }
  j["sprites"] = sprites;
  // Each particle web: its live particles, the lines drawn this frame and
  // the pool they come from, and the colour of its dots' material.
  json plexus = json::object();
  for (engine::Component* c : w.components_of_type<ParticlePlexus>()) {
    auto* p = static_cast<ParticlePlexus*>(c);
    int lines = 0;
    for (const auto& line : p->lineRenderers)
      if (line && line->enabled && line->object().active()) ++lines;
    json value = {{"particles", p->particleSystem ? p->particleSystem->particle_count() : 0},
                  {"lines", lines},
                  {"pool", p->lineRenderers.size()}};
    if (p->particleSystem && p->particleSystem->particle_count() > 0) {
      const engine::Vec3 at = p->particleSystem->particles()[0].position;
      value["first_particle"] = {at.x, at.y};  // the web drifts: this moves
    }
    if (auto* dots = p->object().get<engine::ParticleSystemRenderer>())
      value["material"] = colour(dots->material.color());
    put(plexus, p->object(), std::move(value));
  }
  j["plexus"] = plexus;
  json audio = json::object();
  for (engine::Component* c : w.components_of_type<engine::AudioSource>()) {
    auto* a = static_cast<engine::AudioSource*>(c);
    put(audio, a->object(),
        {{"playing", a->is_playing()},
         {"paused", a->is_paused()},
         {"pitch", a->pitch()},
         {"plays", a->plays()},
         {"gain", a->mixed_gain()},
         {"pan", a->mixed_pan()}});
  }
  j["audio"] = audio;
  if (const engine::AudioBackend* backend = e.audio()) {
    const engine::AudioMix& mix = backend->mix();
    j["audio_mix"] = {
        {"master", mix.master}, {"music", mix.music}, {"effects", mix.effects}, {"mono", mix.mono}};
  }
  // What the keys and the controller are bound to now, and the stick's dead zone.
  json controls = json::object();
  const engine::Input& in = e.input();
  for (std::string_view action :
       {names::action::kFire, names::action::kSwap, names::action::kPause, names::action::kSlow,
        names::action::kDouble, names::action::kSkip, names::action::kRestart}) {
    json keys = json::array(), pads = json::array();
    if (const auto* k = in.action_keys(action))
      for (engine::Key key : *k) keys.push_back(std::string(engine::key_name(key)));
    if (const auto* p = in.action_pad(action))
      for (engine::PadButton b : *p) pads.push_back(std::string(engine::pad_button_name(b)));
    controls[std::string(action)] = {{"keys", keys}, {"pad", pads}};
  }
  if (const engine::AxisBinding* turn = in.axis_binding(names::axis::kHorizontal))
    controls["dead_zone"] = turn->dead_zone;
  j["controls"] = controls;

  // Where the enemies stand, as the turret angle that faces each one: an
  // enemy's root sits at the centre with its up axis towards the enemy.
  json enemies = json::array();
  std::vector<engine::GameObject*> found;
  for (std::string_view tag : {names::tag::kEnemy, names::tag::kEnemyLarge}) {
    w.find_all_with_tag(tag, found);
    for (engine::GameObject* o : found) {
      double bearing = std::fmod(o->transform().rotation(), 360.0);
      if (bearing > 180.0) bearing -= 360.0;
      if (bearing <= -180.0) bearing += 360.0;
      enemies.push_back({{"tag", tag}, {"bearing", bearing}});
    }
  }
  j["enemies"] = enemies;
}

// Where each shown text is drawn: the box its ink takes (as the renderer
// measures it), the panel it stands on (the nearest face under it) and the
// screen it belongs to (the nearest backdrop that covers what is under it),
// all in canvas units. For the layout test: no two texts of a screen
// overlap, none leaves its panel.
nlohmann::json text_boxes(engine::Engine& e, engine::render::RenderDevice* device) {
  using nlohmann::json;
  json boxes = json::array();
  if (!device) return boxes;
  engine::World& w = e.world();
  e.ui().layout(w);
  const auto rect = [](const engine::Rect& r) { return json::array({r.x, r.y, r.w, r.h}); };
  for (engine::Component* c : w.components_of_type<engine::Text>()) {
    const engine::GameObject& o = c->object();
    auto* t = static_cast<engine::Text*>(c);
    const auto* el = o.get<engine::UIElement>();
    if (!o.active() || !el || t->text.empty() || el->resolved_alpha <= 0.01f) continue;
    const float s = e.ui().scale_of(o);
    if (s <= 0.0f) continue;
    const float unit = s * el->resolved_scale;
    const auto weight =
        t->bold ? engine::render::FontWeight::Bold : engine::render::FontWeight::Regular;
    const std::string_view shown =
        t->ellipsis ? device->fit_text(t->text, el->rect.w * s, t->size * unit, weight)
                    : std::string_view(t->text);
    const engine::Vec2 ink = device->measure_text(shown, t->size * unit, weight) * (1.0f / s);
    float x = el->rect.x + (el->rect.w - ink.x) * 0.5f;
    if (t->align == engine::Text::Align::Left) x = el->rect.x;
    if (t->align == engine::Text::Align::Right) x = el->rect.x + el->rect.w - ink.x;
    const float y = el->rect.y + (el->rect.h - ink.y) * 0.5f;
    json box = {{"name", o.name()}, {"box", json::array({x, y, ink.x, ink.y})}};
    const engine::GameObject* screen = nullptr;
    // A key caption stands beside its control, on what the control stands on.
    bool skip_face = o.get<run_controls::KeyHint>() != nullptr;
    for (const engine::GameObject* up = o.transform().parent() ? &o.transform().parent()->object()
                                                               : nullptr;
         up; up = up->transform().parent() ? &up->transform().parent()->object() : nullptr) {
      const auto* ue = up->get<engine::UIElement>();
      if (!ue) {
        if (!screen) screen = up;  // the canvas
        continue;
      }
      if (!box.contains("panel") && up->get<engine::Image>()) {
        if (skip_face)
          skip_face = false;
        else
          box["panel"] = rect(ue->rect);
      }
      if (!screen && ue->stretch && ue->blocks_pointer) screen = up;
    }
    box["screen"] = screen ? screen->name() : std::string();
    boxes.push_back(std::move(box));
  }
  return boxes;
}

}  // namespace

std::string dump_json(AppCore& app) {
  using nlohmann::json;
  engine::Engine& e = *app.engine;
  app.catch_up_drawing();  // what a frame not drawn would show
  json j;
  j["scene"] = e.scenes().current();
  j["seed"] = app.seed;
  j["time_scale"] = e.clock().time_scale();
  j["level_time"] = e.clock().level_time();
  j["frames"] = e.clock().frame_count();
  // How the frames are drawn, and the frame-time overlay (F3) as it reads.
  if (app.device) j["backend"] = app.device->backend_name();
  {
    json lines = json::array();
    for (const std::string_view line : app.overlay.lines()) lines.push_back(line);
    j["frame_overlay"] = {{"shown", app.overlay.shown()}, {"lines", lines}};
  }
  // A dump taken after --replay says it is of a replay, and how it played.
  if (!app.opt.replay.empty())
    j["replay"] = {{"file", app.opt.replay}, {"played", app.replay_line}};
  if (auto* o = e.world().find_by_name("ScoreText", true)) {
    if (auto* t = o->get<engine::Text>()) j["score_text"] = t->text;
  }
  json counters = json::object();
  for (const char* name : {"SlowMotionCount", "DoubleShootCount"}) {
    if (auto* o = e.world().find_by_name(name, true)) {
      if (auto* t = o->get<engine::Text>()) counters[name] = t->text;
    }
  }
  j["power_up_counters"] = counters;
  // A running power-up's time left, as its control shows it and in seconds.
  json left = json::object();
  for (const char* name : {"SlowMotionIcon", "DoubleShootIcon"}) {
    if (auto* o = e.world().find_by_name(name, true)) {
      if (auto* t = o->get<engine::Text>()) left[name] = t->text;
    }
  }
  if (auto* score = e.world().find_component<Score>(true)) {
    left["slow_motion_seconds"] = score->slow_motion_left();
    left["double_shoot_seconds"] = score->double_shoot_left();
  }
  j["power_up_time"] = left;
  // Every object by name; a name several objects share reads as shown when
  // any of them is.
  json shown = json::object();
  e.world().for_each_object([&](engine::GameObject& o) {
    const bool on = o.active();
    auto it = shown.find(o.name());
    if (it == shown.end())
      shown[o.name()] = on;
    else if (on)
      *it = true;
  });
  j["shown"] = shown;
  if (auto* turret = e.world().find_by_name("Player", true))
    j["turret_angle"] = turret->transform().rotation();
  if (auto* ps = e.world().find_component<PlayerSpawner>(true)) j["kills"] = ps->k1;
  json tags = json::object();
  for (const auto& tag : e.world().tags()) tags[tag] = e.world().count_with_tag(tag);
  j["tags"] = tags;
  json stored = json::object();
  for (const auto& key : app.prefs->keys()) {
    // A key the game does not know reads as text.
    auto kind = names::pref::Kind::Text;
    for (const auto& known : names::pref::kAll)
      if (known.name == key) kind = known.kind;
    switch (kind) {
      case names::pref::Kind::Float:
        stored[key] = app.prefs->get_float(key);
        break;
      case names::pref::Kind::Int:
        stored[key] = app.prefs->get_int(key);
        break;
      case names::pref::Kind::Text:
        stored[key] = app.prefs->get_string(key);
        break;
    }
  }
  j["preferences"] = stored;
  dump_scene_state(e, j);
  json vib = json::object();
  vib["requests"] = app.vibration->requests();
  vib["cancels"] = app.vibration->cancels();
  vib["rumbled"] = app.vibration->rumbled();
  j["vibration"] = vib;
  j["opened_urls"] = app.recorded_app->opened();
  j["clipboard"] = app.recorded_app->copied();
  json reports = json::object();
  const auto achievements = app.counted_games->achievements();
  for (const auto& [id, c] : app.counted_games->counts()) {
    std::string constant = id == GPGSIds::leaderboard_best_of_the_best
                               ? "leaderboard_best_of_the_best"
                               : std::string();
    for (const auto& a : achievements)
      if (a.id == id) constant = a.constant;
    reports[id] = {{"name", constant},
                   {"progress", c.progress},
                   {"increment", c.increment},
                   {"set_steps_at_least", c.set_steps_at_least},
                   {"score", c.score}};
  }
  j["games_reports"] = reports;
  j["text_boxes"] = text_boxes(e, app.device.get());
  j["toast"] = {{"text", app.toasts->title()}, {"queued", app.toasts->waiting()}};
  const engine::Button* ring = e.ui().focused_button();
  j["focus"] = ring ? ring->object().name() : std::string();
  // Reports and writes a server has not acknowledged yet (all 0 without one).
  const auto* outbox = app.outbox.get();
  j["outbox"] = {{"games", outbox ? outbox->size(services::cloud::Outbox::kGames) : 0},
                 {"cloud", outbox ? outbox->size(services::cloud::Outbox::kCloud) : 0},
                 {"analytics", outbox ? outbox->size(services::cloud::Outbox::kAnalytics) : 0},
                 {"total", outbox ? outbox->size() : 0}};
  if (auto* screens = e.world().find_component<GamesScreens>(true); screens && screens->showing())
    j["games_screen"] = {
        {"screen", screens->current() == services::games::Screen::Achievements ? "achievements"
                                                                               : "leaderboard"},
        {"scroll", screens->scroll()},
        {"max_scroll", screens->max_scroll()}};
  return j.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace korvan
