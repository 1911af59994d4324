// Vertical edge runs along the columns (see mlaa_spread.h): r up, g down; the FINAL pass writes
// them as b and a into the row result (only those channels are written).
#define EDGE g
#include "mlaa_spread.h"

float4 psh(MlaaV i) : SV_Target0 {
  float2 n = spread(i);
#ifdef FINAL
  return float4(0, 0, n);
#else
  return float4(n, 0, 0);
#endif
}
