// Horizontal edge runs along the rows (see mlaa_spread.h); result in r (left) and g (right).
#define EDGE r
#include "mlaa_spread.h"

float4 psh(MlaaV i) : SV_Target0 { return float4(spread(i), 0, 0); }
