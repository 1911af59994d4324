#pragma once
// The post-effect stage: after the scene pass has drawn the frame into sceneTexture, optional
// morphological anti-aliasing (an edge pass, eight row and eight column passes that spread edge
// run lengths with doubling steps, and a blend) and then the final pass into the back buffer:
// the post-effect (an intermediate and a main pass) or a plain copy. Every pass is a full-screen
// quad over back-buffer-sized targets.
#include "foundation/vecmath.h"

struct Shader;
struct Texture;

// T0..T3: back-buffer-sized A8R8G8B8 targets; the passes exchange them with each other and with
// sceneTexture. The deferred scene pass uses them as its G-buffer and light buffer.
extern Texture* postFxTargets[4];
// The screen tint of this frame (the frame function writes it), applied by the final pass.
extern Vec4 postFxTint;
extern Texture* sceneTexture;  // the scene image (game start-up owns it)

void createPostEffects();
void releasePostEffects();
// MLAA while anti-aliasing is on, then the final pass; leaves the back buffer filled.
void applyPostEffects();
void applyMlaa();
// Full-screen passes applyPostEffects makes with the current settings.
int postEffectPassCount();
