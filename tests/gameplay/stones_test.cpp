/*
 * Tests stones from construction to drawing, together with the grid walk that places them. A stone
 * takes its heading, scale and colour from gameRnd and its height from the land, and it marks
 * itself deleted where the land is too steep. Marked stones stay in the instance list until a
 * purge, which a simulation step also brings about. Random draws are counted or replayed from a
 * saved generator state, so adding, dropping or reordering a draw in the constructor breaks these
 * tests.
 */
#include "gameplay/stones.h"

#include <cmath>
#include <vector>

#include "foundation/gameRnd.h"
#include "gameplay/gameplayHooks.h"
#include "gameplayTestSupport.h"
#include "terrain/hmWorld.h"

namespace {

using StonesTest = GameplayTest;

// A ramp in x: neighbours two cells apart differ by `diff` around (x, z).
void slopeAt(int x, int z, float diff) {
  // The two sides lie diff / 2 above and below 10, so the land falls towards +x and its normal
  // leans that way. The cell at (x, z) itself is left as it was.
  heightMap[cellIndex(x - 1, z)] = 10.0f + diff * 0.5f;
  heightMap[cellIndex(x + 1, z)] = 10.0f - diff * 0.5f;
}

TEST_F(StonesTest, FlatLandGivesThePureHeadingAndFiveDraws) {
  flatWorld(3.0f);
  const uint64_t before = gameRnd.state;
  auto* s = new Stone1StaticObject(10.3f, 20.7f);
  EXPECT_EQ(drawsBetween(before, gameRnd.state), 5);
  EXPECT_NEAR(s->pos.y(), 3.0f, 1e-5f);
  EXPECT_NEAR(s->orientation.x(), 0.0f, 1e-6f);
  // A turn by yaw about the vertical axis is the quaternion (0, sin(yaw / 2), 0, cos(yaw / 2));
  // level land adds no tilt to it.
  EXPECT_NEAR(s->orientation.y(), std::sin(s->yaw * 0.5f), 1e-6f);
  EXPECT_NEAR(s->orientation.z(), 0.0f, 1e-6f);
  EXPECT_NEAR(s->orientation.w(), std::cos(s->yaw * 0.5f), 1e-6f);
  EXPECT_GE(s->scale, 0.6f);
  EXPECT_LE(s->scale, 1.5f);
  EXPECT_EQ(s->color.argb >> 24, 0u);
  for (int sh : {0, 8, 16}) {
    const unsigned c = (s->color.argb >> sh) & 255;
    // Channels are 0.75 +- 0.1, that is 165.75 to 216.75 in bytes; the limits leave room for
    // rounding either way.
    EXPECT_GE(c, 165u);
    EXPECT_LE(c, 217u);
  }
  ASSERT_EQ(Stone1StaticObject::instances.size(), 1);
  EXPECT_EQ(Stone1StaticObject::instances[0], s);
}

TEST_F(StonesTest, ColourChannelsComeFromTheDrawsInReverse) {
  flatWorld(0.0f);
  // The copy is taken before construction, so it replays the same draws without advancing the real
  // generator. The first two do not go into the colour.
  Random r = gameRnd;
  r.next();
  r.next();
  // Separate variables fix the order of the draws; calls placed directly among the constructor's
  // arguments could be evaluated in any order.
  const float s1 = r.nextSigned(), s2 = r.nextSigned(), s3 = r.nextSigned();
  auto* s = new Stone1StaticObject(5.0f, 5.0f);
  EXPECT_EQ(s->color.argb,
            vec4ToColor(Vec4(0.75f + 0.1f * s3, 0.75f + 0.1f * s2, 0.75f + 0.1f * s1, 0.0f)).argb);
}

TEST_F(StonesTest, SlopeLimit) {
  struct Case {
    float diff;
    bool stays;
  };
  // The normal's y is 2 / sqrt(4 + diff * diff): 0.7018 for 2.03 and 0.6983 for 2.05, so the limit
  // lies close to 0.7.
  for (Case c : {Case{0.0f, true}, Case{2.0f, true}, Case{2.03f, true}, Case{2.05f, false},
                 Case{3.0f, false}}) {
    SCOPED_TRACE(c.diff);
    flatWorld(10.0f);
    slopeAt(40, 40, c.diff);
    auto* s = new Stone1StaticObject(40.0f, 40.0f);
    // Reading the stone is still valid here, because a rejected one is only flagged by its
    // constructor.
    EXPECT_EQ(s->deleted == 0, c.stays);
    clearAllObjects();
  }
  flatWorld(10.0f);
  slopeAt(40, 40, 2.0f);
  const Vec4 n = landNormalAt(40.0f, 40.0f);
  EXPECT_VEC3_NEAR(n, 2.0f / std::sqrt(8.0f), 2.0f / std::sqrt(8.0f), 0.0f, 1e-6f);
}

TEST_F(StonesTest, StandsOnTheLakeBedAndGoesWhenTheLandSteepens) {
  flatWorld(2.0f);
  setWater(60, 60, 5.0f);
  auto* s = new Stone1StaticObject(60.0f, 60.0f);
  EXPECT_NEAR(s->pos.y(), 2.0f, 1e-5f);
  stepObjects(1);
  EXPECT_EQ(s->deleted, 0);
  // The neighbours become 12 and 8, which gives a normal y of 2 / sqrt(20) = 0.447, well past the
  // limit. The next step also purges the stone, so s must not be used after it.
  slopeAt(60, 60, 4.0f);
  stepObjects(1);
  EXPECT_EQ(Stone1StaticObject::instances.size(), 0);
}

struct QuatRecord {
  Vec4 pos, q;
  float scale;
  uint32_t color;
};
// The hook lambdas capture nothing, so what they record goes into globals, which the test empties
// before use.
std::vector<QuatRecord> quatRecords;
std::vector<std::pair<Mat4, float>> sphereRecords;

TEST_F(StonesTest, DrawsItsRecordAndShadowSpheresAtTheInterpolatedPosition) {
  flatWorld(1.0f);
  quatRecords.clear();
  sphereRecords.clear();
  addSimpleInstanceQuatHook = [](InstRender* b, Vec4 p, Vec4 q, float s, ArgbColor c) {
    EXPECT_EQ(b, stone1Batch);
    quatRecords.push_back({p, q, s, c.argb});
  };
  addShadowSpheresHook = [](InstRender*, const Mat4& m, float s) { sphereRecords.push_back({m, s}); };
  auto* s = new Stone1StaticObject(100.0f, 120.0f);
  // Only the height differs from the current position, 0 against 1, so half a step must give 0.5.
  s->prevPos = Vec4(100.0f, 0.0f, 120.0f, 1.0f);
  renderObjects(0.025f);  // half a step
  renderObjectShadows(0.025f);
  // The hooks are reset before the first ASSERT, since a failing one leaves the test at once and
  // would keep them installed for later tests.
  addSimpleInstanceQuatHook = nullptr;
  addShadowSpheresHook = nullptr;
  ASSERT_EQ(quatRecords.size(), 1u);
  EXPECT_VEC3_NEAR(quatRecords[0].pos, 100.0f, 0.5f, 120.0f, 1e-5f);
  EXPECT_EQ(quatRecords[0].scale, s->scale);
  EXPECT_EQ(quatRecords[0].color, s->color.argb);
  ASSERT_EQ(sphereRecords.size(), 1u);
  EXPECT_VEC3_NEAR(sphereRecords[0].first.rows[3], 100.0f, 0.5f, 120.0f, 1e-5f);
  EXPECT_EQ(sphereRecords[0].second, s->scale);
}

struct CountCells : IWalkMapGrid {
  int calls = 0;
  // The starting value -1 matches no expected result, so a walk that visits nothing cannot pass.
  float firstX = -1, firstZ = -1, lastX = -1, lastZ = -1, size = -1;
  void visitCell(float x, float z, float s) override {
    if (calls++ == 0) firstX = x, firstZ = z;
    lastX = x, lastZ = z, size = s;
  }
};

TEST(WalkMap, CellCountsAndOrder) {
  struct Case {
    int level, calls;
    float size, lastX, lastZ;
  };
  // A cell is 2^level units wide: level 3 gives 256 / 8 = 32 cells a side, the last starting at
  // 248. Level 10 is held at one cell of 256, and negative levels split unit cells.
  for (Case c : {Case{3, 32 * 32, 8, 248, 248}, Case{8, 1, 256, 0, 0}, Case{10, 1, 256, 0, 0},
                 Case{0, 256 * 256, 1, 255, 255}, Case{-1, 512 * 512, 0.5f, 255.5f, 255.5f}}) {
    SCOPED_TRACE(c.level);
    CountCells g;
    walkMap(c.level, &g);
    EXPECT_EQ(g.calls, c.calls);
    EXPECT_EQ(g.size, c.size);
    EXPECT_EQ(g.firstX, 0.0f);
    EXPECT_EQ(g.firstZ, 0.0f);
    EXPECT_EQ(g.lastX, c.lastX);
    EXPECT_EQ(g.lastZ, c.lastZ);
  }
}

TEST(WalkMapDeathTest, LevelBelowMinusFourIsFatal) {
  CountCells g;
  EXPECT_DEATH(walkMap(-5, &g), "failed ASSERT");
}

struct RecordPoints : IWalkMapPoint {
  std::vector<std::pair<float, float>> pts;
  void visitPoint(float x, float z) override { pts.push_back({x, z}); }
};

TEST(WalkMap, CellPointsLieInTheirCellsRowByRow) {
  RecordPoints p;
  // The generator is itself a grid visitor: it receives each cell from walkMap and passes two
  // points in it on to p.
  GenMapCellPoints g(&p, 2);
  walkMap(6, &g);  // 4 x 4 cells of 64
  ASSERT_EQ(p.pts.size(), 32u);
  for (size_t i = 0; i < p.pts.size(); i++) {
    // Point 13 belongs to cell 6, which is column 2 of row 1, so x lies in 128 to 192 and z in 64
    // to 128.
    const int cell = (int)i / 2;
    EXPECT_GE(p.pts[i].first, 64.0f * (cell % 4));
    EXPECT_LE(p.pts[i].first, 64.0f * (cell % 4 + 1));
    EXPECT_GE(p.pts[i].second, 64.0f * (cell / 4));
    EXPECT_LE(p.pts[i].second, 64.0f * (cell / 4 + 1));
  }
}

TEST_F(StonesTest, PlaceStonesMakesOneCandidatePerCell) {
  flatWorld(1.0f);
  uint64_t before = gameRnd.state;
  placeStones();
  EXPECT_EQ(Stone1StaticObject::instances.size(), 1024);
  // Each of the 32 * 32 cells takes seven draws, two more than the five a stone's constructor
  // makes.
  EXPECT_EQ(drawsBetween(before, gameRnd.state), 7168);
  // The first candidate lies in the cell at the origin, the 33rd in the second row.
  EXPECT_LT(Stone1StaticObject::instances[0]->pos.x(), 8.0f);
  EXPECT_LT(Stone1StaticObject::instances[0]->pos.z(), 8.0f);
  EXPECT_GE(Stone1StaticObject::instances[32]->pos.z(), 8.0f);
  clearAllObjects();

  // Every cell too steep: no stone survives the purge, the draws are made all the same.
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) heightMap[cellIndex(x, z)] = 3.0f * (float)x;
  before = gameRnd.state;
  placeStones();
  // The same count as on flat land shows that rejected stones do not shift the random sequence for
  // whatever draws next.
  EXPECT_EQ(drawsBetween(before, gameRnd.state), 7168);
  purgeDeadObjects();
  EXPECT_EQ(Stone1StaticObject::instances.size(), 0);
}

}  // namespace
