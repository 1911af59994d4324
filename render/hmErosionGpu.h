#pragma once
// The grid flow erosion as full-screen shader passes ("calc_erosion.sh") over float render
// targets: the heights go up through a system-memory surface, iterations + settleIterations
// passes run, and the result comes back into scratch memory. heightMap (and, with a layer type,
// the layer stacks) change only when every pass and every read-back succeeded. It begins and
// ends a scene per pass, so it must be called outside a frame's scene (it fails there).
// The processor form, erodeFlowCpu, is the reference.

// True on success; false after an error ("GPU erosion error" in the log), the map unchanged.
// Draws 4,096 + 3 (iterations + settleIterations) values from gameRnd.
bool erodeFlowGpu(unsigned iterations, int layerType, unsigned settleIterations);

// Makes the pass with this index (0-based, counting both phases) fail, for tests; -1: none.
extern int erosionGpuFailPass;
// Makes the read-back with this index fail (0 the state, 1 the totals), for tests; -1: none.
extern int erosionGpuFailReadBack;
