// Run lengths of the edges along one direction by doubling steps. Every edge pixel counts the
// edge pixels of its run behind it (first channel, itself included) and ahead of it (second
// channel). The first pass counts up to 2; a pass of step d extends every count that has reached
// d by the count of the pixel d further on, so after the step-128 pass counts reach 255.
// EDGE picks the edge channel (r: horizontal edges, spread along rows; g: vertical ones).
// Pixel register 0 = (d / 255, ...).
#include "mlaa.h"

float4 stepCount : register(c0);
Texture2D edges : register(t0);
SamplerState spreadSampler : register(s0);
#ifndef FIRST
Texture2D previous : register(t1);
#endif

float edgeAt(float2 uv) { return edges.SampleLevel(spreadSampler, uv, 0).EDGE; }

// The software rasteriser runs both sides of a branch for every pixel, so what counts is the
// number of reads: a later pass needs no edge read, since the first one left 0 counts off edges
// and a count of 0 never equals a step.
float2 spread(MlaaV i) {
#ifdef FIRST
  if (edgeAt(i.uv) < 0.5) return float2(0, 0);
  float back = 1 + edgeAt(i.uv - i.dir.xy);
  float ahead = 1 + edgeAt(i.uv + i.dir.xy);
  return float2(back, ahead) / 255;
#else
  float2 n = float2(toCount(previous.SampleLevel(spreadSampler, i.uv, 0).x),
                    toCount(previous.SampleLevel(spreadSampler, i.uv, 0).y));
  float d = toCount(stepCount.x);
  if (n.x == d) n.x += toCount(previous.SampleLevel(spreadSampler, i.uv - i.dir.zw, 0).x);
  if (n.y == d) n.y += toCount(previous.SampleLevel(spreadSampler, i.uv + i.dir.zw, 0).y);
  return float2(fromCount(n.x), fromCount(n.y));
#endif
}
