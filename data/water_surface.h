// The colour of the water surface seen along eye, with a ripple (x, z tilt) and foam in [0, 1].
float3 waterColor(float3 eye, float2 ripple, float foam, float open) {
  float3 n = normalize(float3(ripple.x * 0.25, 1, ripple.y * 0.25));
  float3 v = normalize(eye);
  float cosine = saturate(-dot(v, n));
  float fresnel = 0.04 + 0.96 * pow(1 - cosine, 5);
  float3 r = reflect(v, n);
  float3 deep = float3(0.03, 0.11, 0.15) * (surfaceLight(float3(0, 1, 0), open) + 0.1);
  float3 sky = skyAlong(r.y) * open;
  float glint = pow(saturate(dot(r, sunDir.xyz)), 200) * saturate(sunDir.y * 4);
  float3 c = lerp(deep, sky, fresnel) + sunColor() * glint * 2;
  return lerp(c, surfaceLight(float3(0, 1, 0), open) * 0.9, foam * 0.8);
}
