/*
 * Keeps objects in generation-counted slots, so a stale id resolves to null, and files each one in
 * tag, name, component type and root lists by storing its own position in them. New components
 * attach and awake at once, or queue while a build scope is open and run when the last scope
 * closes. Activity changes flow down the tree, attaching on the way in and stopping routines on
 * the way out. Destruction is queued or immediate, but both ways end in destroy_tree, which takes
 * an object out of the lists before freeing it. Callbacks may destroy objects, so code that runs
 * them holds ids or ObjectRefs and checks again afterwards.
 */
#include "engine/core/world.h"

#include <algorithm>

#include "engine/core/clock.h"
#include "engine/core/routine_scheduler.h"

namespace engine {

namespace {

// Removes an item in constant time by moving the last one into its place, so the list loses its
// order. Removing slot 1 from [A, B, C, D] leaves [A, D, C] with D's stored slot set to 1.
// SIZE_MAX means "not in the list", which makes a second removal do nothing.
template <class T, class SlotOf>
void swap_remove(std::vector<T*>& v, std::size_t& slot, SlotOf slot_of) {
  if (slot == SIZE_MAX || slot >= v.size()) return;
  T* last = v.back();
  v[slot] = last;
  slot_of(last) = slot;
  v.pop_back();
  // This must come last: when the item removed is itself the last one, the write through slot_of
  // has just set this same slot.
  slot = SIZE_MAX;
}

}  // namespace

World::World(Engine& engine, RoutineScheduler& routines, const Clock& clock)
    : engine_(engine), routines_(routines), clock_(clock) {}

World::~World() {
  // Destroying here, in the body, lets on_destroy and the index updates run while the members
  // still exist. The scheduler must also be alive, since destroy_tree calls it.
  clear_all();
}

GameObject* World::resolve(ObjectId id) const {
  if (id.index >= slots_.size()) return nullptr;
  const Slot& s = slots_[id.index];
  // The generation tells a reused slot from the object an id was made for. An id {3, 1} stops
  // resolving once its object is destroyed and slot 3 moves on to generation 2.
  if (s.generation != id.generation || !s.object) return nullptr;
  return s.object.get();
}

// Reuses the most recently freed slot before growing the list. The object starts as a root in all
// indexes, and set_parent then moves it under its parent, taking on the parent's active state.
GameObject& World::create(std::string name, GameObject* parent) {
  std::uint32_t index;
  if (!free_slots_.empty()) {
    index = free_slots_.back();
    free_slots_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.object =
      std::make_unique<GameObject>(*this, ObjectId{index, slot.generation}, std::move(name));
  GameObject& o = *slot.object;
  ++live_count_;

  auto& names = by_name_[o.name_];
  o.name_slot_ = names.size();
  names.push_back(&o);
  auto& tagged = by_tag_[o.tag_];
  o.tag_slot_ = tagged.size();
  tagged.push_back(&o);

  o.root_slot_ = roots_.size();
  roots_.push_back(&o);
  if (parent) set_parent(o, parent);
  return o;
}

GameObject& World::instantiate(const Prefab& prefab, Vec2 position, float rotation,
                               GameObject* parent) {
  // The scope keeps components from waking until position, rotation and the prefab's own wiring
  // are in place. Inside an outer build they wait for that one to close.
  begin_build();
  GameObject& root = create(prefab ? prefab.name() : std::string("object"), parent);
  root.transform().set_position(position);
  root.transform().set_rotation(rotation);
  if (prefab) prefab.build(root);
  end_build();
  return root;
}

// Moves the child between the root list and a parent's children; an object is in exactly one of
// them. A null parent makes it a root, which counts as having an active parent.
void World::set_parent(GameObject& child, GameObject* parent, bool keep_world) {
  Transform& t = child.transform_;
  // Read before the parent changes, because the same calls afterwards would answer relative to the
  // new parent.
  const Vec2 wp = t.position();
  const float wr = t.rotation();
  if (t.parent_) {
    auto& siblings = t.parent_->transform_.children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &child), siblings.end());
  } else {
    swap_remove(roots_, child.root_slot_,
                [](GameObject* g) -> std::size_t& { return g->root_slot_; });
  }
  t.parent_ = parent;
  if (parent) {
    parent->transform_.children_.push_back(&child);
  } else {
    child.root_slot_ = roots_.size();
    roots_.push_back(&child);
  }
  if (keep_world) {
    t.set_position(wp);
    t.set_rotation(wr);
  }
  t.touch();
  // Comes last because it can run awake calls, which should see the finished hierarchy.
  propagate_active(child, parent ? parent->active() : true);
}

