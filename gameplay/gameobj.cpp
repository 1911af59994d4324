/*
 * Carries game objects from creation to deletion. Constructors enter an object in the lists, the
 * update step walks the class lists, and destroy only queues, so pointers taken during a step stay
 * valid until the purge at its end. Drawing happens between steps and blends the last two
 * positions. World teardown reuses the same marking and purge, with localPlayer deciding whether
 * the player is spared.
 */
#include "gameplay/gameobj.h"

#include "foundation/log.h"
#include "gameplay/castle.h"
#include "gameplay/gameplayHooks.h"
#include "gameplay/impacts.h"
#include "gameplay/player.h"
#include "gameplay/projectiles.h"
#include "gameplay/spells.h"
#include "gameplay/stones.h"
#include "gameplay/wyvern.h"
#include "terrain/hmWorld.h"

DynArray<GameObj*> GameObj::instances;
DynArray<Stone1StaticObject*> Stone1StaticObject::instances;
DynArray<BaseObject*> pendingDeletes;
Player* localPlayer = nullptr;

void BaseObject::destroy() {
  // A second entry in the queue would make the purge delete the object twice.
  if (deleted) return;
  deleted = 1;
  pendingDeletes.push(this);
}

// Enters the general list only; a concrete class's constructor adds the object to its own list as
// well, so the purge has to clear both.
GameObj::GameObj() { instances.push(this); }

namespace {
// Being noreturn, it lets the value-returning operations below do without a return statement.
[[noreturn]] void pureVirtual(const char* operation) {
  fatalError("pure virtual call GameObj::%s()", operation);
}
}  // namespace

// These bodies let a class override just the operations it is asked for: CastleObject has no
// isDead, so calling it there ends the program.
float GameObj::distToCastle() { pureVirtual("distToCastle"); }
void GameObj::updateControl(float, float, Vec4*, const Mat4*, int) { pureVirtual("updateControl"); }
void GameObj::update(float) { pureVirtual("update"); }
void GameObj::setSpell(int, Spell*) { pureVirtual("setSpell"); }
void GameObj::onDamage(float) { pureVirtual("onDamage"); }
void GameObj::onDeath() { pureVirtual("onDeath"); }
void GameObj::onCastleDestroyed() { pureVirtual("onCastleDestroyed"); }
Vec4* GameObj::getPos(Vec4*) { pureVirtual("getPos"); }
void GameObj::setPos(Vec4) { pureVirtual("setPos"); }
float GameObj::healthRatio() { pureVirtual("healthRatio"); }
void GameObj::addDamage(float) { pureVirtual("addDamage"); }
bool GameObj::isDead() { pureVirtual("isDead"); }
bool GameObj::isAlive() { pureVirtual("isAlive"); }
Vec4* GameObj::interpPos(Vec4*, float) { pureVirtual("interpPos"); }
float GameObj::getRadius() { pureVirtual("getRadius"); }
bool GameObj::testBallColl(Vec4, float) { pureVirtual("testBallColl"); }
Vec4* GameObj::calcLandDepth(Vec4*) { pureVirtual("calcLandDepth"); }
bool GameObj::collidesWithGround() { pureVirtual("collidesWithGround"); }
void GameObj::collide(Vec4) { pureVirtual("collide"); }
void GameObj::placeOnGround() { pureVirtual("placeOnGround"); }
void GameObj::updatePos(float) { pureVirtual("updatePos"); }
void GameObj::renderDebug(float, float) { pureVirtual("renderDebug"); }
void GameObj::onHitObject(GameObj*) { pureVirtual("onHitObject"); }
void GameObj::onHitGround() { pureVirtual("onHitGround"); }
void GameObj::calcTargetPos(Vec4*) { pureVirtual("calcTargetPos"); }
void GameObj::updateLogic(float) { pureVirtual("updateLogic"); }
void GameObj::onHit(Vec4) { pureVirtual("onHit"); }
void GameObj::forceChainPos() { pureVirtual("forceChainPos"); }
void GameObj::renderShadow(float, float) { pureVirtual("renderShadow"); }
void GameObj::render(float, float) { pureVirtual("render"); }
void GameObj::setPlayer(Player*) { pureVirtual("setPlayer"); }

