// Vertex side shared by the land, water and horizon shaders. Scene constants: registers 0-3 the
// view-projection rows, 4 the camera position; the terrain's own: 7 the multiple of 256 the
// stored cell coordinates are relative to, 16 = (1/256, 1/256, half a map texel, half a normal
// texel) for the map coordinates.
float4 viewProj[4] : register(c0);
float4 cameraPos : register(c4);
float4 cellBase : register(c7);
float4 mapScale : register(c16);

struct TerrainV {
  float4 pos : SV_Position;
  float2 mapUv : TEXCOORD0;     // colour, overlay, height and aperture maps
  float2 normalUv : TEXCOORD1;  // normal map
  float2 cell : TEXCOORD2;      // cell coordinates (relative to the base), for detail tiling
  float3 eye : TEXCOORD3;       // from the camera to the point
  float extra : TEXCOORD4;      // foam amount (water)
};

// local: cell coordinates as stored (x, z); h: height.
TerrainV terrainVertex(float2 local, float h) {
  TerrainV o;
  float3 world = float3(local.x + cellBase.x, h, local.y + cellBase.z);
  // A row vector times the matrix: the rows weighted by the position's coordinates.
  o.pos = world.x * viewProj[0] + world.y * viewProj[1] + world.z * viewProj[2] + viewProj[3];
  o.mapUv = local * mapScale.xy + mapScale.z;
  o.normalUv = local * mapScale.xy + mapScale.w;
  o.cell = local;
  o.eye = world - cameraPos.xyz;
  o.extra = 0;
  return o;
}
