#include "cont/ChainBuf.h"

// 4080 data bytes per block. Constant-initialised, so batches constructed during static
// initialisation can already use it.
constinit ChainBufPool instanceBlockPool(4080);
