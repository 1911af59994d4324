/*
 * Defines the shared random stream, constant-initialised before any dynamic initialiser runs.
 */
#include "foundation/gameRnd.h"

constinit Random gameRnd{12345};
