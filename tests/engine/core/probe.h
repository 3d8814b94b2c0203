#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/routine_scheduler.h"
#include "engine/core/world.h"
#include "tests/support/engine_fixture.h"

namespace testing_support {

// What happened, in order, as "name.hook" lines.
struct EventLog {
  std::vector<std::string> lines;
  void add(std::string line) { lines.push_back(std::move(line)); }
  int count(const std::string& line) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  void clear() { lines.clear(); }
};

// A behaviour that writes every hook the frame loop calls into a log; tests
// hang extra work on the hooks through the optional callbacks.
class Probe : public engine::Behaviour {
 public:
  EventLog* log = nullptr;
  std::string name = "probe";
  std::function<void(Probe&)> on_awake, on_start, on_update, on_fixed;
  std::function<void(Probe&, const engine::Contact&)> on_hit;
  std::vector<engine::ObjectRef> contacts;  // the other side of every contact

  void awake() override { note("awake", on_awake); }
  void start() override { note("start", on_start); }
  void update() override { note("update", on_update); }
  void fixed_update() override { note("fixed", on_fixed); }
  void late_update() override { note("late", nullptr); }
  void on_destroy() override { note("destroy", nullptr); }
  void on_contact(const engine::Contact& c) override {
    contacts.emplace_back(c.other);
    if (log) log->add(name + ".contact");
    if (on_hit) on_hit(*this, c);
  }

 private:
  void note(const char* hook, const std::function<void(Probe&)>& extra) {
    if (log) log->add(name + "." + hook);
    if (extra) extra(*this);
  }
};

// Builds a root object carrying a Probe, wired before its awake.
inline Probe& add_probe(engine::World& world, EventLog& log, const std::string& name) {
  world.begin_build();
  engine::GameObject& o = world.create(name);
  Probe& p = o.add<Probe>();
  p.log = &log;
  p.name = name;
  world.end_build();
  return p;
}

// An engine fixture with a log that outlives every probe: the scene is
// cleared before the log goes, since probes write to it when destroyed.
class ProbeFixture : public EngineFixture {
 protected:
  void TearDown() override {
    engine.routines().stop_all();
    engine.world().clear_all();
  }
  EventLog log;
};

}  // namespace testing_support
