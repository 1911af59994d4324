#include "gameplay/player.h"

#include "foundation/input.h"
#include "foundation/log.h"
#include "gameplay/castle.h"
#include "gameplay/gameplayHooks.h"
#include "gameplay/spells.h"

DynArray<Player*> Player::instances;

Player::Player(Vec4 p)
    : leftSpell(nullptr),
      rightSpell(nullptr),
      castle(nullptr),
      castleMissile(nullptr),
      respawnTimer(RESPAWN_DELAY),
      health(MAX_HEALTH),
      maxHealth(MAX_HEALTH),
      velocity(Vec4::zero()) {
  radius = RADIUS;
  pos = wrapPos(p);
  // The bottom of the sphere onto the highest land-or-water surface under it.
  pos = addY(pos, landDepth().y());
  prevPos = pos;
  instances.push(this);
}

// The links point both ways; whichever of the pair is freed first cuts them, so neither ever
// reaches freed memory (destroyAllObjects frees the player before its castle and missile).
Player::~Player() {
  if (castle && castle->owner == this) castle->owner = nullptr;
  if (castleMissile && castleMissile->player == this) castleMissile->player = nullptr;
}

float Player::distToCastle() {
  if (!castle) return NO_CASTLE_DISTANCE;
  // On the torus, like every other distance in the world.
  return length3(wrapDelta(pos - castle->position())).x();
}

void Player::updateControl(float dt, float stepLength, Vec4* move, const Mat4* cameraRows, int) {
  ASSERT(dt > 0);
  Vec4 mv = *move;
  if (isDead()) {
    respawnTimer -= dt;
    velocity = addY(velocity, -DEAD_GRAVITY * dt);
    velocity *= 1.0f - dt;
    mv = velocity * dt;
    stepLength = length3(mv).x();
    setScreenTint(Vec4(0.5f, 0.0f, 0.0f, 0.9f));
  } else {
    if (distToCastle() <= CASTLE_HEAL_RANGE) {
      health += dt;
    } else {
      health = (float)((double)health + 0.1 * dt);
    }
    if (health >= maxHealth) health = maxHealth;
  }

  if (moveMask(mv == Vec4::zero()) == 0xF) {
    // Standing still inside land or water: rise by at most one step's distance.
    float d = landDepth().y();
    if (d > 0) mv = Vec4(0.0f, d < stepLength ? d : stepLength, 0.0f, 0.0f);
  }

  prevPos = pos;
  collide(mv);
  *move = pos - prevPos;
  velocity = (pos - prevPos) / dt;
  wrapWithPrev(pos, prevPos);

  if (inGuiMode()) return;

  if (isAlive()) {
    const Vec4 right = cameraRows->rows[0];
    const Vec4 forward = cameraRows->rows[2];
    if (leftSpell && wasKeyPressed(VK_LBUTTON)) {
      leftSpell->castSpell(pos - 2.0f * right + 2.0f * forward, forward, this);
    }
    if (rightSpell && wasKeyPressed(VK_RBUTTON)) {
      rightSpell->castSpell(pos + 2.0f * right + 2.0f * forward, forward, this);
    }
  } else if (respawnTimer <= 0 && (wasKeyPressed(VK_LBUTTON) || wasKeyPressed(VK_RBUTTON))) {
    health = maxHealth;
    if (resetViewStateHook) resetViewStateHook();
    if (castle) {
      setPos(castle->position());
    } else if (regenerateWorldHook) {
      regenerateWorldHook();
    }
    placeOnGround();
  }
}

void Player::update(float) {}

void Player::setSpell(int slot, Spell* spell) {
  if (slot == 0) {
    leftSpell = spell;
  } else if (slot == 1) {
    rightSpell = spell;
  }
}

void Player::onDamage(float) { setScreenTint(Vec4(1.0f, 0.0f, 0.0f, 0.9f)); }

void Player::onDeath() { respawnTimer = RESPAWN_DELAY; }

void Player::onCastleDestroyed() { castle = nullptr; }

void Player::setPos(Vec4 p) { pos = wrapPos(p); }

float Player::healthRatio() { return health / maxHealth; }

void Player::addDamage(float amount) {
  if (isDead()) return;
  onDamage(amount);
  health -= amount;
  if (isDead()) onDeath();
}

bool Player::isDead() { return health <= 0; }

bool Player::isAlive() { return !isDead(); }

void Player::collide(Vec4 delta) {
  const Vec4 start = pos;
  const float maxLen = length3(delta).x();
  Vec4 d = delta;
  for (int pass = 0; pass < COLLIDE_PASSES; pass++) {
    pos = start + d;
    float depth = landDepth().y();
    if (!(depth > 0)) break;
    // Out of the ground, but no longer than the move was: climbing costs horizontal distance.
    d = addY(d, depth);
    float len = length3(d).x();
    if (len > maxLen) d = d * maxLen / len;
  }
}

