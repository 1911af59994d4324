#pragma once
// The player: the game object the person at the keyboard is. No model of its own; the camera
// sits at its position. Once per update step the player control hands it the move and the
// camera rows (updateControl): it regenerates or dies, moves with ground collision, casts the
// spells on the two mouse buttons and, after death, respawns on a click.
#include "gameplay/gameobj.h"

class CastleObject;
class CastleMissile;

class Player : public SphereObject {
 public:
  static DynArray<Player*> instances;

  static constexpr float RADIUS = 0.5f;
  static constexpr float MAX_HEALTH = 20.0f;
  static constexpr float RESPAWN_DELAY = 1.0f;
  static constexpr float CASTLE_HEAL_RANGE = 15.0f;
  static constexpr float NO_CASTLE_DISTANCE = 512.0f;
  static constexpr float DEAD_GRAVITY = 10.0f;
  static constexpr int COLLIDE_PASSES = 10;

  // radius (0.5), pos (x and z in [0, 256)) and prevPos (the position at the start of the
  // last control step) come with SphereObject.
  Spell* leftSpell;   // left mouse button (slot 0)
  Spell* rightSpell;  // right mouse button (slot 1)
  CastleObject* castle;          // set by the castle, cleared by onCastleDestroyed
  CastleMissile* castleMissile;  // the castle missile in flight, set and cleared by it
  float respawnTimer;
  float health;
  float maxHealth;
  Vec4 velocity;  // the last control step's displacement / dt

  explicit Player(Vec4 pos);
  ~Player() override;

  float distToCastle() override;
  void updateControl(float dt, float stepLength, Vec4* move, const Mat4* cameraRows,
                     int dashDir) override;
  void update(float dt) override;
  void setSpell(int slot, Spell* spell) override;
  void onDamage(float amount) override;
  void onDeath() override;
  void onCastleDestroyed() override;
  // pos := wrapPos(p); prevPos is not touched.
  void setPos(Vec4 p) override;
  float healthRatio() override;
  void addDamage(float amount) override;
  bool isDead() override;
  bool isAlive() override;
  void collide(Vec4 delta) override;
};
