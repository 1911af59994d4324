#pragma once
// A small window with its device and the shader compiler, shaders and data from the build's
// bin/ folder, and read-back helpers for the renderer's targets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/vecmath.h"

struct Texture;

class RenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
};

// Level 0 of a render target: floats for R32F, ARGB words for A8R8G8B8; row 0 is the top row.
std::vector<float> readFloats(Texture* t, int* width, int* height);
std::vector<uint32_t> readArgb(Texture* t, int* width, int* height);
std::vector<uint32_t> readBackBuffer(int* width, int* height);
// Fills an A8R8G8B8 render target (row 0 at the top).
void writeArgb(Texture* t, const std::vector<uint32_t>& pixels);
// A flat grey world without water, every tile a land tile of the colour.
void flatWorld(float height, uint32_t color);

inline int red(uint32_t c) { return (c >> 16) & 255; }
inline int green(uint32_t c) { return (c >> 8) & 255; }
inline int blue(uint32_t c) { return c & 255; }
