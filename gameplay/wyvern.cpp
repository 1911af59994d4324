#include "gameplay/wyvern.h"

#include <cmath>

#include "foundation/gameRnd.h"
#include "gameplay/gameplayHooks.h"
#include "gameplay/player.h"
#include "gameplay/projectiles.h"
#include "terrain/hmWorld.h"

DynArray<WyvernMonster*> WyvernMonster::instances;

float monsterSpawnTimer = 5.0f;
uint8_t monstersEnabled = 1;

namespace {

constexpr float HALF_PI = 1.5707964f;
constexpr int MAX_ALIVE = 3;
constexpr float SPAWN_INTERVAL = 5.0f;
constexpr float SPAWN_DEPTH = 10.0f;
constexpr float BURIED_DEPTH = 3.0f;

struct ColorScheme {
  uint32_t head, tail;
};
constexpr ColorScheme COLOR_SCHEMES[4] = {
    {0xFFFF0000u, 0xFF002288u},
    {0xFFFF0000u, 0xFF884400u},
    {0xFFFFCC00u, 0xFF008822u},
    {0xFFFFFFFFu, 0xFF888888u},
};

bool hasNaN3(Vec4 v) { return std::isnan(v.x()) || std::isnan(v.y()) || std::isnan(v.z()); }

// Three signed draws into (x, y, z, 0): the first goes to z, the second to y, the third to x.
Vec4 randomSignedZYX() {
  const float z = gameRnd.nextSigned();
  const float y = gameRnd.nextSigned();
  const float x = gameRnd.nextSigned();
  return Vec4(x, y, z, 0.0f);
}

}  // namespace

WyvernMonster::WyvernMonster(Vec4 pos)
    : velocity(Vec4::zero()),
      segmentCount(SEGMENTS),
      target(localPlayer),
      targetOffset(Vec4::zero()),
      decisionTimer(0.0f),
      biteCooldown(0.0f),
      attacking(0),
      health(MAX_HEALTH),
      maxHealth(MAX_HEALTH) {
  // A random walk starting towards +x, each step turned by a random amount.
  Vec4 cur = pos;
  Vec4 prev = pos - Vec4(1.0f, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < SEGMENTS; i++) {
    segments[i] = prevSegments[i] = cur;
    const Vec4 r = randomSignedZYX();
    const Vec4 next = cur + normalize3Fast((cur - prev) + 0.75f * r);
    prev = cur;
    cur = next;
  }
  const ColorScheme& scheme = COLOR_SCHEMES[gameRnd.next() & 3];
  headColor = ArgbColor(scheme.head);
  tailColor = ArgbColor(scheme.tail);
  instances.push(this);
}

void WyvernMonster::update(float dt) {
  updateLogic(dt);
  const int n = segmentCount;
  if (isAlive()) {
    for (int i = 0; i < n; i++) prevSegments[i] = segments[i];
    segments[0] += velocity * dt;
  } else {
    // Verlet fall of the limp chain; the middle falls fastest.
    for (int i = 0; i < n; i++) {
      const float w = 2.0f - (float)std::abs(2 * i - n) / (float)n;
      const Vec4 s = segments[i];
      const Vec4 next = s + (s - prevSegments[i]) * (1.0f - dt / 2.0f) +
                        Vec4(0.0f, -5.0f * w * dt * dt, 0.0f, 0.0f);
      prevSegments[i] = s;
      segments[i] = next;
    }
  }
  forceChainPos();

  if (isDead()) {
    int top = 0;
    for (int i = 1; i < n; i++) {
      if (segments[i].y() > segments[top].y()) top = i;
    }
    // Buried: the land rises more than 3 units above even the highest segment.
    if (landPenetration(false, segments[top], 1.0f).x() > BURIED_DEPTH) {
      destroy();
      return;
    }
  }

  // The chain moves as one onto the torus copy that holds the head.
  const Vec4 o = wrapOffset(segments[0]);
  for (int i = 0; i < n; i++) {
    segments[i] += o;
    prevSegments[i] += o;
  }

  if (biteCooldown > 0) {
    biteCooldown -= dt;
  } else if (target && testBallColl(target->position(), target->getRadius())) {
    biteCooldown = BITE_COOLDOWN;
    target->addDamage(1.0f);
  }

  // Marked fireballs count as well: one that touches two wyverns in a step hits both.
  for (int i = 0; i < Fireball::instances.size(); i++) {
    Fireball* f = Fireball::instances[i];
    const Vec4 p = f->position();
    if (testBallColl(p, f->getRadius())) {
      f->onHitObject(this);
      onHit(p);
    }
  }
}

void WyvernMonster::onDamage(float) {}

void WyvernMonster::onDeath() {
  tailColor = headColor = ArgbColor(0u);  // the carcass is drawn black
  forceChainPos();
  // The fall starts with one step of the flight velocity.
  for (int i = 0; i < segmentCount; i++) prevSegments[i] = segments[i] - 0.05f * velocity;
}

