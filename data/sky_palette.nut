// Key skies for sky.nut, by the sun's elevation above the horizon in degrees, lowest first.
// Colours are linear RGB; the sky shader adds the parts up:
//   horizon, zenith, falloff: the gradient horizon + (zenith - horizon) e^(falloff) e^(-falloff / y)
//                             for a view direction with up component y (zenith at y = 1)
//   sun:          colour of the sunlight, its glow and its disc
//   glow, glowExp: strength and sharpness of the glow within 20 degrees of the sun
//   disc:         brightness of the sun's disc
//   band, bandFalloff, bandExp: the glow along the horizon, its per-channel fall-off with
//                 height, and how much it gathers on the sun's side
sky_keys <- [
  { elev = -18, horizon = [0.015, 0.02, 0.045], zenith = [0.004, 0.008, 0.025], falloff = [0.3, 0.3, 0.3],
    sun = [0, 0, 0], glow = 0, glowExp = 8, disc = 0,
    band = [0, 0, 0], bandFalloff = [3, 6, 15], bandExp = 2 },
  { elev = -6, horizon = [0.16, 0.1, 0.14], zenith = [0.03, 0.05, 0.14], falloff = [0.4, 0.2, 0.1],
    sun = [0.25, 0.08, 0.03], glow = 0.6, glowExp = 3, disc = 0,
    band = [0.35, 0.1, 0.04], bandFalloff = [4, 8, 16], bandExp = 3 },
  { elev = 0, horizon = [0.9, 0.45, 0.22], zenith = [0.16, 0.25, 0.5], falloff = [0.45, 0.15, 0.06],
    sun = [1.0, 0.5, 0.2], glow = 0.8, glowExp = 4, disc = 2,
    band = [0.6, 0.25, 0.08], bandFalloff = [3, 6, 15], bandExp = 2 },
  { elev = 10, horizon = [0.88, 0.76, 0.62], zenith = [0.3, 0.48, 0.85], falloff = [0.15, 0.3, 0.6],
    sun = [1.0, 0.85, 0.6], glow = 0.5, glowExp = 5, disc = 3,
    band = [0.25, 0.1, 0.03], bandFalloff = [3, 6, 15], bandExp = 2 },
  { elev = 30, horizon = [0.74, 0.84, 0.95], zenith = [0.2, 0.42, 0.88], falloff = [0.12, 0.3, 0.6],
    sun = [1.0, 0.97, 0.9], glow = 0.35, glowExp = 6, disc = 3,
    band = [0, 0, 0], bandFalloff = [3, 6, 15], bandExp = 2 },
  { elev = 90, horizon = [0.72, 0.83, 0.95], zenith = [0.16, 0.37, 0.86], falloff = [0.12, 0.3, 0.6],
    sun = [1.0, 0.98, 0.94], glow = 0.3, glowExp = 6, disc = 3,
    band = [0, 0, 0], bandFalloff = [3, 6, 15], bandExp = 2 },
];

// Each key as the ten colours get_sky_colors returns, flattened to 30 numbers so that the
// blend between two keys is one loop.
function sky_key_colors(k) {
  local amp = [];
  for (local c = 0; c < 3; c += 1)
    amp.append((k.zenith[c] - k.horizon[c]) * exp(k.falloff[c]));
  local colors = [k.horizon, amp, k.falloff, k.sun, [k.glow, 0, 0], [k.disc, 0, 0],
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
