// The generated models: the building pieces over the four building templates form one closed
// surface with the land around them (no cracks between pieces, nor between pieces and land), in
// every orientation the templates use; the other models are closed and well formed.
#include "tools/models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "engine/mesh.h"
#include "terrain/hmGen.h"

namespace {

using P3 = std::array<float, 3>;
using Key = std::tuple<long, long, long>;
Key key(const P3& p) {
  return {std::lround(p[0] * 1e4f), std::lround(p[1] * 1e4f), std::lround(p[2] * 1e4f)};
}

std::vector<models::PieceVertex> pieceVertices(const meshwriter::MeshData& m) {
  std::vector<models::PieceVertex> v(m.vertexCount());
  memcpy(v.data(), m.vertices.data(), m.vertices.size());
  return v;
}

// Undirected edges counted over triangles; triangles without area are left out (a wall whose
// outer face has no height there).
struct EdgeCount {
  std::map<std::pair<Key, Key>, int> n;
  void tri(const P3& a, const P3& b, const P3& c) {
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    if (cx * cx + cy * cy + cz * cz < 1e-10f) return;
    edge(a, b);
    edge(b, c);
    edge(c, a);
  }
  void edge(const P3& a, const P3& b) {
    Key ka = key(a), kb = key(b);
    if (kb < ka) std::swap(ka, kb);
    n[{ka, kb}]++;
  }
};

TEST(BuildingPieces, TemplatesAndTheLandAroundThemCloseWithoutCracks) {
  std::vector<std::vector<models::PieceVertex>> pieces;
  for (int i = 0; i < models::PIECE_COUNT; ++i) pieces.push_back(pieceVertices(models::buildingPiece(i)));

  for (int t = 0; t < BUILDING_TEMPLATE_COUNT; ++t) {
    SCOPED_TRACE(t);
    const BuildingTemplate& T = buildingTemplates[t];
    const float base = 7.25f;
    // Grid heights over the footprint and a ring of land one cell wide around it.
    auto height = [&](int i, int r) {
      if (i < 0 || r < 0 || i > T.w || r > T.h) return base;
      return base + T.heightAt(i, r);
    };
    EdgeCount edges;
    int pieceCells = 0;
    for (int r = -1; r <= T.h; ++r)
      for (int i = -1; i <= T.w; ++i) {
        const int piece = (i >= 0 && r >= 0 && i < T.w && r < T.h) ? T.pieceAt(i, r) : -1;
        const float h[4] = {height(i, r), height(i + 1, r), height(i, r + 1), height(i + 1, r + 1)};
        if (piece < 0) {
          const P3 a{float(i), h[0], float(r)}, b{float(i + 1), h[1], float(r)};
          const P3 c{float(i), h[2], float(r + 1)}, d{float(i + 1), h[3], float(r + 1)};
          edges.tri(a, b, d);
          edges.tri(a, d, c);
          continue;
        }
        ++pieceCells;
        const auto& verts = pieces[piece < models::PIECE_COUNT ? piece : 0];
        const int o = T.orientAt(i, r);
        for (size_t k = 0; k + 2 < verts.size(); k += 3)
          edges.tri(models::placePiecePoint(verts[k].self, i, r, o, h),
                    models::placePiecePoint(verts[k + 1].self, i, r, o, h),
                    models::placePiecePoint(verts[k + 2].self, i, r, o, h));
      }
    EXPECT_GT(pieceCells, 15);
    // Open edges may only lie on the rim of the land ring.
    auto onRim = [&](const Key& k) {
      const long x = std::get<0>(k), z = std::get<2>(k);
      return x == -10000 || z == -10000 || x == (T.w + 1) * 10000L || z == (T.h + 1) * 10000L;
    };
    int open = 0, rim = 0;
    for (const auto& [e, n] : edges.n) {
      if (n % 2 == 0) continue;
      if (onRim(e.first) && onRim(e.second) &&
          (std::get<0>(e.first) == std::get<0>(e.second) || std::get<2>(e.first) == std::get<2>(e.second))) {
        ++rim;
        continue;
      }
      if (++open <= 5)
        ADD_FAILURE() << "open edge (" << std::get<0>(e.first) * 1e-4 << ", " << std::get<1>(e.first) * 1e-4
                      << ", " << std::get<2>(e.first) * 1e-4 << ") - (" << std::get<0>(e.second) * 1e-4
                      << ", " << std::get<1>(e.second) * 1e-4 << ", " << std::get<2>(e.second) * 1e-4 << ")";
    }
    EXPECT_EQ(open, 0);
    EXPECT_EQ(rim, 2 * (T.w + 2) + 2 * (T.h + 2));
  }
}

TEST(BuildingPieces, OrientationBitsSwapThenMirror) {
  const models::PiecePoint p{0.25f, 0.5f, 0.0f, 0.25f, 0.0f, 0.0f};
  const float h[4] = {1, 2, 3, 4};
  struct Case {
    int o;
    float x, y, z;  // in cell (10, 20)
  } cases[] = {
      {0, 10.25f, 1.75f, 20.0f},  // h00 + 0.25 (h10 - h00), plus the offset 0.5
      {1, 10.0f, 2.0f, 20.25f},   // swapped: along z
      {2, 10.75f, 2.25f, 20.0f},  // x mirrored
      {4, 10.25f, 3.75f, 21.0f},  // z mirrored: the far row
      {3, 11.0f, 3.0f, 20.25f},   // swapped, then x mirrored
      {7, 11.0f, 4.0f, 20.75f},  // and z mirrored
  };
  for (const Case& c : cases) {
    const auto w = models::placePiecePoint(p, 10, 20, c.o, h);
    EXPECT_FLOAT_EQ(w[0], c.x) << c.o;
    EXPECT_FLOAT_EQ(w[1], c.y) << c.o;
    EXPECT_FLOAT_EQ(w[2], c.z) << c.o;
  }
  // Blended fully towards the highest corner, a point stands level at it wherever it is.
  const models::PiecePoint q{0.6f, 0.0f, 0.1f, 0.6f, 0.1f, 1.0f};
  for (int o = 0; o < 8; ++o) EXPECT_FLOAT_EQ(models::placePiecePoint(q, 0, 0, o, h)[1], 4.0f);
}

TEST(Models, EveryModelEncodesAndTheSmoothOnesAreClosed) {
  struct Named {
    const char* name;
    meshwriter::MeshData m;
    bool closed;
  } all[] = {{"stone", models::stone(), true},
             {"head", models::wyvernHead(), true},
             {"tail", models::wyvernTail(), true},
             {"body", models::wyvernBody(), false}};
  for (auto& [name, m, closed] : all) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(meshwriter::encode(m));
    // Stream-0 elements keep clear of the instance elements (usage indices 10 and up).
    for (const VertexElem& e : m.elements) EXPECT_LT(e.usageIndex, 10);
    if (!closed) continue;
    EdgeCount edges;
    const float* f = reinterpret_cast<const float*>(m.vertices.data());
    const size_t stride = m.vertexSize / 4;
    auto at = [&](uint16_t i) { return P3{f[i * stride], f[i * stride + 1], f[i * stride + 2]}; };
    for (size_t k = 0; k < m.indices.size(); k += 3)
      edges.tri(at(m.indices[k]), at(m.indices[k + 1]), at(m.indices[k + 2]));
    int open = 0;
    for (const auto& [e, n] : edges.n) open += n % 2;
    EXPECT_EQ(open, 0);
  }
  EXPECT_EQ(models::stone().shadowSpheres.size(), 3u);
  for (int i = 0; i < models::PIECE_COUNT; ++i) {
    const meshwriter::MeshData m = models::buildingPiece(i);
    EXPECT_NO_THROW(meshwriter::encode(m)) << i;
    EXPECT_EQ(m.elements.size() + 3, 10u) << "well below the declaration limit";
  }
}

}  // namespace
