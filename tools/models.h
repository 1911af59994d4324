#pragma once
// The game's 23 instanced models, built in code: the stone, the wyvern's head, tail and spline
// body, and the 19 building pieces. The generator writes them as .r3d files; the tests build them
// in-process to check their shapes.
#include <array>
#include <string>
#include <vector>

#include "tools/mesh_writer.h"

namespace models {

constexpr int PIECE_COUNT = 19;
// File names of the pieces in piece order, under "btiles/".
extern const char* const pieceNames[PIECE_COUNT];

meshwriter::MeshData stone();
meshwriter::MeshData wyvernHead();
meshwriter::MeshData wyvernTail();
meshwriter::MeshData wyvernBody();
meshwriter::MeshData buildingPiece(int piece);

// One building-piece vertex as stored. A point is given in the piece's own cell: u and v across
// the cell in [0, 1] (u along the piece's outer face, v inwards from it), y an offset in world
// units. Its height is the land's bilinear height at the sample point (su, sv), blended towards
// the highest of the cell's four corner heights by m. Every vertex also carries the other two
// corners of its triangle, so the shader computes the face normal after the heights are applied.
struct PiecePoint {
  float u, y, v;
  float su, sv, m;
};
struct PieceVertex {
  PiecePoint self, second, third;
  uint32_t colour;
};
static_assert(sizeof(PieceVertex) == 76);

// Where a piece point lands for a record: cell (x, z), the three orientation bits (bit 0 swaps
// u and v, then bit 1 mirrors x, bit 2 mirrors z) and the corner heights h00, h10, h01, h11.
// The instancing shader computes the same.
std::array<float, 3> placePiecePoint(const PiecePoint& p, int x, int z, int orientation,
                                     const float h[4]);

}  // namespace models
