#pragma once
// Projectiles: small spheres that fly straight, without gravity, until they touch land or
// water (where their class edits the world and they destroy themselves) or until their
// lifetime runs out (they vanish without effect). Seen only as debug cubes in their colour.
#include "gameplay/gameobj.h"

// The flight, position and ground rules every projectile shares (the castle missile too).
class Projectile : public SphereObject {
 public:
  static constexpr float SPEED = 50.0f;
  static constexpr float RADIUS = 0.5f;
  static constexpr float RANGE = 192.0f;

  ArgbColor color;
  GameObj* owner;  // the caster
  float lifetime;  // seconds of flight left, range / speed at launch
  float speed;
  float range;
  Vec4 velocity;  // fixed at construction

  // velocity = 50 dir / |dir| over x, y, z, or zero for a zero dir.
  Projectile(Vec4 pos, Vec4 dir, GameObj* owner, ArgbColor color);

  // Flight step: lifetime, then the move (which may hit the ground), then the wrap.
  void update(float dt) override;
  // pos += delta, then onHitGround at once if the ground is touched.
  void collide(Vec4 delta) override;
  void renderDebug(float t, float frac) override;
  // Nothing by default; a fireball destroys itself.
  void onHitObject(GameObj* other) override;
};

#define PROJECTILE_CLASS(Name, extra)                   \
  class Name : public Projectile {                      \
   public:                                              \
    static DynArray<Name*> instances;                   \
    static const ArgbColor COLOR;                       \
    Name(Vec4 pos, Vec4 dir, GameObj* owner);           \
    void onHitGround() override;                        \
    extra                                               \
  }

PROJECTILE_CLASS(Fireball, void onHitObject(GameObj* other) override;);  // burnGround(pos, 2)
PROJECTILE_CLASS(Waterball, );           // addWaterSphere(pos, 5)
PROJECTILE_CLASS(FaultMissile, );        // a fault in the target heights along the flight
PROJECTILE_CLASS(HouseMissile, );        // a house stamped into the target heights
PROJECTILE_CLASS(CraterMissile, );       // a crater in the land and the target heights
PROJECTILE_CLASS(HillMissile, );         // raiseTarget(pos, 10, 0.5)
PROJECTILE_CLASS(PitMissile, );          // raiseTarget(pos, 10, -0.5)
PROJECTILE_CLASS(WaterSourceMissile, );  // addWaterSource(pos, 3, 5)
PROJECTILE_CLASS(WaterSinkMissile, );    // addWaterSource(pos, 3, -5)

#undef PROJECTILE_CLASS
