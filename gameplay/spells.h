#pragma once
// Spells: stateless factories, one per kind of projectile, and the spell bar of 2 x 5 cells
// the HUD shows. The player holds two of them, one per mouse button.
#include "gameplay/gameobj.h"

class Spell : public BaseObject {
 public:
  static DynArray<Spell*> instances;

  const char* name;  // display name

  Spell();
  // Creates the spell's projectile at pos flying along dir, owned by owner. Without an own
  // version: "pure virtual call Spell::castSpell()".
  virtual void castSpell(Vec4 pos, Vec4 dir, GameObj* owner);
};

#define SPELL_CLASS(Name)                                     \
  class Name : public Spell {                                 \
   public:                                                    \
    static DynArray<Name*> instances;                         \
    Name();                                                   \
    void castSpell(Vec4 pos, Vec4 dir, GameObj* owner) override; \
  }

SPELL_CLASS(FireballSpell);
SPELL_CLASS(WaterballSpell);
SPELL_CLASS(FaultSpell);
SPELL_CLASS(HouseSpell);
SPELL_CLASS(CraterSpell);
SPELL_CLASS(HillSpell);
SPELL_CLASS(PitSpell);
SPELL_CLASS(WaterSourceSpell);
SPELL_CLASS(WaterSinkSpell);
// Refuses while the player has a castle or a castle missile in flight.
SPELL_CLASS(CastleSpell);

#undef SPELL_CLASS

extern int32_t spellBarRows;     // 2
extern int32_t spellBarColumns;  // 5
constexpr int SPELL_BAR_CELLS = 10;
// Row-major: row r, column c is element r * 5 + c; null is an empty cell.
extern Spell* spellBar[SPELL_BAR_CELLS];

// Fills the spell bar and gives localPlayer its two starting spells (Fireball on the left
// button, Castle on the right). A spell that cannot be allocated is fatal.
void initSpellBar();
// Frees every spell and empties the bar and the player's slots (world shutdown: the spells
// live as long as the world that made them).
void freeSpells();
