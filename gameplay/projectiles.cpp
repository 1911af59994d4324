/*
 * Flies projectiles in a straight line and turns their contact with land or water into a world
 * edit. A step runs from update to collide, which calls the virtual onHitGround once the moved
 * sphere touches the surface; the class's own handler then makes its edit and calls destroy(). The
 * random sizes of faults, houses and craters come from the shared gameRnd, so the order of draws
 * matters.
 */
#include "gameplay/projectiles.h"

#include "foundation/gameRnd.h"
#include "gameplay/gameplayHooks.h"
#include "gameplay/impacts.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"

// The lifetime is 192 / 50 = 3.84 seconds. A zero dir would divide by zero, so it gives zero
// velocity instead, and such a projectile stays in place until it touches the ground or its time
// runs out.
Projectile::Projectile(Vec4 p, Vec4 dir, GameObj* owner_, ArgbColor color_)
    : color(color_),
      owner(owner_),
      lifetime(RANGE / SPEED),
      speed(SPEED),
      range(RANGE) {
  radius = RADIUS;
  pos = prevPos = wrapPos(p);
  Vec4 len = length3(dir);
  velocity = len.x() == 0.0f ? Vec4::zero() : SPEED * dir / len;
}

void Projectile::update(float dt) {
  lifetime -= dt;
  if (lifetime <= 0) {
    destroy();  // out of range: vanishes without touching the world
    return;
  }
  prevPos = pos;
  collide(velocity * dt);
  // This also runs after an impact has called destroy(), so the object must stay readable until a
  // later purge.
  wrapWithPrev(pos, prevPos);
}

void Projectile::collide(Vec4 delta) {
  pos += delta;
  // pos is not wrapped yet here, so a handler can receive x or z just outside [0, 256).
  if (collidesWithGround()) onHitGround();
}

void Projectile::renderDebug(float, float frac) {
  Vec4 p;
  emitDebugBox(wrapNearCamera(*interpPos(&p, frac)), radius, color);
}

void Projectile::onHitObject(GameObj*) {}

// A new kind needs a line here, a PROJECTILE_CLASS line in the header and its own onHitGround.
#define PROJECTILE_BASICS(Name, colorWord)                                         \
  DynArray<Name*> Name::instances;                                                 \
  const ArgbColor Name::COLOR = ArgbColor(colorWord);                              \
  Name::Name(Vec4 p, Vec4 dir, GameObj* owner_) : Projectile(p, dir, owner_, COLOR) { \
    instances.push(this);                                                          \
  }

PROJECTILE_BASICS(Fireball, 0xFFFF8800u)
PROJECTILE_BASICS(Waterball, 0xFF1166FFu)
PROJECTILE_BASICS(FaultMissile, 0xFF663311u)
PROJECTILE_BASICS(HouseMissile, 0xFF661100u)
PROJECTILE_BASICS(CraterMissile, 0xFFAA5522u)
PROJECTILE_BASICS(HillMissile, 0xFF663311u)
PROJECTILE_BASICS(PitMissile, 0xFF663311u)
PROJECTILE_BASICS(WaterSourceMissile, 0xFF2299FFu)
PROJECTILE_BASICS(WaterSinkMissile, 0xFF000000u)

#undef PROJECTILE_BASICS

// A wyvern touched the fireball.
void Fireball::onHitObject(GameObj*) { destroy(); }

void Fireball::onHitGround() {
  burnGround(pos, 2.0f);
  destroy();
}

void Waterball::onHitGround() {
  addWaterSphere(pos, 5.0f);
  destroy();
}

void FaultMissile::onHitGround() {
  // Separate statements fix the order of the two draws. With both at 0.5, bias is 0.5 and height
  // 4.5.
  const float u1 = gameRnd.nextFloat();
  const float bias = 0.4f + 0.2f * u1;
  const float u2 = gameRnd.nextFloat();
  const float height = 3.0f * (1.0f + u2);
  const ColorRamp ramp =
      makeColorGradient(colorToVec4(ArgbColor(0xC8967846u)), colorToVec4(ArgbColor(0x64963C0Fu)));
  // Through the impact point along the flight direction, into the target heights: the land
  // moves to it over the following steps.
  addFault(&ramp, 1, pos.x(), pos.z(), velocity.x(), velocity.z(), height, bias, 255,
           targetHeightMap);
  destroy();
}

void HouseMissile::onHitGround() {
  const int variant = (int)(gameRnd.next() & 1);
  placeBuilding(ftoi(pos.x()), ftoi(pos.z()), variant, targetHeightMap, false);
  destroy();
}

void CraterMissile::onHitGround() {
  const float u1 = gameRnd.nextFloat();
  // Drawn once and used for both maps, so the two craters match; draws of 0.5 give radius 7.5 and
  // depth 0.75.
  const float radius_ = 5.0f * (1.0f + u1);
  const float u2 = gameRnd.nextFloat();
  const float depth = 0.5f * (1.0f + u2);
  // In the land at once, and in the target so that it stays.
  addCrater(heightMap, pos.x(), pos.z(), radius_, depth);
  addCrater(targetHeightMap, pos.x(), pos.z(), radius_, depth);
  destroy();
}

void HillMissile::onHitGround() {
  raiseTarget(pos, 10.0f, 0.5f);
  destroy();
}

void PitMissile::onHitGround() {
  raiseTarget(pos, 10.0f, -0.5f);
  destroy();
}

void WaterSourceMissile::onHitGround() {
  addWaterSource(pos, 3.0f, 5.0f);
  destroy();
}

void WaterSinkMissile::onHitGround() {
  // Landing within 6 units of a source whose rate is still 5 brings the sum to exactly 0, which
  // removes that source.
  addWaterSource(pos, 3.0f, -5.0f);
  destroy();
}
