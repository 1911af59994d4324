#include "gameplay/castle.h"

#include "foundation/log.h"
#include "gameplay/gameplayHooks.h"
#include "gameplay/player.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"

DynArray<CastleMissile*> CastleMissile::instances;
namespace {
const ArgbColor WHITE(0xFFFFFFFFu);
}

const ArgbColor CastleMissile::COLOR = WHITE;
DynArray<CastleObject*> CastleObject::instances;

CastleMissile::CastleMissile(Vec4 p, Vec4 dir, GameObj* owner_)
    : Projectile(p, dir, owner_, COLOR), player(nullptr) {
  instances.push(this);
}

// Runs in the purge, for a missile whose lifetime ran out or that went with the world. The
// player's destructor clears `player` when the player is freed first.
CastleMissile::~CastleMissile() {
  if (player && player->castleMissile == this) player->castleMissile = nullptr;
}

void CastleMissile::onHitObject(GameObj*) {}

void CastleMissile::onHitGround() {
  if (player) {
    player->castleMissile = nullptr;
    new CastleObject(pos, player);  // sets the player's castle
  }
  destroy();
}

void CastleMissile::setPlayer(Player* p) {
  player = p;
  if (p) p->castleMissile = this;
}

CastleObject::CastleObject(Vec4 p, Player* player)
    : owner(player), restampTimer(0.0f), firstStamp(1) {
  ASSERT(player);
  pos = prevPos = wrapPos(p);
  player->castle = this;
  instances.push(this);
}

CastleObject::~CastleObject() {
  if (owner && owner->castle == this) owner->castle = nullptr;
}

void CastleObject::updatePos(float dt) {
  // Ride on the highest land-plus-water height within half a unit.
  pos = addY(pos, landPenetration(true, pos, 0.5f).y());
  restampTimer -= dt;
  if (restampTimer <= 0) {
    restampTimer = 1.0f;
    // After the first stamp the volume is kept, so restamping never grows the castle.
    placeBuilding(ftoi(pos.x()), ftoi(pos.z()), -1, targetHeightMap, firstStamp == 0);
    firstStamp = 0;
  }
}

void CastleObject::renderDebug(float, float frac) {
  Vec4 q;
  const Vec4 p = wrapNearCamera(*interpPos(&q, frac));
  const Vec4 top = addY(p, 2.5f);
  emitDebugSolidBox(p, top, WHITE, 0.1f);
  emitDebugBox(top, 0.5f, WHITE);
}
