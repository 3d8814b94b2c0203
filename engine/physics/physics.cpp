#include "engine/physics/physics.h"

#include <box2d/b2_timer.h>
#include <box2d/box2d.h>
#include <sys/time.h>

#include <atomic>
#include <cmath>

#include "engine/core/world.h"
#include "engine/runtime/engine.h"

// Box2D's profiling timers, ours instead of the library's. Box2D 2.4.1 times
// every phase of b2World::Step and three per island of b2Island::Solve with
// b2Timer, a gettimeofday per read, and has no switch to skip it: in a
// crowded arena that is over a quarter of a step. The library calls these
// three members through its procedure linkage table, so the definitions of
// the program bind in place of its own (Box2D's are used only with
// KORVAN_BOX2D_TIMERS, for a build of Box2D that cannot be overridden so).
// They read no clock unless a benchmark asks for Box2D's profile
// (PhysicsWorld::set_profiling); b2World::GetProfile() reads zeros otherwise.
// The simulation never reads the profile, so nothing of it changes.
// They live in this file so that every program using the physics links them.
#ifndef KORVAN_BOX2D_TIMERS
namespace {
std::atomic<bool> g_box2d_profiling{false};

void read_clock(unsigned long long& sec, unsigned long long& usec) {
  timeval t{};
  gettimeofday(&t, nullptr);
  sec = static_cast<unsigned long long>(t.tv_sec);
  usec = static_cast<unsigned long long>(t.tv_usec);
}
}  // namespace

b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {
  Reset();
}

void b2Timer::Reset() {
  if (g_box2d_profiling.load(std::memory_order_relaxed)) read_clock(m_start_sec, m_start_usec);
}

float b2Timer::GetMilliseconds() const {
  if (!g_box2d_profiling.load(std::memory_order_relaxed)) return 0.0f;
  unsigned long long sec = 0, usec = 0;
  read_clock(sec, usec);
  const double ms = (static_cast<double>(sec) - static_cast<double>(m_start_sec)) * 1000.0 +
                    (static_cast<double>(usec) - static_cast<double>(m_start_usec)) / 1000.0;
  return static_cast<float>(ms);
}
#endif

namespace engine {

bool PhysicsWorld::set_profiling(bool on) {
#ifdef KORVAN_BOX2D_TIMERS
  (void)on;
  return true;
#else
  g_box2d_profiling.store(on, std::memory_order_relaxed);
  return on;
#endif
}

bool PhysicsWorld::profiling() {
#ifdef KORVAN_BOX2D_TIMERS
  return true;
#else
  return g_box2d_profiling.load(std::memory_order_relaxed);
#endif
}

namespace {
constexpr float kRadPerDeg = kPi / 180.0f;

// Box2D keeps user data as an integer.
Collider2D* collider_of(b2Fixture* f) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
}
RigidBody2D* body_of(b2Body* b) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<RigidBody2D*>(b->GetUserData().pointer);
}
}  // namespace

// Box2D's callbacks only record; nothing of the game runs inside the solver.
class PhysicsWorld::Listener : public b2ContactListener {
 public:
  explicit Listener(PhysicsWorld& w) : world_(w) {}
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (fa->IsSensor() || fb->IsSensor()) return;
    Collider2D* ca = collider_of(fa);
    Collider2D* cb = collider_of(fb);
    if (!ca || !cb) return;
    world_.pending_.push_back({ObjectRef(&ca->object()), ObjectRef(&cb->object()), ca, cb});
  }
  void PreSolve(b2Contact* contact, const b2Manifold*) override {
    RigidBody2D* a = body_of(contact->GetFixtureA()->GetBody());
    RigidBody2D* b = body_of(contact->GetFixtureB()->GetBody());
    if ((a && a->contacts_only) || (b && b->contacts_only)) contact->SetEnabled(false);
  }

 private:
  PhysicsWorld& world_;
};

