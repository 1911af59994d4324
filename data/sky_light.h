// Light of the sky and sun on surfaces, from the sun constant (pixel register 0: direction and
// the sun disc's cosine) and the twelve sky colours of sky.nut (registers 1-12): entry 0 is the
// horizon's colour, 3 the sunlight, 10 the sky 0.2 above the horizon and 11 the zenith. The fog
// takes the horizon's colour, so distant land fades into the sky behind it.
float4 sunDir : register(c0);
float4 skyColors[12] : register(c1);

float3 sunColor() { return skyColors[3].rgb; }
// The sky light, mostly grey: the dome's blue tints the shadows without turning the land blue.
float3 skyAmbient() {
  float3 dome = skyColors[0].rgb * 0.4 + skyColors[10].rgb * 0.3 + skyColors[11].rgb * 0.3;
  return lerp(dot(dome, float3(0.3, 0.5, 0.2)).xxx, dome, 0.35) * 0.5;
}
float3 fogColor() { return skyColors[0].rgb; }
// The sky seen in a direction with up component y (a reflection off the water).
float3 skyAlong(float y) { return lerp(skyColors[0].rgb, skyColors[11].rgb, saturate(y)); }

// Diffuse light on a surface with normal n; open is the visible part of the sky (1 without
// aperture).
float3 surfaceLight(float3 n, float open) {
  float sunUp = saturate(sunDir.y * 4 + 0.2);
  float3 direct = sunColor() * saturate(dot(n, sunDir.xyz)) * sunUp * 1.15;
  float3 ambient = skyAmbient() * (0.6 + 0.4 * n.y) * open;
  return direct + ambient;
}

// Distance fog: nothing near the camera, the sky colour at the edge of the land circle.
float3 applyFog(float3 color, float3 eye) {
  float d = length(eye.xz);
  float f = saturate((d - 40) / 90);
  return lerp(color, fogColor(), f * f);
}
