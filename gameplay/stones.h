#pragma once
// Stones: the world's scattered props, and the small framework that places objects at random
// points of the map (a grid walker, a cell visitor that makes points, a point visitor that
// makes objects).
#include "gameplay/gameobj.h"

class Stone1StaticObject : public GameObj {
 public:
  static DynArray<Stone1StaticObject*> instances;

  Vec4 orientation;  // quaternion: the slope tilt, then the heading
  float yaw;         // heading about the vertical axis, radians
  float scale;       // uniform size factor, 0.6 to 1.5
  ArgbColor color;   // grey-brown tint, alpha 0
  Vec4 prevPos;
  Vec4 pos;

  // Five draws: heading, size, then blue, green and red of the tint. Sits on the land at once
  // and may already destroy itself there.
  Stone1StaticObject(float x, float z);

  void update(float dt) override;
  Vec4* getPos(Vec4* out) override;
  void setPos(Vec4 p) override;
  Vec4* interpPos(Vec4* out, float frac) override;
  // Follows the land (not the water) at its point and its slope; too steep a slope ends it.
  void updatePos(float dt) override;
  void renderShadow(float t, float frac) override;
  void render(float t, float frac) override;
};

// Slopes whose normal has a smaller y (steeper than about 45.6 degrees) hold no stone.
constexpr float STONE_MIN_NORMAL_Y = 0.7f;

// The land normal by central differences over two cells around the nearest cell.
Vec4 landNormalAt(float x, float z);

class IWalkMapGrid {
 public:
  virtual ~IWalkMapGrid() = default;
  // A square cell with its corner at (x, z) and side size.
  virtual void visitCell(float x, float z, float size) = 0;
};

class IWalkMapPoint {
 public:
  virtual ~IWalkMapPoint() = default;
  virtual void visitPoint(float x, float z) = 0;
};

// Turns each cell into pointsPerCell uniformly random points (two draws each, x first).
class GenMapCellPoints : public IWalkMapGrid {
 public:
  IWalkMapPoint* target;
  int32_t pointsPerCell;

  GenMapCellPoints(IWalkMapPoint* target, int32_t pointsPerCell);
  void visitCell(float x, float z, float size) override;
};

// Makes a new T at every point; T registers itself in its lists.
template <class T>
class PlaceObject : public IWalkMapPoint {
 public:
  void visitPoint(float x, float z) override { new T(x, z); }
};

// Visits the whole map row by row (z outer, x inner) in cells of side 2^level; levels above 8
// act as 8, levels below 0 give cells smaller than a map cell. The level must be at least -4.
void walkMap(int level, IWalkMapGrid* grid);

// One candidate stone at a random point of every 8 x 8 cell (1,024 candidates, 7,168 draws).
void placeStones();
