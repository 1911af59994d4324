// One point per cell: its colour into the cell's texel.
float4 cellToClip : register(c16);

struct V {
  float4 pos : SV_Position;
  float4 color : COLOR0;
};

#ifdef VSH
V vsh(float2 cell : POSITION0, float4 color : COLOR0) {
  V o;
  o.pos = float4(cell * cellToClip.xy + cellToClip.zw, 0, 1);
  o.color = color;
  return o;
}
#endif

float4 psh(V i) : SV_Target0 { return i.color; }
