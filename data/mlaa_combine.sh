// MLAA blend. Each edge run is replaced by the line through the midpoints of the crossing edges
// at its ends (to the run's centre where only one end has one); a pixel next to the run takes
// the colour across the edge in the proportion of its area that lies beyond that line.
// Stage 0 the scene, 1 the edges (r below, g right), 2 the runs (r, g along rows; b, a along
// columns). Pixel register 0 = (1/w, 1/h).
#include "mlaa.h"

float4 pixelSize : register(c0);
Texture2D scene : register(t0);
Texture2D edges : register(t1);
Texture2D runs : register(t2);
SamplerState sceneSampler : register(s0);

float2 edgeAt(float2 uv) { return edges.SampleLevel(sceneSampler, uv, 0).rg; }
float4 runAt(float2 uv) { return runs.SampleLevel(sceneSampler, uv, 0); }

// Height of the separation line over a run of len pixels at position s from its start (in
// pixels), with end heights hs and he (+0.5: the crossing edge is on the near side, -0.5: the
// far side, 0: none); a line from each end reaches 0 at the run's centre.
float lineHeight(float s, float len, float hs, float he) {
  float mid = len * 0.5;
  return s < mid ? hs * (1 - s / mid) : he * ((s - mid) / mid);
}

// The area of this pixel beyond the line, for a pixel on the near side (sign +1) or far side
// (sign -1) of a run; back and ahead are the run's counts at the pixel, startCross and endCross
// the crossing edges (near, far) at its two ends.
float coverage(float back, float ahead, float2 startCross, float2 endCross, float side) {
  float len = back + ahead - 1;
  float hs = (startCross.x - startCross.y) * 0.5;
  float he = (endCross.x - endCross.y) * 0.5;
  float s = back - 0.5;
  float a = max(side * lineHeight(s - 0.25, len, hs, he), 0);
  float b = max(side * lineHeight(s + 0.25, len, hs, he), 0);
  return (a + b) * 0.5;
}

// Weight for the pixel at uv next to the horizontal edge below the row of edgeUv (side +1: uv is
// that row, -1: uv is the row below).
float horizontalWeight(float2 edgeUv, float side) {
  if (edgeAt(edgeUv).r < 0.5) return 0;
  float4 r = runAt(edgeUv);
  float back = toCount(r.r), ahead = toCount(r.g);
  float2 px = float2(pixelSize.x, 0), py = float2(0, pixelSize.y);
  float2 start = edgeUv - px * back;         // the pixel before the run
  float2 end = edgeUv + px * (ahead - 1);    // the run's last pixel
  float2 sc = float2(edgeAt(start).g, edgeAt(start + py).g);
  float2 ec = float2(edgeAt(end).g, edgeAt(end + py).g);
  return coverage(back, ahead, sc, ec, side);
}

float verticalWeight(float2 edgeUv, float side) {
  if (edgeAt(edgeUv).g < 0.5) return 0;
  float4 r = runAt(edgeUv);
  float back = toCount(r.b), ahead = toCount(r.a);
  float2 px = float2(pixelSize.x, 0), py = float2(0, pixelSize.y);
  float2 start = edgeUv - py * back;
  float2 end = edgeUv + py * (ahead - 1);
  float2 sc = float2(edgeAt(start).r, edgeAt(start + px).r);
  float2 ec = float2(edgeAt(end).r, edgeAt(end + px).r);
  return coverage(back, ahead, sc, ec, side);
}

float4 psh(MlaaV i) : SV_Target0 {
  float2 px = float2(pixelSize.x, 0), py = float2(0, pixelSize.y);
  float4 c = scene.SampleLevel(sceneSampler, i.uv, 0);
  float wBelow = horizontalWeight(i.uv, 1);
  float wAbove = horizontalWeight(i.uv - py, -1);
  float wRight = verticalWeight(i.uv, 1);
  float wLeft = verticalWeight(i.uv - px, -1);
  float total = wBelow + wAbove + wRight + wLeft;
  if (total <= 0) return c;
  float k = total > 1 ? 1 / total : 1;
  float4 mixed = c * (1 - total * k) +
                 (scene.SampleLevel(sceneSampler, i.uv + py, 0) * wBelow +
                  scene.SampleLevel(sceneSampler, i.uv - py, 0) * wAbove +
                  scene.SampleLevel(sceneSampler, i.uv + px, 0) * wRight +
                  scene.SampleLevel(sceneSampler, i.uv - px, 0) * wLeft) * k;
  return mixed;
}
