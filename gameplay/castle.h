#pragma once
// The castle missile (launched by the castle spell) and the castle it founds where it lands:
// an invisible object riding the land-and-water surface that stamps the castle template into
// the target heights once a second. A player has at most one of each, through its castle and
// castleMissile links.
#include "gameplay/projectiles.h"

class CastleMissile : public Projectile {
 public:
  static DynArray<CastleMissile*> instances;
  static const ArgbColor COLOR;

  Player* player;  // whose castle it founds; null until setPlayer

  CastleMissile(Vec4 pos, Vec4 dir, GameObj* owner);
  // Clears the player's link when the missile ends without founding a castle (lifetime over,
  // or destroyed with the world).
  ~CastleMissile() override;

  void onHitObject(GameObj* other) override;
  void onHitGround() override;
  void setPlayer(Player* p) override;
};

class CastleObject : public PlacedObject {
 public:
  static DynArray<CastleObject*> instances;

  Player* owner;
  float restampTimer;  // seconds to the next stamp
  uint8_t firstStamp;  // 1 until the first stamp

  // Sets the player's castle link; the player must not be null.
  CastleObject(Vec4 pos, Player* player);
  ~CastleObject() override;

  // Rides on the surface and stamps the castle when its timer runs out (every second).
  void updatePos(float dt) override;
  // A post 2.5 units high with a cube on top (not visited by the debug pass).
  void renderDebug(float t, float frac) override;
};
