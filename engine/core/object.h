#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class World;
class Engine;
class GameObject;

struct ObjectId {
  std::uint32_t index = UINT32_MAX;
  std::uint32_t generation = 0;
  constexpr bool operator==(const ObjectId&) const = default;
};

// A reference to a scene object that reads as null once the object is
// destroyed: the slot's generation moves on, so a stale reference can never
// reach a recycled object.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(GameObject* object);  // NOLINT: a live object converts implicitly
  ObjectRef(GameObject& object) : ObjectRef(&object) {}

  GameObject* get() const;
  GameObject* operator->() const { return get(); }
  GameObject& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return world_ == o.world_ && id_ == o.id_; }
  ObjectId id() const { return id_; }

 private:
  World* world_ = nullptr;
  ObjectId id_;
};

// A reference to a component. Components live exactly as long as their object,
// so the object's generation check covers them.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* component);  // NOLINT
  Ref(T& component) : Ref(&component) {}
  T* get() const { return owner_.get() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  ObjectRef owner_;
  T* ptr_ = nullptr;
};

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}

  Vec2 local_position() const { return local_position_; }
  float local_rotation() const { return local_rotation_; }  // degrees, counter-clockwise
  Vec2 local_scale() const { return local_scale_; }
  void set_local_position(Vec2 p) {
    local_position_ = p;
    touch();
  }
  void set_local_rotation(float degrees) {
    local_rotation_ = degrees;
    touch();
  }
  void set_local_scale(Vec2 s) {
    local_scale_ = s;
    touch();
  }

  Vec2 position() const;   // world
  float rotation() const;  // world, degrees
  Vec2 scale() const;      // world (component-wise product down the chain)
  void set_position(Vec2 world);
  void set_rotation(float world_degrees);

  // Turns about the object's own z axis, adding to its rotation.
  void rotate(float degrees) { set_local_rotation(local_rotation_ + degrees); }
  // Unit vector of local +y in world space.
  Vec2 up() const { return engine::rotate({0.0f, 1.0f}, rotation()); }
  Vec2 right() const { return engine::rotate({1.0f, 0.0f}, rotation()); }
  Vec2 transform_point(Vec2 local) const;

  GameObject& object() const { return *owner_; }
  Transform* parent() const;
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject* find_child(std::string_view name) const;

  // Bumped by every change; the physics bridge uses it to push moved bodies.
  std::uint32_t version() const { return version_; }

 private:
  friend class World;
  void touch() { ++version_; }

  GameObject* owner_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  Vec2 local_position_{};
  float local_rotation_ = 0.0f;
  Vec2 local_scale_{1.0f, 1.0f};
  std::uint32_t version_ = 0;
};

class Component {
 public:
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& object() const { return *object_; }
  Transform& transform() const;
  World& world() const;
  Engine& engine() const;

  // Called when the object becomes active or inactive in the hierarchy, and
  // (with false) just before it is destroyed.
  virtual void on_activation_changed(bool /*active*/) {}
  // Called once when the object has been built and first becomes active.
  virtual void on_attached() {}

 protected:
  Component() = default;

 private:
  friend class World;
  friend class GameObject;
  GameObject* object_ = nullptr;
  bool attached_ = false;
  std::size_t type_slot_ = SIZE_MAX;
  std::type_index type_ = std::type_index(typeid(void));
};

class GameObject {
 public:
  GameObject(World& world, ObjectId id, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name);
  const std::string& tag() const { return tag_; }
  void set_tag(std::string_view tag);
  bool compare_tag(std::string_view t) const { return tag_ == t; }

  bool active_self() const { return active_self_; }
  bool active() const { return active_in_hierarchy_; }  // active in the hierarchy
  void set_active(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return *world_; }
  ObjectId id() const { return id_; }
  bool destroy_pending() const { return destroy_pending_; }

  template <class T, class... Args>
  T& add(Args&&... args);
  template <class T>
  T* get() const;
  template <class T>
  T* get_in_children() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Transform;
  void add_component(std::unique_ptr<Component> c, std::type_index type);

  World* world_;
  ObjectId id_;
  std::string name_;
  std::string tag_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroy_pending_ = false;
  bool persistent_ = false;
  double destroy_at_ = -1.0;  // game time of a scheduled destruction, < 0: none
  std::size_t tag_slot_ = SIZE_MAX;
  std::size_t name_slot_ = SIZE_MAX;
  std::size_t root_slot_ = SIZE_MAX;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

// ---- inline templates -----------------------------------------------------

template <class T, class... Args>
T& GameObject::add(Args&&... args) {
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *c;
  add_component(std::move(c), std::type_index(typeid(T)));
  return ref;
}

template <class T>
T* GameObject::get() const {
  for (const auto& c : components_) {
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
T* GameObject::get_in_children() const {
  if (auto* t = get<T>()) return t;
  for (GameObject* child : transform_.children()) {
    if (auto* t = child->get_in_children<T>()) return t;
  }
  return nullptr;
}

template <class T>
Ref<T>::Ref(T* component) : owner_(component ? &component->object() : nullptr), ptr_(component) {}

}  // namespace engine
