#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

class b2World;
class b2Body;
class b2Fixture;

namespace engine {

class PhysicsWorld;

enum class BodyType { Static, Kinematic, Dynamic };

// A 2D physics body on its object. Dynamic bodies are moved by the solver and
// written back to the transform; kinematic and static bodies follow the
// transform, which code moves.
class RigidBody2D : public Component {
 public:
  explicit RigidBody2D(BodyType type = BodyType::Dynamic) : type_(type) {}
  ~RigidBody2D() override;

  BodyType type() const { return type_; }
  Vec2 velocity() const;
  void set_velocity(Vec2 v);
  // Bodies flagged so are reported in contacts but never pushed apart: bullets
  // fly straight through what they touch unless their own rule removes them.
  bool contacts_only = false;
  // Continuous collision for a fast mover; it only counts when the world runs
  // its time-of-impact pass, which the arena does without.
  bool bullet = false;

  b2Body* body() const { return body_; }
  void on_attached() override;
  void on_activation_changed(bool active) override;

 private:
  friend class PhysicsWorld;
  friend class Collider2D;
  void create_body();
  BodyType type_;
  b2Body* body_ = nullptr;
  PhysicsWorld* physics_ = nullptr;
  std::size_t list_slot_ = SIZE_MAX;
  std::uint32_t synced_version_ = 0;
  Vec2 pending_velocity_{};
};

// A collider on an object with a RigidBody2D (a static body is made for it when
// the object has none). The trigger flag makes it a sensor: sensors raise no
// contacts.
class Collider2D : public Component {
 public:
  enum class Shape { Circle, Polygon, Loop };

  // A circle of `radius` centred at `offset` in the object's space.
  explicit Collider2D(float radius_, Vec2 offset_ = {}) : radius(radius_), offset(offset_) {}
  // A convex polygon (at most 8 points) or, with loop, a closed chain of edges.
  explicit Collider2D(std::vector<Vec2> points_, bool loop = false)
      : shape(loop ? Shape::Loop : Shape::Polygon), points(std::move(points_)) {}
  ~Collider2D() override;

  Shape shape = Shape::Circle;
  float radius = 0.5f;       // circle
  Vec2 offset{};             // circle centre in the object's space
  std::vector<Vec2> points;  // polygon (convex, <= 8) or loop, object space
  float density = 1.0f;
  // Collision filter: two colliders meet only when each one's category is in
  // the other's mask. Pairs whose contact could change nothing are best left
  // out here, where the broad phase never pairs them.
  std::uint16_t category = 0x0001;
  std::uint16_t mask = 0xFFFF;

  bool is_trigger() const { return trigger_; }
  void set_trigger(bool t);

  void on_attached() override;
  b2Fixture* fixture() const { return fixture_; }
  bool attached_flag() const { return attached_here_; }

 private:
  friend class RigidBody2D;
  bool attached_here_ = false;
  void create_fixture(RigidBody2D& rb);
  bool trigger_ = false;
  b2Fixture* fixture_ = nullptr;
  RigidBody2D* owner_body_ = nullptr;
};

// The Box2D bridge: zero gravity, transforms pushed before a step, dynamic
// bodies pulled after it, and begin-contacts between non-sensor colliders
// delivered to both objects' behaviours after the step.
class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();

  void step(float dt);
  void deliver_contacts();

  b2World& b2() { return *world_; }
  // Box2D's own profile of each step (b2World::GetProfile): off, its timers
  // read no clock and the profile reads zeros. For benchmarks; the game runs
  // with it off. Process-wide; returns what is now in force (a build of
  // Box2D's own timers profiles always).
  static bool set_profiling(bool on);
  static bool profiling();
  std::size_t body_count() const { return bodies_.size(); }
  std::size_t contacts_last_step() const { return delivered_last_; }

 private:
  friend class RigidBody2D;
  class Listener;
  struct PendingContact {
    ObjectRef a, b;
    Collider2D* ca;
    Collider2D* cb;
  };
  void add(RigidBody2D& rb);
  void remove(RigidBody2D& rb);
  void deliver(const ObjectRef& to, Collider2D* other_collider, const ObjectRef& other);

  std::unique_ptr<b2World> world_;
  std::unique_ptr<Listener> listener_;
  std::vector<RigidBody2D*> bodies_;
  std::vector<PendingContact> pending_;
  std::size_t delivered_last_ = 0;
};

}  // namespace engine
