#pragma once
// The object model: BaseObject (game objects and spells), GameObj with its virtual operations,
// deferred destruction (destroy only marks and queues; the purge after the object update
// frees), the per-class object lists, the per-step update and the draw passes over them.
//
// Objects are never removed from a list during a pass: every pass still sees marked objects,
// and purgeDeadObjects removes them from all 27 lists, then deletes them.
#include <cstdint>

#include "cont/DynArray.h"
#include "foundation/heap.h"
#include "foundation/vecmath.h"

class Spell;
class Player;

class BaseObject {
 public:
  ALIGNED_HEAP_CLASS_ALLOC

  int32_t deleted = 0;  // 1 once destroy has been called

  BaseObject() = default;
  BaseObject(const BaseObject&) = delete;
  BaseObject& operator=(const BaseObject&) = delete;
  // Destructors only end the object; none touches a list.
  virtual ~BaseObject() = default;
  // Marks the object and queues it for the next purge; a second call does nothing. The object
  // stays in its lists and fully usable until then.
  virtual void destroy();
};

// Every operation a class does not provide ends the program with
// "pure virtual call GameObj::<operation>()".
class GameObj : public BaseObject {
 public:
  static DynArray<GameObj*> instances;

  GameObj();

  virtual float distToCastle();
  virtual void updateControl(float dt, float stepLength, Vec4* move, const Mat4* cameraRows,
                             int dashDir);
  virtual void update(float dt);
  virtual void setSpell(int slot, Spell* spell);
  virtual void onDamage(float amount);
  virtual void onDeath();
  virtual void onCastleDestroyed();
  virtual Vec4* getPos(Vec4* out);
  virtual void setPos(Vec4 pos);
  virtual float healthRatio();
  virtual void addDamage(float amount);
  virtual bool isDead();
  virtual bool isAlive();
  virtual Vec4* interpPos(Vec4* out, float frac);
  virtual float getRadius();
  virtual bool testBallColl(Vec4 centre, float r);
  // How far land and water reach into the object's sphere (the same value in all lanes).
  virtual Vec4* calcLandDepth(Vec4* out);
  virtual bool collidesWithGround();
  virtual void collide(Vec4 delta);
  virtual void placeOnGround();
  virtual void updatePos(float dt);
  virtual void renderDebug(float t, float frac);
  virtual void onHitObject(GameObj* other);
  virtual void onHitGround();
  virtual void calcTargetPos(Vec4* out);
  virtual void updateLogic(float dt);
  virtual void onHit(Vec4 hitPos);
  virtual void forceChainPos();
  virtual void renderShadow(float t, float frac);
  virtual void render(float t, float frac);
  virtual void setPlayer(Player* p);

  // Conveniences over the out-parameter operations.
  Vec4 position() {
    Vec4 p;
    return *getPos(&p);
  }
  Vec4 landDepth() {
    Vec4 d;
    return *calcLandDepth(&d);
  }
};

// An object with a position (x and z in [0, 256)) and the position at the start of the last
// step, between which frames interpolate.
class PlacedObject : public GameObj {
 public:
  Vec4 prevPos;
  Vec4 pos;

  // prevPos := pos; updatePos(dt); pos := wrapPos(pos) with prevPos shifted alike.
  void update(float dt) override;
  Vec4* getPos(Vec4* out) override;
  // pos := prevPos := wrapPos(p)
  void setPos(Vec4 p) override;
  // prevPos + (pos - prevPos) frac
  Vec4* interpPos(Vec4* out, float frac) override;
};

// A placed object that meets the world as a sphere: the player and the projectiles.
class SphereObject : public PlacedObject {
 public:
  float radius;

  float getRadius() override;
  // Taken directly, not on the torus.
  bool testBallColl(Vec4 centre, float r) override;
  // calcSphereLandDepth(pos, radius): land and water.
  Vec4* calcLandDepth(Vec4* out) override;
  bool collidesWithGround() override;
  // The y of pos += the y of calcLandDepth (also downwards when floating).
  void placeOnGround() override;
};

// Objects marked since the last purge, in marking order.
extern DynArray<BaseObject*> pendingDeletes;
// The one player: null before createPlayer and after destroyAllObjects.
extern Player* localPlayer;

// The object step of every update step: the wyvern spawner, update over the class lists in
// their fixed order (objects appended meanwhile are updated in the same step), the purge.
void updateObjects(float dt);
void purgeDeadObjects();
// Draw passes; t is the time since the last step, frac = 20 t.
void renderObjectShadows(float t);
void renderObjects(float t);
void renderObjectsDebug(float t);
// Every game object but the player (whose castle goes first), then the purge. Spells stay.
void destroyWorldObjects();
// Every game object, the player included.
void destroyAllObjects();
// The player at (0, 0, 0, 1) and the spell bar.
void createPlayer();

// landPenetration with water at centre - (0, r, 0, 0) over the square of half side r: how far
// the highest land-plus-water surface under the object lies above the bottom of its sphere.
Vec4 calcSphereLandDepth(Vec4 centre, float r);

// Small helpers shared by the object classes.
inline Vec4 addY(Vec4 v, float dy) { return v + Vec4(0.0f, dy, 0.0f, 0.0f); }
// pos := wrapPos(pos), prev shifted by the same offset.
inline void wrapWithPrev(Vec4& pos, Vec4& prev) {
  Vec4 w = wrapPos(pos);
  prev += w - pos;
  pos = w;
}