PhysicsWorld::PhysicsWorld()
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, 0.0f))),
      listener_(std::make_unique<Listener>(*this)) {
  world_->SetContactListener(listener_.get());
  // No time-of-impact pass: at the arena's speeds a body moves less in one
  // 0.02 s step than the overlap window of anything it can meet, so the
  // ordinary contact tests see every hit, and the pass would cost most of a
  // busy step.
  world_->SetContinuousPhysics(false);
  pending_.reserve(256);
}

PhysicsWorld::~PhysicsWorld() {
  for (RigidBody2D* rb : bodies_) {
    rb->body_ = nullptr;
    rb->physics_ = nullptr;
  }
}

void PhysicsWorld::add(RigidBody2D& rb) {
  rb.list_slot_ = bodies_.size();
  bodies_.push_back(&rb);
}

void PhysicsWorld::remove(RigidBody2D& rb) {
  if (rb.list_slot_ >= bodies_.size()) return;
  RigidBody2D* last = bodies_.back();
  bodies_[rb.list_slot_] = last;
  last->list_slot_ = rb.list_slot_;
  bodies_.pop_back();
  rb.list_slot_ = SIZE_MAX;
}

void PhysicsWorld::step(float dt) {
  // Push transforms that code moved.
  for (RigidBody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    if (!b || !b->IsEnabled()) continue;
    Transform& t = rb->transform();
    if (rb->type_ == BodyType::Dynamic) {
      if (t.version() == rb->synced_version_) continue;
    }
    const Vec2 p = t.position();
    const float a = t.rotation() * kRadPerDeg;
    const b2Vec2 bp = b->GetPosition();
    if (bp.x != p.x || bp.y != p.y || b->GetAngle() != a) b->SetTransform(b2Vec2(p.x, p.y), a);
    rb->synced_version_ = t.version();
  }
  world_->Step(dt, 6, 2);
  // Pull dynamic bodies back.
  for (RigidBody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    if (!b || rb->type_ != BodyType::Dynamic || !b->IsEnabled() || !b->IsAwake()) continue;
    Transform& t = rb->transform();
    const b2Vec2 bp = b->GetPosition();
    t.set_position({bp.x, bp.y});
    rb->synced_version_ = t.version();
  }
}

void PhysicsWorld::deliver(const ObjectRef& to, Collider2D* other_collider,
                           const ObjectRef& other) {
  // A handler may destroy either object outright or deactivate it: look both
  // up again before every call.
  for (std::size_t i = 0;; ++i) {
    GameObject* self = to.get();
    GameObject* them = other.get();
    if (!self || !them || !self->active() || i >= self->components().size()) return;
    if (auto* b = dynamic_cast<Behaviour*>(self->components()[i].get())) {
      if (b->enabled() && b->awoken()) b->on_contact(Contact{other_collider, them});
    }
  }
}

void PhysicsWorld::deliver_contacts() {
  delivered_last_ = pending_.size();
  // Delivery may create bodies (and so new contacts next step); walk by index.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const PendingContact pc = pending_[i];
    GameObject* a = pc.a.get();
    GameObject* b = pc.b.get();
    if (!a || !b) continue;
    // Which side Box2D names first is arbitrary, so what one side's handler
    // marks for destruction must not keep this contact from the other side.
    // Only an object already pending before the contact is left out.
    const bool to_a = !a->destroy_pending() && a->active();
    const bool to_b = !b->destroy_pending() && b->active();
    if (to_a) deliver(pc.a, pc.cb, pc.b);
    if (to_b) deliver(pc.b, pc.ca, pc.a);
  }
  pending_.clear();
}

// ---- RigidBody2D -------------------------------------------------------------

RigidBody2D::~RigidBody2D() {
  // Destroying the body destroys its fixtures; colliders must forget theirs.
  for (const auto& c : object().components()) {
    if (auto* col = dynamic_cast<Collider2D*>(c.get())) {
      if (col->owner_body_ == this) {
        col->owner_body_ = nullptr;
        col->fixture_ = nullptr;
      }
    }
  }
  if (physics_) {
    if (body_) physics_->b2().DestroyBody(body_);
    physics_->remove(*this);
  }
}

