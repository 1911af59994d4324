// Instanced models, quality "low".
#include "inst_building.h"
