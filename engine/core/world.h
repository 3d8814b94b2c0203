#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class Clock;
class Engine;
class RoutineScheduler;

// Lets the indexes be searched with a string_view without building a string.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Owns every scene object. Objects are reached through ObjectRef, found by tag,
// name or component type through indexes (cost proportional to the result),
// and destroyed now, at the end of the frame, or after a delay of game time.
class World {
 public:
  // The world runs on the engine's routines and clock; `engine` is what its
  // components reach through engine().
  World(Engine& engine, RoutineScheduler& routines, const Clock& clock);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Engine& engine() const { return engine_; }
  RoutineScheduler& routines() const { return routines_; }

  GameObject& create(std::string name, GameObject* parent = nullptr);
  // Builds a prefab's object tree at a world position and rotation.
  GameObject& instantiate(const Prefab& prefab, Vec2 position, float rotation,
                          GameObject* parent = nullptr);

  void set_parent(GameObject& child, GameObject* parent, bool keep_world = false);

  void destroy(GameObject& object);                     // at the end of this frame
  void destroy_after(GameObject& object, float delay);  // after `delay` s of game time
  void destroy_now(GameObject& object);

  // Objects marked so survive scene loads (root objects only).
  void mark_persistent(GameObject& object);
  bool is_persistent(const GameObject& object) const { return object.persistent_; }

  // Finding. Only objects active in the hierarchy are found unless asked; the
  // three tag lookups also skip objects marked for destruction.
  GameObject* find_with_tag(std::string_view tag) const;
  void find_all_with_tag(std::string_view tag, std::vector<GameObject*>& out) const;
  std::size_t count_with_tag(std::string_view tag) const;
  GameObject* find_by_name(std::string_view name, bool include_inactive = false) const;
  template <class T>
  T* find_component(bool include_inactive = false) const;
  template <class T>
  const std::vector<Component*>& components_of_type() const;
  std::vector<std::string> tags() const;

  GameObject* resolve(ObjectId id) const;
  std::size_t object_count() const { return live_count_; }
  void for_each_object(const std::function<void(GameObject&)>& fn) const;

  // Behaviours in creation order (entries are null once destroyed).
  const std::vector<Behaviour*>& behaviours() const { return behaviours_; }

  // While a scope is open (a scene or prefab being built), awake calls wait so
  // fields can be wired first; the last scope to close runs them.
  void begin_build();
  void end_build();

  // End of frame: pending and due destructions.
  void end_of_frame(double game_time);
  // Destroys every object not marked persistent (a scene load).
  void clear_scene();
  void clear_all();

 private:
  friend class GameObject;
  friend class ObjectRef;
  struct Slot {
    std::unique_ptr<GameObject> object;
    std::uint32_t generation = 1;
  };

  void on_component_added(GameObject& o, Component& c, std::type_index type);
  void retag(GameObject& o, const std::string& old_tag);
  void rename(GameObject& o, const std::string& old_name);
  void propagate_active(GameObject& o, bool parent_active);
  void attach(GameObject& o);
  void attach_tree(GameObject& o);
  void destroy_tree(GameObject& o);
  void index_remove(GameObject& o);

  Engine& engine_;
  RoutineScheduler& routines_;
  const Clock& clock_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_slots_;
  std::size_t live_count_ = 0;
  std::vector<GameObject*> roots_;
  std::unordered_map<std::string, std::vector<GameObject*>, StringHash, std::equal_to<>> by_tag_;
  std::unordered_map<std::string, std::vector<GameObject*>, StringHash, std::equal_to<>> by_name_;
  std::unordered_map<std::type_index, std::vector<Component*>> by_type_;
  std::vector<Behaviour*> behaviours_;
  std::vector<ObjectRef> pending_destroy_;
  std::vector<ObjectRef> timed_destroy_;
  std::vector<GameObject*> awaiting_attach_;
  int build_depth_ = 0;
  bool behaviours_dirty_ = false;
  std::vector<ObjectRef> scratch_;
};

// ---- inline templates -----------------------------------------------------

template <class T>
const std::vector<Component*>& World::components_of_type() const {
  static const std::vector<Component*> kEmpty;
  auto it = by_type_.find(std::type_index(typeid(T)));
  return it == by_type_.end() ? kEmpty : it->second;
}

template <class T>
T* World::find_component(bool include_inactive) const {
  for (Component* c : components_of_type<T>()) {
    if (include_inactive || c->object().active()) return static_cast<T*>(c);
  }
  return nullptr;
}

}  // namespace engine
