// Instanced models, quality "high": into the G-buffer.
#define DEFERRED 1
#include "inst_simple.h"
