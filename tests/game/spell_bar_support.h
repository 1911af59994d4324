#pragma once
// Spells outlive the game objects (destroyAllObjects keeps them); programs that make a new
// spell bar for each run free the old one with this.
#include "gameplay/gameobj.h"
#include "gameplay/spells.h"

inline void freeSpellBar() {
  for (Spell*& s : spellBar) {
    if (s) s->destroy();
    s = nullptr;
  }
  purgeDeadObjects();
}