// prevPos is saved before the move and shifted with the wrap after it. Moving x from 255.5 to
// 256.5 ends with pos 0.5 and prevPos -0.5, so interpolation covers one unit, not the whole map.
void PlacedObject::update(float dt) {
  prevPos = pos;
  updatePos(dt);
  wrapWithPrev(pos, prevPos);
}

Vec4* PlacedObject::getPos(Vec4* out) {
  *out = pos;
  return out;
}

void PlacedObject::setPos(Vec4 p) { pos = prevPos = wrapPos(p); }

// prevPos can lie outside the map after a wrap, so the result can too; drawing code wraps it near
// the camera.
Vec4* PlacedObject::interpPos(Vec4* out, float frac) {
  *out = prevPos + (pos - prevPos) * frac;
  return out;
}

float SphereObject::getRadius() { return radius; }

// Compares squares to avoid a root, and touching counts: radii 1 and 0.5 reach 1.5, so a squared
// distance of 2.25 is a hit.
bool SphereObject::testBallColl(Vec4 centre, float r) {
  const float reach = radius + r;
  return lengthSq3(centre - pos).x() <= reach * reach;
}

Vec4* SphereObject::calcLandDepth(Vec4* out) {
  *out = calcSphereLandDepth(pos, radius);
  return out;
}

bool SphereObject::collidesWithGround() { return landDepth().x() > 0; }

void SphereObject::placeOnGround() { pos = addY(pos, landDepth().y()); }

// With centre y 10 and r 2 the bottom is at 8; a surface at 9 gives 1, one at 7 gives -1.
Vec4 calcSphereLandDepth(Vec4 centre, float r) {
  return landPenetration(true, centre - Vec4(0.0f, r, 0.0f, 0.0f), r);
}

namespace {

// The fifteen game-object class lists in update order.
template <class F>
void forEachGameObjectClassList(F&& f) {
  // Order matters for objects created during the walk: a castle founded by a CastleMissile joins a
  // list already passed and gets its first update in the next step.
  f(Player::instances);
  f(WaterSource::instances);
  f(Fireball::instances);
  f(Waterball::instances);
  f(FaultMissile::instances);
  f(HouseMissile::instances);
  f(CraterMissile::instances);
  f(HillMissile::instances);
  f(PitMissile::instances);
  f(WaterSourceMissile::instances);
  f(WaterSinkMissile::instances);
  f(WyvernMonster::instances);
  f(Stone1StaticObject::instances);
  f(CastleObject::instances);
  f(CastleMissile::instances);
}

// The index is compared with the current length after every call: objects appended to the list
// meanwhile are visited too.
template <class T, class F>
void walkList(DynArray<T*>& list, F&& f) {
  for (int i = 0; i < list.size(); i++) f(list[i]);
}

// With B and D marked in A, B, C, D, D moves into B's place, is tested there and removed too,
// leaving A, C. List order is therefore not creation order.
template <class T>
void removeMarked(DynArray<T*>& list) {
  int i = 0;
  while (i < list.size()) {
    if (list[i]->deleted) {
      list.removeFast(i, 1);  // the last entry fills the hole; look at this index again
    } else {
      i++;
    }
  }
}

}  // namespace

void updateObjects(float dt) {
  updateMonsterSpawner(dt);
  forEachGameObjectClassList([dt](auto& list) { walkList(list, [dt](auto* o) { o->update(dt); }); });
  purgeDeadObjects();
}

