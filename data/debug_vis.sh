// World-space debug shapes in their vertex colours, through the frame's view-projection matrix.
float4 viewProj[4] : register(c0);  // the rows of the frame's view-projection matrix

struct DebugV {
  float4 pos : SV_Position;
  float4 color : COLOR0;
};

#ifdef VSH
DebugV vsh(float3 p : POSITION0, float4 color : COLOR0) {
  DebugV o;
  // A row vector times the matrix: the rows weighted by the position's coordinates.
  o.pos = p.x * viewProj[0] + p.y * viewProj[1] + p.z * viewProj[2] + viewProj[3];
  o.color = color;
  return o;
}
#endif

#ifdef PSH
float4 psh(DebugV i) : SV_Target0 { return i.color; }
#endif
