// One point per cell: its value into the cell's texel of a float target.
float4 cellToClip : register(c16);

struct V {
  float4 pos : SV_Position;
  float value : TEXCOORD0;
};

#ifdef VSH
V vsh(float2 cell : POSITION0, float value : TEXCOORD0) {
  V o;
  o.pos = float4(cell * cellToClip.xy + cellToClip.zw, 0, 1);
  o.value = value;
  return o;
}
#endif

float4 psh(V i) : SV_Target0 { return float4(i.value, 0, 0, 1); }