void RigidBody2D::create_body() {
  if (body_) return;
  physics_ = &engine().physics();
  b2BodyDef def;
  def.type = type_ == BodyType::Dynamic     ? b2_dynamicBody
             : type_ == BodyType::Kinematic ? b2_kinematicBody
                                            : b2_staticBody;
  const Vec2 p = transform().position();
  def.position.Set(p.x, p.y);
  def.angle = transform().rotation() * kRadPerDeg;
  def.fixedRotation = true;
  def.bullet = bullet;
  def.gravityScale = 0.0f;
  def.linearVelocity.Set(pending_velocity_.x, pending_velocity_.y);
  def.enabled = object().active();
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  body_ = physics_->b2().CreateBody(&def);
  synced_version_ = transform().version();
  physics_->add(*this);
}

void RigidBody2D::on_attached() {
  create_body();
  // Colliders attached before the body was made get their fixtures now.
  for (const auto& c : object().components()) {
    if (auto* col = dynamic_cast<Collider2D*>(c.get())) {
      if (!col->fixture_ && col->owner_body_ == nullptr && col->attached_flag())
        col->create_fixture(*this);
    }
  }
}

void RigidBody2D::on_activation_changed(bool active) {
  if (body_) body_->SetEnabled(active);
}

Vec2 RigidBody2D::velocity() const {
  if (!body_) return pending_velocity_;
  const b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

void RigidBody2D::set_velocity(Vec2 v) {
  pending_velocity_ = v;
  if (body_) body_->SetLinearVelocity(b2Vec2(v.x, v.y));
}

// ---- Collider2D --------------------------------------------------------------

Collider2D::~Collider2D() {
  if (fixture_ && owner_body_ && owner_body_->body_) owner_body_->body_->DestroyFixture(fixture_);
}

void Collider2D::on_attached() {
  attached_here_ = true;
  auto* rb = object().get<RigidBody2D>();
  if (!rb) rb = &object().add<RigidBody2D>(BodyType::Static);
  if (rb->body_) create_fixture(*rb);
  // Otherwise the body makes our fixture when it attaches.
}

void Collider2D::create_fixture(RigidBody2D& rb) {
  if (fixture_ || !rb.body_) return;
  owner_body_ = &rb;
  b2FixtureDef def;
  def.density = density;
  def.friction = 0.0f;
  def.restitution = 0.0f;
  def.isSensor = trigger_;
  def.filter.categoryBits = category;
  def.filter.maskBits = mask;
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  const Vec2 s = transform().scale();
  b2CircleShape circle;
  b2PolygonShape polygon;
  b2ChainShape chain;
  switch (shape) {
    case Shape::Circle:
      circle.m_radius = radius * std::fabs(s.x);
      circle.m_p.Set(offset.x * s.x, offset.y * s.y);
      def.shape = &circle;
      break;
    case Shape::Polygon: {
      b2Vec2 v[b2_maxPolygonVertices];
      const int n = static_cast<int>(std::min<std::size_t>(points.size(), b2_maxPolygonVertices));
      for (int i = 0; i < n; ++i)
        v[i].Set(points[static_cast<std::size_t>(i)].x * s.x,
                 points[static_cast<std::size_t>(i)].y * s.y);
      polygon.Set(v, n);
      def.shape = &polygon;
      break;
    }
    case Shape::Loop: {
      std::vector<b2Vec2> v;
      v.reserve(points.size());
      for (const Vec2& p : points) v.emplace_back(p.x * s.x, p.y * s.y);
      chain.CreateLoop(v.data(), static_cast<int>(v.size()));
      def.shape = &chain;
      break;
    }
  }
  fixture_ = rb.body_->CreateFixture(&def);
}

void Collider2D::set_trigger(bool t) {
  trigger_ = t;
  if (fixture_) fixture_->SetSensor(t);
}

}  // namespace engine