float WyvernMonster::healthRatio() { return health / maxHealth; }

void WyvernMonster::addDamage(float amount) {
  if (isDead()) return;
  onDamage(amount);
  health -= amount;
  if (isDead()) onDeath();
}

bool WyvernMonster::isDead() { return !(health > 0); }

bool WyvernMonster::isAlive() { return !isDead(); }

bool WyvernMonster::testBallColl(Vec4 centre, float r) {
  const float reach = r + SEGMENT_RADIUS;
  for (int i = 0; i < segmentCount; i++) {
    if (lengthSq3(wrapDelta(segments[i] - centre)).x() <= reach * reach) return true;
  }
  return false;
}

void WyvernMonster::renderDebug(float, float) {}

void WyvernMonster::calcTargetPos(Vec4* out) {
  const Vec4 t = target ? target->position() : Vec4(0.0f, 0.0f, 0.0f, 1.0f);
  *out = t + targetOffset;
}

void WyvernMonster::updateLogic(float dt) {
  if (isDead()) return;

  decisionTimer -= dt;
  if (!(decisionTimer > 0)) {
    const Vec4 t = target ? target->position() : Vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const Vec4 away = wrapDelta(segments[0] - t);
    bool attack = false;
    // A zero velocity gives NaN lanes here: the comparison is false and the wyvern wanders.
    if (!attacking && dot3(normalize3Fast(velocity), normalize3Fast(away)).x() < 0.5f) {
      attack = gameRnd.nextFloat() < 0.2;
    }
    if (attack) {
      decisionTimer = 3.0f;
      targetOffset = normalize3Fast(randomSignedZYX());
      attacking = 1;
    } else {
      decisionTimer = 0.5f + 3.5f * gameRnd.nextFloat();
      attacking = 0;
      const float theta0 = atan2F(away.z(), away.x());
      for (int attempt = 0; attempt < 5; attempt++) {
        const float u1 = gameRnd.nextFloat();
        const float u2 = gameRnd.nextFloat();
        const float u3 = gameRnd.nextFloat();
        const float theta = theta0 + (2.0f * u1 - 1.0f) * HALF_PI;
        const float d = 10.0f + 50.0f * u2;
        // Above the target while descending, below it while climbing.
        const float h = velocity.y() > 0 ? -40.0f * u3 : 40.0f * u3;
        float s, c;
        sinCosF(theta, &s, &c);
        targetOffset = Vec4(d * c, h, d * s, 0.0f);
        Vec4 p;
        calcTargetPos(&p);
        // Accept a point that does not lie behind the wyvern.
        if (dot3(wrapDelta(p - segments[0]), velocity).x() >= 0) break;
      }
    }
  }

  // Steering.
  Vec4 p;
  calcTargetPos(&p);
  const Vec4 o = wrapDelta(p - segments[0]);
  const Vec4 l2 = lengthSq3(o);
  const Vec4 cur = normalize3Fast(velocity);
  // Without a usable direction (the point on the head itself, or a degenerate turn) the
  // wyvern keeps its heading, or climbs when it has none: a NaN velocity would make it
  // immortal and block the spawner.
  const Vec4 fallback = hasNaN3(cur) ? Vec4(0.0f, 1.0f, 0.0f, 0.0f) : cur;
  Vec4 dir = l2.x() > 0 ? o * rsqrt(l2) : fallback;
  if (l2.x() < 4.0f) {
    if (attacking) {
      // The run goes on past the target, 60 units along the flight direction.
      decisionTimer = 2.0f;
      targetOffset = 60.0f * normalize3Fast(velocity);
    } else {
      decisionTimer = 0.0f;
    }
  }
  const float c = dot3(cur, dir).x();
  const float lim = 1.0f - 0.25f * dt;
  if (c < lim) dir = std::sqrt(1.0f - lim * lim) * normalize3Fast(dir - c * cur) + lim * cur;
  const float depth =
      landPenetration(true, segments[0] + dir - Vec4(0.0f, 1.0f, 0.0f, 0.0f), 1.0f).x();
  if (depth > 0) dir = normalize3Fast(dir + Vec4(0.0f, depth, 0.0f, 0.0f));
  if (hasNaN3(dir)) dir = fallback;
  velocity = (attacking ? ATTACK_SPEED : WANDER_SPEED) * dir;
}

void WyvernMonster::onHit(Vec4 hitPos) {
  addDamage(1.0f);
  if (isDead()) return;
  if (!attacking) decisionTimer = 0.0f;
  // Within 2 units a segment moves 1 unit straight away; farther ones 1 / distance^2.
  for (int i = 0; i < segmentCount; i++) {
    Vec4 d = wrapDelta(segments[i] - hitPos);
    const Vec4 l2 = lengthSq3(d);
    if (!(l2.x() > 0)) continue;  // no direction away from a hit right on the segment
    if (l2.x() > 4.0f) d = d / l2;
    segments[i] += d * rsqrt(l2);
  }
}

