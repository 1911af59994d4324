// Instanced models, quality "low".
#include "inst_spline.h"
