// Instanced models, quality "low".
#include "inst_simple.h"
