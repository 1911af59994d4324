/*
 * Turns casts into projectiles and manages the spells the player can hold. The player calls
 * castSpell through a Spell pointer, and the concrete class launches its own kind of projectile.
 * initSpellBar needs localPlayer to exist, since it hands over two of the spells it creates;
 * freeSpells later destroys them and clears the pointers to them.
 */
#include "gameplay/spells.h"

#include "foundation/log.h"
#include "gameplay/castle.h"
#include "gameplay/player.h"
#include "gameplay/projectiles.h"

DynArray<Spell*> Spell::instances;

int32_t spellBarRows = 2;
int32_t spellBarColumns = 5;
Spell* spellBar[SPELL_BAR_CELLS];

// Runs before the derived constructor, which replaces the name and adds the spell to its own
// class's list as well. This list therefore holds spells of all kinds, which freeSpells relies on.
Spell::Spell() : name("Spell") { instances.push(this); }

void Spell::castSpell(Vec4, Vec4, GameObj*) { fatalError("pure virtual call Spell::castSpell()"); }

// Each spell creates one projectile of its kind per cast; a projectile that cannot be
// allocated is simply not launched.
#define PROJECTILE_SPELL(Spell_, Projectile_, displayName)       \
  DynArray<Spell_*> Spell_::instances;                           \
  Spell_::Spell_() {                                             \
    name = displayName;                                          \
    instances.push(this);                                        \
  }                                                              \
  void Spell_::castSpell(Vec4 pos, Vec4 dir, GameObj* owner) {   \
    new Projectile_(pos, dir, owner);                            \
  }

// The new projectile's pointer is not kept, because its constructor enters it in its class's list.
PROJECTILE_SPELL(FireballSpell, Fireball, "Fireball")
PROJECTILE_SPELL(WaterballSpell, Waterball, "Water globe")
PROJECTILE_SPELL(FaultSpell, FaultMissile, "Fracture")
PROJECTILE_SPELL(HouseSpell, HouseMissile, "Building")
PROJECTILE_SPELL(CraterSpell, CraterMissile, "Crater")
PROJECTILE_SPELL(HillSpell, HillMissile, "Hill")
PROJECTILE_SPELL(PitSpell, PitMissile, "Pit")
PROJECTILE_SPELL(WaterSourceSpell, WaterSourceMissile, "Water source")
PROJECTILE_SPELL(WaterSinkSpell, WaterSinkMissile, "Water sink")

#undef PROJECTILE_SPELL

DynArray<CastleSpell*> CastleSpell::instances;

CastleSpell::CastleSpell() {
  name = "Castle";
  instances.push(this);
}

void CastleSpell::castSpell(Vec4 pos, Vec4 dir, GameObj* owner) {
  // One castle at a time: a missile in flight blocks a second cast before the castle stands, and
  // Player::onCastleDestroyed clears the castle link so casting works again.
  if (!localPlayer || localPlayer->castle || localPlayer->castleMissile) return;
  CastleMissile* missile = new CastleMissile(pos, dir, owner);
  // The link is always made with the local player, whoever cast.
  if (missile) missile->setPlayer(localPlayer);
}

namespace {
template <class S>
S* makeSpell() {
  S* s = new S();
  if (!s) fatalError("Not enough memory for the spell bar");
  return s;
}
}  // namespace

void initSpellBar() {
  ASSERT(localPlayer);
  for (int r = 0; r < spellBarRows; r++) {
    for (int c = 0; c < spellBarColumns; c++) spellBar[r * spellBarColumns + c] = nullptr;
  }
  // Cells are row * 5 + column, so the castle goes to 1 * 5 + 4 = 9, the last one. Cells 3, 4, 5,
  // 7 and 8 stay null.
  FireballSpell* fireball = makeSpell<FireballSpell>();
  spellBar[0 * 5 + 0] = fireball;
  spellBar[0 * 5 + 1] = makeSpell<WaterballSpell>();
  spellBar[0 * 5 + 2] = makeSpell<FaultSpell>();
  spellBar[1 * 5 + 1] = makeSpell<WaterSinkSpell>();
  CastleSpell* castle = makeSpell<CastleSpell>();
  spellBar[1 * 5 + 4] = castle;
  localPlayer->leftSpell = fireball;
  localPlayer->rightSpell = castle;
}

void freeSpells() {
  // Through the purge, which takes them out of every list they are in.
  for (int i = 0; i < Spell::instances.size(); i++) Spell::instances[i]->destroy();
  // The loop above walks forward by index, so it depends on the list keeping its entries until
  // this purge.
  purgeDeadObjects();
  // The bar and the player's slots point to the same spells, so both must be cleared once these
  // are gone.
  for (Spell*& cell : spellBar) cell = nullptr;
  if (localPlayer) localPlayer->leftSpell = localPlayer->rightSpell = nullptr;
}