void WyvernMonster::forceChainPos() {
  for (int i = 1; i < segmentCount; i++) {
    const Vec4 d = segments[i] - segments[i - 1];
    // Two coinciding segments have no direction between them: keep the spawn layout's +x.
    segments[i] = segments[i - 1] +
                  (lengthSq3(d).x() > 0 ? normalize3Fast(d) : Vec4(1.0f, 0.0f, 0.0f, 0.0f));
  }
}

void WyvernMonster::renderShadow(float, float frac) {
  const Vec4 shift = wrapNearCamera(segments[0]) - segments[0];
  for (int i = 0; i < segmentCount; i++) {
    emitShadowCaster(prevSegments[i] + (segments[i] - prevSegments[i]) * frac + shift,
                     SEGMENT_RADIUS);
  }
}

void WyvernMonster::render(float, float frac) {
  // P[k + 1] holds the interpolated point k, with one extrapolated point beyond each end.
  Vec4 P[SEGMENTS + 2];
  const Vec4 h = prevSegments[0] + (segments[0] - prevSegments[0]) * frac;
  const Vec4 shift = wrapNearCamera(h) - h;
  for (int i = 0; i < SEGMENTS; i++) {
    P[i + 1] = prevSegments[i] + (segments[i] - prevSegments[i]) * frac + shift;
  }
  P[0] = 2.0f * P[1] - P[2];
  P[SEGMENTS + 1] = 2.0f * P[SEGMENTS] - P[SEGMENTS - 1];

  const Vec4 up(0.0f, 1.0f, 0.0f, 0.0f);
  const Vec4 head = colorToVec4(headColor);
  const Vec4 tail = colorToVec4(tailColor);
  for (int i = 0; i < SEGMENTS - 1; i++) {
    const Vec4 a = P[i], b = P[i + 1], c = P[i + 2], d = P[i + 3];
    // Catmull-Rom segment from c (parameter 0) to b (parameter 1).
    const Vec4 rows[4] = {
        c,
        0.5f * (b - d),
        d - 2.5f * c + 2.0f * b - 0.5f * a,
        0.5f * (a - d) + 1.5f * (c - b),
    };
    const Vec4 side0 = normalize3Fast(cross3(b - d, up));
    const Vec4 side1 = normalize3Fast(cross3(a - c, up));
    // Colour 0 belongs to the parameter-0 end, the tail side (point i + 1), so the shading runs
    // on from one piece to the next without a step.
    const ArgbColor color0 = vec4ToColor(lerp(head, tail, (float)(i + 1) / 16.0f));
    const ArgbColor color1 = vec4ToColor(lerp(head, tail, (float)i / 16.0f));
    if (i == 0) {
      const Vec4 f = normalize3Fast(P[1] - P[2]);
      const Vec4 s = side1;
      emitSimpleInstance(wyvernHeadBatch, Mat4(-s, normalize3Fast(cross3(s, f)), f, P[1]),
                         headColor);
    }
    if (i == SEGMENTS - 2) {
      const Vec4 f = normalize3Fast(P[SEGMENTS - 1] - P[SEGMENTS]);
      const Vec4 s = side0;
      emitSimpleInstance(wyvernTailBatch, Mat4(s, normalize3Fast(cross3(f, s)), f, P[SEGMENTS]),
                         tailColor);
    }
    emitSplineInstance(wyvernBodyBatch, rows, side0, side1, color0, color1);
  }
}

WyvernMonster* spawnWyvern(Vec4 pos) { return new WyvernMonster(pos); }

void updateMonsterSpawner(float dt) {
  if (monsterSpawnTimer > 0) {
    monsterSpawnTimer -= dt;
    return;
  }
  int alive = 0;
  for (int i = 0; i < WyvernMonster::instances.size(); i++) {
    if (WyvernMonster::instances[i]->isAlive()) alive++;
  }
  if (alive >= MAX_ALIVE || !monstersEnabled) return;
  const int x = (int)(gameRnd.next() & 255);
  const int z = (int)(gameRnd.next() & 255);
  // Below the land of that cell (water is not considered); it climbs out.
  new WyvernMonster(Vec4((float)x, heightMap[z * HMAP_SIZE + x] - SPAWN_DEPTH, (float)z, 0.0f));
  monsterSpawnTimer = SPAWN_INTERVAL;
}

void toggleMonsters() {
  monstersEnabled = !monstersEnabled;
  if (monstersEnabled) return;
  for (int i = 0; i < WyvernMonster::instances.size(); i++) WyvernMonster::instances[i]->destroy();
}
