/*
 * Implements weak object references, the transform hierarchy and the object changes that World has
 * to hear about. World-space position, rotation and scale are computed on demand by recursing up
 * the parents, so no cached value needs refreshing when a parent moves. Changes to name, tag, own
 * active flag and components are stored on the object first and then reported to World.
 */
#include "engine/core/object.h"

#include "engine/core/routine_scheduler.h"
#include "engine/core/world.h"

namespace engine {

ObjectRef::ObjectRef(GameObject* object) {
  if (object) {
    world_ = &object->world();
    id_ = object->id();
  }
}

// Each access asks the world again, so a non-empty reference must not be used after its World is
// gone.
GameObject* ObjectRef::get() const {
  return world_ ? world_->resolve(id_) : nullptr;
}

// ---- Transform ---------------------------------------------------------------

Transform* Transform::parent() const {
  return parent_ ? &parent_->transform() : nullptr;
}

Vec2 Transform::position() const {
  if (!parent_) return local_position_;
  const Transform& p = parent_->transform();
  const Vec2 s = p.scale();
  // Scale first, then rotate, then translate. With a parent at (10, 0), turned 90 degrees and
  // scaled by 2, local (1, 0) becomes (2, 0), then (0, 2), then world (10, 2).
  return p.position() +
         engine::rotate({local_position_.x * s.x, local_position_.y * s.y}, p.rotation());
}

float Transform::rotation() const {
  return parent_ ? parent_->transform().rotation() + local_rotation_ : local_rotation_;
}

Vec2 Transform::scale() const {
  if (!parent_) return local_scale_;
  const Vec2 p = parent_->transform().scale();
  return {p.x * local_scale_.x, p.y * local_scale_.y};
}

Vec2 Transform::transform_point(Vec2 local) const {
  const Vec2 s = scale();
  return position() + engine::rotate({local.x * s.x, local.y * s.y}, rotation());
}

void Transform::set_position(Vec2 world) {
  if (!parent_) {
    set_local_position(world);
    return;
  }
  const Transform& p = parent_->transform();
  // Undoes position() in reverse order: subtract, turn back, divide by the scale. World (10, 2)
  // under the parent from that example gives (0, 2), then (2, 0), then local (1, 0).
  const Vec2 d = engine::rotate(world - p.position(), -p.rotation());
  const Vec2 s = p.scale();
  // An axis the parent scales to zero has no inverse, so its local coordinate becomes 0 instead of
  // a division by zero.
  set_local_position({s.x != 0 ? d.x / s.x : 0.0f, s.y != 0 ? d.y / s.y : 0.0f});
}

void Transform::set_rotation(float world_degrees) {
  set_local_rotation(parent_ ? world_degrees - parent_->transform().rotation() : world_degrees);
}

// Looks at direct children only; with duplicate names the first in child order wins.
GameObject* Transform::find_child(std::string_view name) const {
  for (GameObject* c : children_) {
    if (c->name() == name) return c;
  }
  return nullptr;
}

// ---- Component ---------------------------------------------------------------

Transform& Component::transform() const {
  return object_->transform();
}
World& Component::world() const {
  return object_->world();
}
Engine& Component::engine() const {
  return object_->world().engine();
}

const std::string& Contact::other_tag() const {
  // The return type is a reference, so the empty tag needs storage that outlives the call.
  static const std::string kNone;
  return other ? other->tag() : kNone;
}

// ---- Behaviour routines ------------------------------------------------------

void Behaviour::start_routine(Routine routine) {
  // On this early return the routine parameter destroys its coroutine, which is still at its
  // initial suspend, so none of its body has run.
  if (!object().active()) return;
  world().routines().start(this, std::move(routine));
}

void Behaviour::stop_all_routines() {
  world().routines().stop_owned_by(this);
}

// ---- GameObject --------------------------------------------------------------

GameObject::GameObject(World& world, ObjectId id, std::string name)
    : world_(&world), id_(id), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
  // Latest first, so a component never outlives one it was added after.
  while (!components_.empty()) components_.pop_back();
}

void GameObject::set_name(std::string name) {
  // World gets the old name as an argument because name() already returns the new one by then.
  std::string old = std::move(name_);
  name_ = std::move(name);
  world_->rename(*this, old);
}

void GameObject::set_tag(std::string_view tag) {
  if (tag == tag_) return;
  std::string old = std::move(tag_);
  tag_ = tag;
  world_->retag(*this, old);
}

void GameObject::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  const Transform* parent = transform_.parent();
  // A root has no parent that could switch it off, so it passes true.
  const bool parent_active = parent ? parent->object().active() : true;
  world_->propagate_active(*this, parent_active);
}

void GameObject::add_component(std::unique_ptr<Component> c, std::type_index type) {
  // Must be set before World is told, since the component's transform(), world() and engine() all
  // go through object_. The reference is taken before the move empties c.
  c->object_ = this;
  Component& ref = *c;
  components_.push_back(std::move(c));
  world_->on_component_added(*this, ref, type);
}

}  // namespace engine
