#pragma once
// Stones: the world's scattered props. The object model walks their list in the update, the
// shadow pass and the instance pass; their fields, behaviour and placement come with the stone
// placement code, which fills in this class.
#include "gameplay/gameobj.h"

class Stone1StaticObject : public GameObj {
 public:
  static DynArray<Stone1StaticObject*> instances;
};