void World::on_component_added(GameObject& o, Component& c, std::type_index type) {
  c.type_ = type;
  auto& list = by_type_[type];
  c.type_slot_ = list.size();
  list.push_back(&c);
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    b->behaviour_slot_ = behaviours_.size();
    behaviours_.push_back(b);
  }
  if (build_depth_ > 0) {
    // Comparing with the last entry keeps an object that gets several components in a row from
    // queuing each time. A repeat further back is harmless, since attach skips components already
    // attached.
    if (awaiting_attach_.empty() || awaiting_attach_.back() != &o) awaiting_attach_.push_back(&o);
  } else {
    attach(o);
  }
}

// Attaches the components not yet attached and wakes each behaviour once in its life. An inactive
// object is left alone; propagate_active brings it back here when it becomes active.
void World::attach(GameObject& o) {
  if (!o.active_in_hierarchy_) return;
  const ObjectId id = o.id_;  // `o` may be gone after any awake
  // Components may add components while attaching, so walk by index.
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (c->attached_) continue;
    // Set before the callbacks, so that a nested attach of the same object, such as from a
    // component added in awake, doesn't attach this one twice.
    c->attached_ = true;
    c->on_attached();
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
      if (!b->awoken_) {
        b->awoken_ = true;
        b->awake();
      }
    }
    if (!resolve(id)) return;  // destroyed by its own awake
  }
}

void World::attach_tree(GameObject& o) {
  ObjectRef keep(o);
  attach(o);
  if (!keep.get()) return;
  for (std::size_t i = 0; i < o.transform_.children_.size(); ++i) {
    attach_tree(*o.transform_.children_[i]);
  }
}

void World::begin_build() {
  ++build_depth_;
}

void World::end_build() {
  // Inner scopes only lower the count. From here on the depth is 0, so components added by an
  // awake attach immediately.
  if (--build_depth_ > 0) return;
  // Awake in creation order, once the whole tree has its fields wired.
  for (std::size_t i = 0; i < awaiting_attach_.size(); ++i) {
    // Raw pointers become references because one object's awake may destroy another still waiting
    // in the batch.
    scratch_.push_back(ObjectRef(awaiting_attach_[i]));
  }
  awaiting_attach_.clear();
  std::vector<ObjectRef> batch;
  // The batch is taken out of the members before any awake runs, so a build opened and closed by
  // an awake starts with empty lists. The swap at the end hands the buffer back for reuse.
  batch.swap(scratch_);
  for (const ObjectRef& r : batch) {
    if (GameObject* o = r.get()) attach(*o);
  }
  batch.clear();
  scratch_.swap(batch);
}

// An object is active only if its own flag and its parent's state both are. With an inactive
// parent, a child whose own flag is true still ends up inactive, and its behaviours' routines
// stop.
void World::propagate_active(GameObject& o, bool parent_active) {
  const bool now = o.active_self_ && parent_active;
  if (now != o.active_in_hierarchy_) {
    o.active_in_hierarchy_ = now;
    for (auto& c : o.components_) {
      if (!now) {
        if (c->attached_) c->on_activation_changed(false);
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) routines_.stop_owned_by(b);
      } else if (c->attached_) {
        // Only components attached earlier are told; those attached for the first time get
        // on_attached from attach instead.
        c->on_activation_changed(true);
      }
    }
    if (now) {
      if (build_depth_ > 0) {
        awaiting_attach_.push_back(&o);
      } else {
        ObjectRef keep(o);
        attach(o);
        // An awake may destroy the object, deactivate it again or add children.
        if (!keep.get()) return;
      }
    }
  }
  // Walks by index because an awake may add children, and passes the state as it stands now rather
  // than `now`, which an awake may have overturned.
  for (std::size_t i = 0; i < o.transform_.children_.size(); ++i) {
    propagate_active(*o.transform_.children_[i], o.active_in_hierarchy_);
  }
}

// The object already carries its new tag, so the caller passes the old one to find the list it
// must leave. Its new place is at the end of the new list.
void World::retag(GameObject& o, const std::string& old_tag) {
  auto it = by_tag_.find(old_tag);
  if (it != by_tag_.end()) {
    swap_remove(it->second, o.tag_slot_,
                [](GameObject* g) -> std::size_t& { return g->tag_slot_; });
  }
  auto& list = by_tag_[o.tag_];
  o.tag_slot_ = list.size();
  list.push_back(&o);
}

