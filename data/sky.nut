// The sky's colours for the sun's angle from the zenith in degrees (0 straight up, 90 on the
// horizon, 180 straight down): ten colours of three numbers each, blended between the key
// skies of sky_palette.nut (day, dusk, night). The game re-runs these files when they change.
include("sky_palette.nut");

function get_sky_colors(angle) {
  local elev = 90.0 - angle;
  local n = sky_key_elevations.len();
  local a = sky_key_flat[0];
  local b = a;
  local t = 0.0;
  if (elev >= sky_key_elevations[n - 1]) {
    a = sky_key_flat[n - 1];
    b = a;
  } else if (elev > sky_key_elevations[0]) {
    local i = 1;
    while (elev > sky_key_elevations[i])
      i += 1;
    local e0 = sky_key_elevations[i - 1];
    t = (elev - e0) / (sky_key_elevations[i] - e0);
    a = sky_key_flat[i - 1];
    b = sky_key_flat[i];
  }
  local out = array(10);
  for (local c = 0; c < 10; c += 1) {
    local j = 3 * c;
    out[c] = [a[j] + (b[j] - a[j]) * t, a[j + 1] + (b[j + 1] - a[j + 1]) * t, a[j + 2] + (b[j + 2] - a[j + 2]) * t];
  }
  return out;
}