void purgeDeadObjects() {
  // destroy sets the mark and queues together, so an empty queue means no list holds a marked
  // object.
  if (pendingDeletes.empty()) return;
  // All lists are cleared before the first delete, because removeMarked reads the mark through the
  // pointer. A new class list must be added here, or it would keep pointers to freed objects.
  removeMarked(GameObj::instances);
  removeMarked(Player::instances);
  removeMarked(WaterSource::instances);
  removeMarked(Fireball::instances);
  removeMarked(Waterball::instances);
  removeMarked(FaultMissile::instances);
  removeMarked(HouseMissile::instances);
  removeMarked(CraterMissile::instances);
  removeMarked(HillMissile::instances);
  removeMarked(PitMissile::instances);
  removeMarked(WaterSourceMissile::instances);
  removeMarked(WaterSinkMissile::instances);
  removeMarked(Spell::instances);
  removeMarked(FireballSpell::instances);
  removeMarked(WaterballSpell::instances);
  removeMarked(FaultSpell::instances);
  removeMarked(HouseSpell::instances);
  removeMarked(CraterSpell::instances);
  removeMarked(HillSpell::instances);
  removeMarked(PitSpell::instances);
  removeMarked(WaterSourceSpell::instances);
  removeMarked(WaterSinkSpell::instances);
  removeMarked(WyvernMonster::instances);
  removeMarked(Stone1StaticObject::instances);
  removeMarked(CastleObject::instances);
  removeMarked(CastleMissile::instances);
  removeMarked(CastleSpell::instances);
  for (int i = 0; i < pendingDeletes.size(); i++) delete pendingDeletes[i];
  pendingDeletes.clear();
}

void renderObjectShadows(float t) {
  // A step lasts 1/20 second, so t = 0.025 gives 0.5, halfway between the two positions.
  const float frac = 20.0f * t;
  walkList(WyvernMonster::instances, [=](WyvernMonster* o) { o->renderShadow(t, frac); });
  walkList(Stone1StaticObject::instances, [=](Stone1StaticObject* o) { o->renderShadow(t, frac); });
}

void renderObjects(float t) {
  const float frac = 20.0f * t;
  walkList(WyvernMonster::instances, [=](WyvernMonster* o) { o->render(t, frac); });
  walkList(Stone1StaticObject::instances, [=](Stone1StaticObject* o) { o->render(t, frac); });
  // Comes last because the render calls above record the instances that this draws.
  if (renderInstancesHook) renderInstancesHook();
}

void renderObjectsDebug(float t) {
  const float frac = 20.0f * t;
  auto draw = [=](auto& list) { walkList(list, [=](auto* o) { o->renderDebug(t, frac); }); };
  draw(WaterSource::instances);
  draw(Fireball::instances);
  draw(Waterball::instances);
  draw(FaultMissile::instances);
  draw(HouseMissile::instances);
  draw(CraterMissile::instances);
  draw(HillMissile::instances);
  draw(PitMissile::instances);
  draw(WaterSourceMissile::instances);
  draw(WaterSinkMissile::instances);
  draw(WyvernMonster::instances);
  draw(CastleMissile::instances);
}

void destroyWorldObjects() {
  if (localPlayer) localPlayer->onCastleDestroyed();
  auto mark = [](auto& list) {
    walkList(list, [](auto* o) {
      // Both sides are compared as GameObj pointers since the lists differ in type. With
      // localPlayer null nothing is spared.
      if (o != static_cast<GameObj*>(localPlayer)) o->destroy();
    });
  };
  // Most objects are met again in their class list, where the repeated destroy does nothing.
  mark(GameObj::instances);
  forEachGameObjectClassList(mark);
  purgeDeadObjects();
}

void destroyAllObjects() {
  if (localPlayer) localPlayer->destroy();
  // Cleared before the call below, which would otherwise use the player for its castle and skip it
  // when marking.
  localPlayer = nullptr;
  destroyWorldObjects();
  purgeDeadObjects();
}

// Overwrites localPlayer without destroying an earlier player, so destroyAllObjects must run first
// if there is one.
void createPlayer() {
  Player* p = new Player(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
  if (!p) fatalError("Not enough memory for the player");
  localPlayer = p;
  initSpellBar();
}