void World::rename(GameObject& o, const std::string& old_name) {
  auto it = by_name_.find(old_name);
  if (it != by_name_.end()) {
    swap_remove(it->second, o.name_slot_,
                [](GameObject* g) -> std::size_t& { return g->name_slot_; });
  }
  auto& list = by_name_[o.name_];
  o.name_slot_ = list.size();
  list.push_back(&o);
}

namespace {
// What the tag lookups find: active in the hierarchy and not marked for
// destruction (an object destroyed at the end of the frame is already gone).
bool findable(const GameObject& o) {
  return o.active() && !o.destroy_pending();
}
}  // namespace

// Returns the first match in list order, which removals reshuffle, so with several matches it need
// not be the oldest.
GameObject* World::find_with_tag(std::string_view tag) const {
  auto it = by_tag_.find(tag);
  if (it == by_tag_.end()) return nullptr;
  for (GameObject* o : it->second) {
    if (findable(*o)) return o;
  }
  return nullptr;
}

void World::find_all_with_tag(std::string_view tag, std::vector<GameObject*>& out) const {
  out.clear();
  auto it = by_tag_.find(tag);
  if (it == by_tag_.end()) return;
  for (GameObject* o : it->second) {
    if (findable(*o)) out.push_back(o);
  }
}

std::size_t World::count_with_tag(std::string_view tag) const {
  auto it = by_tag_.find(tag);
  if (it == by_tag_.end()) return 0;
  std::size_t n = 0;
  for (GameObject* o : it->second) n += findable(*o) ? 1 : 0;
  return n;
}

std::vector<std::string> World::tags() const {
  std::vector<std::string> out;
  for (const auto& [tag, list] : by_tag_) {
    // Lists stay in the map after their last object leaves, so empty ones are skipped. The sort
    // below gives a stable order that the hash map doesn't.
    if (!tag.empty() && !list.empty()) out.push_back(tag);
  }
  std::sort(out.begin(), out.end());
  return out;
}

GameObject* World::find_by_name(std::string_view name, bool include_inactive) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return nullptr;
  for (GameObject* o : it->second) {
    if (include_inactive || o->active_in_hierarchy_) return o;
  }
  return nullptr;
}

// Visits objects in slot order. The callback must not create objects, since growing slots_ would
// invalidate this loop.
void World::for_each_object(const std::function<void(GameObject&)>& fn) const {
  for (const Slot& s : slots_) {
    if (s.object) fn(*s.object);
  }
}

void World::mark_persistent(GameObject& object) {
  // clear_scene looks at the flag on roots alone, so marking any object keeps its whole tree.
  GameObject* root = &object;
  while (root->transform_.parent_) root = root->transform_.parent_;
  root->persistent_ = true;
}

void World::destroy(GameObject& object) {
  if (object.destroy_pending_) return;
  object.destroy_pending_ = true;
  pending_destroy_.push_back(ObjectRef(object));
}

void World::destroy_after(GameObject& object, float delay) {
  if (object.destroy_pending_) return;
  const double due = clock_.time() + delay;
  // A negative time means no timer is set. The earliest request wins: at time 10 a delay of 5
  // gives 15, a later request due at 13 brings it forward, and one due at 20 changes nothing. The
  // object is queued once however often it is asked for.
  if (object.destroy_at_ < 0.0) {
    object.destroy_at_ = due;
    timed_destroy_.push_back(ObjectRef(object));
  } else if (due < object.destroy_at_) {
    object.destroy_at_ = due;
  }
}

void World::index_remove(GameObject& o) {
  if (auto it = by_tag_.find(o.tag_); it != by_tag_.end()) {
    swap_remove(it->second, o.tag_slot_,
                [](GameObject* g) -> std::size_t& { return g->tag_slot_; });
  }
  if (auto it = by_name_.find(o.name_); it != by_name_.end()) {
    swap_remove(it->second, o.name_slot_,
                [](GameObject* g) -> std::size_t& { return g->name_slot_; });
  }
  for (auto& c : o.components_) {
    auto it = by_type_.find(c->type_);
    if (it != by_type_.end()) {
      swap_remove(it->second, c->type_slot_,
                  [](Component* k) -> std::size_t& { return k->type_slot_; });
    }
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
      // Nulled rather than swapped out, which keeps creation order and the other behaviours' slots
      // valid until end_of_frame closes the gaps.
      if (b->behaviour_slot_ < behaviours_.size()) behaviours_[b->behaviour_slot_] = nullptr;
      b->behaviour_slot_ = SIZE_MAX;
      behaviours_dirty_ = true;
    }
  }
}

