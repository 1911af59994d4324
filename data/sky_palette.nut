// Key skies for sky.nut, by the sun's elevation above the horizon in degrees, lowest first.
// Colours are linear RGB. The ten colours they become:
//   0, 1, 2  the light of the sky at view elevation y (up component of the direction):
//            horizon + (zenith - horizon) e^(falloff) e^(-falloff / y); the game derives from it
//            the light low over the horizon (y = 0.2: the sunlight on the land) and from overhead
//            (y = 1: the sky's ambient light)
//   3        the sun's colour (its glow and disc)
//   4        x: glow strength within 20 degrees of the sun, y: brightness of the sun's disc
//   5        the blue of the sky: the light is tinted by it towards the zenith
//   6, 7     the glow along the horizon and its per-channel fall-off with height
//   8        x: sharpness of the sun's glow
//   9        x: how much the horizon glow gathers on the sun's side
sky_keys <- [
  { elev = -18, horizon = [0.02, 0.025, 0.04], zenith = [0.01, 0.012, 0.025], falloff = [0.3, 0.3, 0.3],
    tint = [0.6, 0.7, 1.2], sun = [0, 0, 0], glow = 0, glowExp = 8, disc = 0,
    band = [0, 0, 0], bandFalloff = [3, 6, 15], bandExp = 2 },
  { elev = -6, horizon = [0.25, 0.14, 0.12], zenith = [0.08, 0.08, 0.12], falloff = [0.6, 0.4, 0.2],
    tint = [0.5, 0.6, 1.2], sun = [0.25, 0.08, 0.03], glow = 0.6, glowExp = 3, disc = 0,
    band = [0.3, 0.08, 0.03], bandFalloff = [4, 8, 16], bandExp = 3 },
  { elev = 0, horizon = [1.0, 0.55, 0.25], zenith = [0.45, 0.4, 0.45], falloff = [0.8, 0.5, 0.3],
    tint = [0.45, 0.6, 1.1], sun = [1.0, 0.5, 0.2], glow = 0.8, glowExp = 4, disc = 2,
    band = [0.5, 0.2, 0.06], bandFalloff = [3, 6, 15], bandExp = 2 },
  { elev = 10, horizon = [0.98, 0.85, 0.68], zenith = [0.78, 0.76, 0.78], falloff = [0.6, 0.35, 0.2],
    tint = [0.36, 0.57, 1.05], sun = [1.0, 0.85, 0.6], glow = 0.5, glowExp = 5, disc = 3,
    band = [0.2, 0.08, 0.02], bandFalloff = [3, 6, 15], bandExp = 2 },
  { elev = 30, horizon = [0.95, 0.92, 0.85], zenith = [0.8, 0.8, 0.82], falloff = [0.6, 0.35, 0.2],
    tint = [0.33, 0.55, 1.05], sun = [1.0, 0.97, 0.9], glow = 0.35, glowExp = 6, disc = 3,
    band = [0, 0, 0], bandFalloff = [3, 6, 15], bandExp = 2 },
  { elev = 90, horizon = [0.95, 0.93, 0.88], zenith = [0.82, 0.82, 0.84], falloff = [0.6, 0.35, 0.2],
    tint = [0.3, 0.52, 1.05], sun = [1.0, 0.98, 0.94], glow = 0.3, glowExp = 6, disc = 3,
    band = [0, 0, 0], bandFalloff = [3, 6, 15], bandExp = 2 },
];

// Each key as the ten colours get_sky_colors returns, flattened to 30 numbers so that the
// blend between two keys is one loop.
function sky_key_colors(k) {
  local amp = [];
  for (local c = 0; c < 3; c += 1)
    amp.append((k.zenith[c] - k.horizon[c]) * exp(k.falloff[c]));
  local colors = [k.horizon, amp, k.falloff, k.sun, [k.glow, k.disc, 0], k.tint,
                  k.band, k.bandFalloff, [k.glowExp, 0, 0], [k.bandExp, 0, 0]];
  local flat = [];
  foreach (rgb in colors)
    foreach (v in rgb)
      flat.append(v.tofloat());
  return flat;
}

sky_key_elevations <- [];
sky_key_flat <- [];
foreach (k in sky_keys) {
  sky_key_elevations.append(k.elev.tofloat());
  sky_key_flat.append(sky_key_colors(k));
}
