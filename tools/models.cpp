#include "tools/models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace models {

const char* const pieceNames[PIECE_COUNT] = {
    "roof_corner",   "tower_corner",  "tower_wall1",   "tower_wall2",   "castle_walk",
    "merlon_top",    "merlon_corner", "merlon_wall1",  "merlon_wall2",  "castle_wall1",
    "castle_wall2",  "castle_wall3",  "castle_wall4",  "castle_slant1", "castle_slant2",
    "castle_slant3", "castle_slant4", "castle_corner1", "castle_corner2",
};

namespace {

using meshwriter::MeshData;
constexpr float PI = 3.14159265358979f;

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalize(V3 a) {
  const float l = std::sqrt(dot(a, a));
  return l > 0 ? a * (1.0f / l) : V3{0, 1, 0};
}

uint32_t argb(float r, float g, float b, float a = 1.0f) {
  auto byte = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// ---- Smooth meshes (stone, wyvern): position, normal and colour per vertex. ----
// The colour multiplies the instance's; with alpha 0 it is the surface's own (eyes, horns).

struct SmoothVertex {
  float px, py, pz, nx, ny, nz;
  uint32_t colour;
};
static_assert(sizeof(SmoothVertex) == 28);

struct SmoothMesh {
  std::vector<V3> pos;
  std::vector<uint32_t> colour;
  std::vector<uint16_t> idx;

  uint16_t add(V3 p, uint32_t c) {
    pos.push_back(p);
    colour.push_back(c);
    return uint16_t(pos.size() - 1);
  }
  void tri(uint16_t a, uint16_t b, uint16_t c) { idx.insert(idx.end(), {a, b, c}); }

  // A closed surface of rings around an axis: the poles point(0, 0) and point(rings, 0) and
  // between them rings 1 .. rings - 1 of sides points each, every point stored once (no seam
  // column), so the card shades few vertices per instance. Triangles wind so that their normals
  // point away from the inside point. With twist each ring is turned half
  // a step against the one before, so the strips between rings are even triangles (an
  // antiprism) and few sides still make a round outline.
  template <class F>
  void closedLathe(int rings, int sides, uint32_t c, F point, V3 inside, bool twist = false) {
    const uint16_t top = add(point(0, 0.0f), c);
    const uint16_t first = uint16_t(pos.size());
    for (int r = 1; r < rings; ++r)
      for (int k = 0; k < sides; ++k) add(point(r, PI * float(2 * k + (twist ? r : 0)) / float(sides)), c);
    const uint16_t bottom = add(point(rings, 0.0f), c);
    const size_t firstTri = idx.size();
    auto at = [&](int r, int k) { return uint16_t(first + (r - 1) * sides + (k % sides)); };
    for (int k = 0; k < sides; ++k) {
      tri(top, at(1, k), at(1, k + 1));
      tri(bottom, at(rings - 1, k + 1), at(rings - 1, k));
      for (int r = 1; r + 1 < rings; ++r) {
        if (twist) {  // point k of ring r + 1 lies half-way between points k and k + 1 of ring r
          tri(at(r, k), at(r + 1, k), at(r, k + 1));
          tri(at(r, k + 1), at(r + 1, k), at(r + 1, k + 1));
        } else {
          tri(at(r, k), at(r + 1, k), at(r + 1, k + 1));
          tri(at(r, k), at(r + 1, k + 1), at(r, k + 1));
        }
      }
    }
    for (size_t t = firstTri; t < idx.size(); t += 3) {
      const V3 a = pos[idx[t]], b = pos[idx[t + 1]], cc = pos[idx[t + 2]];
      if (dot(cross(b - a, cc - a), (a + b + cc) * (1.0f / 3.0f) - inside) < 0) std::swap(idx[t + 1], idx[t + 2]);
    }
  }

  // Ellipsoid with centre c and radii r, deformed radially by bump(theta, phi).
  template <class B>
  void ellipsoid(V3 c, V3 r, int rings, int sides, uint32_t col, B bump) {
    closedLathe(
        rings, sides, col,
        [&](int ring, float a) {
          const float phi = PI * float(ring) / float(rings);  // 0 at the top
          const float k = bump(phi, a);
          return c + V3{r.x * std::sin(phi) * std::cos(a) * k, r.y * std::cos(phi) * k,
                        r.z * std::sin(phi) * std::sin(a) * k};
        },
        c);
  }
  void ellipsoid(V3 c, V3 r, int rings, int sides, uint32_t col) {
    ellipsoid(c, r, rings, sides, col, [](float, float) { return 1.0f; });
  }
  // A cone from a circle of radius rad around base to the tip, closed at the base.
  void cone(V3 base, V3 tip, float rad, int sides, uint32_t col) {
    const V3 axis = normalize(tip - base);
    const V3 side = normalize(cross(axis, std::fabs(axis.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0}));
    const V3 up = cross(side, axis);
    closedLathe(
        2, sides, col,
        [&](int ring, float a) {
          if (ring == 0) return base;
          if (ring == 2) return tip;
          return base + (side * std::cos(a) + up * std::sin(a)) * rad;
        },
        base + (tip - base) * 0.25f);
  }

  // Normals averaged over the faces around each position, so seams of the lathes stay smooth.
  MeshData finish(const char* low, const char* high,
                  std::vector<std::array<float, 4>> spheres) const {
    std::map<std::tuple<long, long, long>, V3> sum;
    auto key = [](V3 p) {
      return std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
    };
    for (size_t t = 0; t < idx.size(); t += 3) {
      const V3 a = pos[idx[t]], b = pos[idx[t + 1]], c = pos[idx[t + 2]];
      const V3 n = cross(b - a, c - a);
      for (int k = 0; k < 3; ++k) {
        V3& s = sum[key(pos[idx[t + k]])];
        s = s + n;
      }
    }
    MeshData m;
    m.shaderName = low;
    m.shaderNameHigh = high;
    m.shadowSpheres = std::move(spheres);
    m.elements = {{0, 0, 3, 0, 0}, {12, 0, 3, 1, 0}, {24, 0, 5, 2, 0}};
    m.vertexSize = sizeof(SmoothVertex);
    for (size_t i = 0; i < pos.size(); ++i) {
      const V3 n = normalize(sum[key(pos[i])]);
      m.addVertex(SmoothVertex{pos[i].x, pos[i].y, pos[i].z, n.x, n.y, n.z, colour[i]});
    }
    m.indices = idx;
    return m;
  }
};

// ---- Building pieces. ----

PiecePoint ground(float u, float v) { return {u, 0, v, u, v, 0}; }
PiecePoint top(float u, float v) { return {u, 0, v, u, v, 1}; }
bool same(const PiecePoint& a, const PiecePoint& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Representative corner heights for telling a face's front from its back while building.
const float PROBE_HEIGHTS[4] = {0.0f, 0.25f, 0.5f, 0.75f};
V3 probe(const PiecePoint& p) {
  const auto w = placePiecePoint(p, 0, 0, 0, PROBE_HEIGHTS);
  return {w[0], w[1], w[2]};
}

struct PieceBuilder {
  std::vector<PieceVertex> verts;

  // One flat-shaded triangle, wound so its normal points along the outward hint.
  void tri(PiecePoint a, PiecePoint b, PiecePoint c, uint32_t col, V3 out) {
    if (same(a, b) || same(b, c) || same(a, c)) return;
    if (dot(cross(probe(b) - probe(a), probe(c) - probe(a)), out) < 0) std::swap(b, c);
    verts.push_back({a, b, c, col});
    verts.push_back({b, c, a, col});
    verts.push_back({c, a, b, col});
  }
  void quad(PiecePoint a, PiecePoint b, PiecePoint c, PiecePoint d, uint32_t col, V3 out) {
    tri(a, b, c, col, out);
    tri(a, c, d, col, out);
  }

  // The piece's top from its four corner points, split along the diagonal from (0, 0).
  void topFace(const PiecePoint t[4], uint32_t col) {
    quad(t[0], t[1], t[3], t[2], col, {0, 1, 0});
  }
  // Side walls from the ground line of each cell edge up to the top's edge, so every piece meets
  // its neighbours (land or piece) along the same ground line.
  void caps(const PiecePoint t[4], uint32_t col) {
    const PiecePoint g[4] = {ground(0, 0), ground(1, 0), ground(0, 1), ground(1, 1)};
    const int edges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    const V3 outs[4] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (int e = 0; e < 4; ++e) {
      const int a = edges[e][0], b = edges[e][1];
      quad(g[a], g[b], t[b], t[a], col, outs[e]);
    }
  }
  // A closed box over [u0, u1] x [v0, v1]: its bottom and top points blend from the land at the
  // clamped sample point towards the highest corner by mb and mt, then add yb and yt.
  void box(float u0, float u1, float v0, float v1, float mb, float yb, float mt, float yt,
           uint32_t col) {
    auto pt = [&](float u, float v, bool upper) {
      return PiecePoint{u,
                        upper ? yt : yb,
                        v,
                        std::clamp(u, 0.0f, 1.0f),
                        std::clamp(v, 0.0f, 1.0f),
                        upper ? mt : mb};
    };
    PiecePoint p[8];
    for (int i = 0; i < 8; ++i) p[i] = pt(i & 1 ? u1 : u0, i & 2 ? v1 : v0, (i & 4) != 0);
    quad(p[4], p[5], p[7], p[6], col, {0, 1, 0});
    quad(p[0], p[1], p[3], p[2], col, {0, -1, 0});
    quad(p[0], p[1], p[5], p[4], col, {0, 0, -1});
    quad(p[2], p[3], p[7], p[6], col, {0, 0, 1});
    quad(p[0], p[2], p[6], p[4], col, {-1, 0, 0});
    quad(p[1], p[3], p[7], p[5], col, {1, 0, 0});
  }

  MeshData finish() const {
    MeshData m;
    m.shaderName = "inst_building.sh";
    m.shaderNameHigh = "dr_inst_building.sh";
    m.elements = {{0, 0, 3, 0, 0},  {12, 0, 3, 3, 0}, {24, 0, 3, 0, 1}, {36, 0, 3, 3, 1},
                  {48, 0, 3, 0, 2}, {60, 0, 3, 3, 2}, {72, 0, 5, 2, 0}};
    m.vertexSize = sizeof(PieceVertex);
    for (const PieceVertex& v : verts) m.addVertex(v);
    for (size_t i = 0; i < verts.size(); ++i) m.indices.push_back(uint16_t(i));
    return m;
  }
};

const uint32_t WALL = argb(0.74f, 0.71f, 0.64f);
const uint32_t WALL_DARK = argb(0.62f, 0.60f, 0.55f);
const uint32_t MERLON = argb(0.80f, 0.77f, 0.70f);
const uint32_t ROOF = argb(0.62f, 0.24f, 0.16f);
const uint32_t PAVING = argb(0.58f, 0.55f, 0.50f);
const uint32_t WINDOW = argb(0.10f, 0.09f, 0.11f);

enum class Top { Flat, Follow, Slant };

// Merlons stand on the top along the outer edge (v = 0).
void merlons(PieceBuilder& b, std::initializer_list<float> starts, float width) {
  for (float u : starts) b.box(u, u + width, 0.0f, 0.28f, 1, 0, 1, 0.7f, MERLON);
}
// A window in the outer face, standing slightly out of it, hung from the top so it stays level
// on sloping ground.
void window(PieceBuilder& b, float u0, float u1, float below0, float below1) {
  b.box(u0, u1, -0.03f, 0.02f, 1, -below0, 1, -below1, WINDOW);
}

}  // namespace

std::array<float, 3> placePiecePoint(const PiecePoint& p, int x, int z, int orientation,
                                     const float h[4]) {
  float qx = p.u, qz = p.v, sx = p.su, sz = p.sv;
  if (orientation & 1) {
    std::swap(qx, qz);
    std::swap(sx, sz);
  }
  if (orientation & 2) {
    qx = 1 - qx;
    sx = 1 - sx;
  }
  if (orientation & 4) {
    qz = 1 - qz;
    sz = 1 - sz;
  }
  const float lo = h[0] + (h[1] - h[0]) * sx, hi = h[2] + (h[3] - h[2]) * sx;
  const float g = lo + (hi - lo) * sz;
  const float peak = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
  return {float(x) + qx, g + (peak - g) * p.m + p.y, float(z) + qz};
}

MeshData buildingPiece(int piece) {
  PieceBuilder b;
  Top style = Top::Flat;
  uint32_t col = WALL;
  switch (piece) {
    case 0: style = Top::Follow, col = ROOF; break;     // roof_corner
    case 4: style = Top::Follow, col = PAVING; break;   // castle_walk
    case 13: case 14: case 15: case 16: style = Top::Slant; break;
    case 5: case 6: case 7: case 8: case 18: col = WALL_DARK; break;
    default: break;
  }
  PiecePoint t[4];
  for (int i = 0; i < 4; ++i) {
    const float u = float(i & 1), v = float(i >> 1);
    switch (style) {
      case Top::Flat: t[i] = top(u, v); break;
      case Top::Follow: t[i] = ground(u, v); break;
      // Along the inner edge's heights, level across the wall.
      case Top::Slant: t[i] = PiecePoint{u, 0, v, u, 1, 0}; break;
    }
  }
  b.topFace(t, col);
  if (style != Top::Follow) b.caps(t, col);
  switch (piece) {
    case 1:   // tower_corner: a turret block on the outer corner
    case 17:  // castle_corner1
      b.box(0.0f, 0.36f, 0.0f, 0.36f, 1, 0, 1, 0.9f, MERLON);
      break;
    case 2: window(b, 0.5f, 0.74f, 2.0f, 0.8f); break;  // tower_wall1
    case 3: window(b, 0.26f, 0.5f, 2.0f, 0.8f); break;  // tower_wall2
    case 9: case 11: merlons(b, {0.08f, 0.58f}, 0.3f); window(b, 0.42f, 0.5f, 2.2f, 0.6f); break;
    case 10: case 12: merlons(b, {0.08f, 0.58f}, 0.3f); break;
    case 6: b.box(0.6f, 1.0f, 0.6f, 1.0f, 1, 0, 1, 0.5f, MERLON); break;  // merlon_corner
    default: break;
  }
  return b.finish();
}

MeshData stone() {
  SmoothMesh s;
  const V3 c{0, 0.08f, 0}, r{0.55f, 0.36f, 0.45f};
  const int rings = 4, sides = 6;
  s.closedLathe(
      rings, sides, argb(1, 1, 1),
      [&](int ring, float a) {
        const float phi = PI * float(ring) / float(rings);
        // Lumps fade out towards the poles.
        const float k = 1.0f + std::sin(phi) * (0.14f * std::sin(3 * a + 1.3f) * std::cos(2 * phi) +
                                                0.08f * std::sin(5 * a) * std::sin(3 * phi + 0.7f));
        return c + V3{r.x * std::sin(phi) * std::cos(a) * k, r.y * std::cos(phi) * k,
                      r.z * std::sin(phi) * std::sin(a) * k};
      },
      c, true);
  // Speckles: a little darker towards the bottom.
  for (size_t i = 0; i < s.pos.size(); ++i) {
    const float k = 0.82f + 0.18f * std::clamp(s.pos[i].y * 2.5f + 0.3f, 0.0f, 1.0f) -
                    0.06f * float((i * 7) % 3);
    s.colour[i] = argb(k, k, k);
  }
  return s.finish("inst_simple.sh", "dr_inst_simple.sh",
                  {{-0.25f, 0.1f, 0.0f, 0.3f}, {0.25f, 0.1f, 0.0f, 0.3f}, {0.0f, 0.15f, 0.0f, 0.32f}});
}

MeshData wyvernHead() {
  SmoothMesh s;
  const uint32_t skin = argb(1, 1, 1), jaw = argb(0.8f, 0.8f, 0.8f);
  s.ellipsoid({0, 0.06f, 0.3f}, {0.56f, 0.46f, 0.72f}, 6, 10, skin);
  s.ellipsoid({0, -0.06f, 1.0f}, {0.34f, 0.24f, 0.5f}, 5, 8, jaw);
  const uint32_t eye = argb(1.0f, 0.85f, 0.15f, 0.0f), horn = argb(0.9f, 0.86f, 0.74f, 0.0f);
  for (float side : {-1.0f, 1.0f}) {
    s.ellipsoid({0.3f * side, 0.28f, 0.72f}, {0.1f, 0.1f, 0.1f}, 3, 5, eye);
    s.cone({0.24f * side, 0.34f, 0.2f}, {0.42f * side, 0.8f, -0.45f}, 0.1f, 5, horn);
  }
  return s.finish("inst_simple.sh", "dr_inst_simple.sh", {});
}

MeshData wyvernTail() {
  // Round and with its fins level, so it looks the same upside down.
  SmoothMesh s;
  const float len = 2.2f;
  // An even number of sides keeps it the same after the half turn.
  s.closedLathe(
      6, 10, argb(1, 1, 1),
      [&](int ring, float a) {
        if (ring == 0) return V3{0, 0, 0.15f};  // closed where it meets the body
        const float f = float(ring - 1) / 5.0f;
        const float r = 0.5f * (1.0f - f) * (1.0f - 0.3f * f);
        return V3{r * std::cos(a), r * std::sin(a), 0.15f - f * len};
      },
      V3{0, 0, -0.5f});
  s.ellipsoid({0, 0, -1.75f}, {0.7f, 0.06f, 0.4f}, 4, 8, argb(0.75f, 0.75f, 0.75f));
  return s.finish("inst_simple.sh", "dr_inst_simple.sh", {});
}

MeshData wyvernBody() {
  // A tube along z from 0 to 1, which the spline's cubic bends; x is the side, y up.
  SmoothMesh s;
  // Two rings of quads bend smoothly enough along a piece; the last column meets the first.
  const int rings = 2, sides = 10;
  for (int r = 0; r <= rings; ++r)
    for (int k = 0; k < sides; ++k) {
      const float a = 2.0f * PI * float(k) / float(sides);
      const float belly = std::clamp(-std::sin(a), 0.0f, 1.0f);
      const float c = 0.78f + 0.22f * belly;
      s.add({0.5f * std::cos(a), 0.5f * std::sin(a), float(r) / float(rings)}, argb(c, c, c));
    }
  for (int r = 0; r < rings; ++r)
    for (int k = 0; k < sides; ++k) {
      const int k1 = (k + 1) % sides;
      const uint16_t a = uint16_t(r * sides + k), b = uint16_t(a + sides);
      const uint16_t a1 = uint16_t(r * sides + k1), b1 = uint16_t(a1 + sides);
      s.tri(a, b, b1);
      s.tri(a, b1, a1);
    }
  MeshData m = s.finish("inst_spline.sh", "dr_inst_spline.sh", {});
  // The tube's normals are radial: its ends stay open for the neighbouring pieces.
  SmoothVertex* v = reinterpret_cast<SmoothVertex*>(m.vertices.data());
  for (size_t i = 0; i < s.pos.size(); ++i) {
    const V3 n = normalize({s.pos[i].x, s.pos[i].y, 0});
    v[i].nx = n.x, v[i].ny = n.y, v[i].nz = 0;
  }
  return m;
}

}  // namespace models