void World::destroy_now(GameObject& object) {
  if (!resolve(object.id_)) return;
  // Hides the object from tag lookups and makes further destroy calls on it do nothing while its
  // callbacks run.
  object.destroy_pending_ = true;
  destroy_tree(object);
}

void World::destroy_tree(GameObject& o) {
  // Children first, so a parent's on_destroy still sees a consistent object.
  while (!o.transform_.children_.empty()) {
    GameObject* child = o.transform_.children_.back();
    child->destroy_pending_ = true;
    destroy_tree(*child);
  }
  for (auto& c : o.components_) {
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
      routines_.stop_owned_by(b);
      // A behaviour that never woke gets no on_destroy. All of these calls come before any
      // component is switched off or removed from the indexes.
      if (b->awoken_) b->on_destroy();
    }
  }
  for (auto& c : o.components_) {
    if (c->attached_ && o.active_in_hierarchy_) c->on_activation_changed(false);
  }
  index_remove(o);
  if (o.transform_.parent_) {
    auto& siblings = o.transform_.parent_->transform_.children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &o), siblings.end());
    o.transform_.parent_ = nullptr;
  } else {
    swap_remove(roots_, o.root_slot_, [](GameObject* g) -> std::size_t& { return g->root_slot_; });
  }
  awaiting_attach_.erase(std::remove(awaiting_attach_.begin(), awaiting_attach_.end(), &o),
                         awaiting_attach_.end());
  Slot& slot = slots_[o.id_.index];
  const std::uint32_t index = o.id_.index;
  // The slot is emptied and its generation raised before the object is freed, so references
  // already read null while component destructors run.
  std::unique_ptr<GameObject> dying = std::move(slot.object);
  ++slot.generation;
  free_slots_.push_back(index);
  --live_count_;
  dying.reset();
}

void World::end_of_frame(double game_time) {
  // Walks by index so that objects queued by an on_destroy during this loop are destroyed in the
  // same pass.
  for (std::size_t i = 0; i < pending_destroy_.size(); ++i) {
    if (GameObject* o = pending_destroy_[i].get()) destroy_now(*o);
  }
  pending_destroy_.clear();

  std::size_t keep = 0;
  for (std::size_t i = 0; i < timed_destroy_.size(); ++i) {
    GameObject* o = timed_destroy_[i].get();
    if (!o) continue;
    if (o->destroy_at_ <= game_time) {
      destroy_now(*o);
    } else {
      // Timers not yet due move to the front, while entries whose object is gone are dropped.
      timed_destroy_[keep++] = timed_destroy_[i];
    }
  }
  timed_destroy_.resize(keep);

  if (behaviours_dirty_) {
    // Closes the gaps in order and renumbers: [A, null, C] becomes [A, C] with C at slot 1.
    std::size_t w = 0;
    for (std::size_t r = 0; r < behaviours_.size(); ++r) {
      if (Behaviour* b = behaviours_[r]) {
        b->behaviour_slot_ = w;
        behaviours_[w++] = b;
      }
    }
    behaviours_.resize(w);
    behaviours_dirty_ = false;
  }
}

void World::clear_scene() {
  // Collected first because destroying changes roots_, and held as references because one root's
  // on_destroy may destroy another.
  std::vector<ObjectRef> doomed;
  for (GameObject* r : roots_) {
    if (!r->persistent_) doomed.emplace_back(r);
  }
  for (const ObjectRef& r : doomed) {
    if (GameObject* o = r.get()) destroy_now(*o);
  }
  // Flushes pending destructions and compacts the behaviours. The time of -1 lies before any game
  // time, so timers on surviving objects stay queued.
  end_of_frame(-1.0);
}

void World::clear_all() {
  std::vector<ObjectRef> doomed;
  for (GameObject* r : roots_) doomed.emplace_back(r);
  for (const ObjectRef& r : doomed) {
    if (GameObject* o = r.get()) destroy_now(*o);
  }
  pending_destroy_.clear();
  timed_destroy_.clear();
  // With both queues emptied, this is left with only the behaviour list to compact.
  end_of_frame(-1.0);
}

}  // namespace engine
