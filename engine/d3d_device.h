#pragma once
// The one Direct3D device of the game: creation, the back-buffer size, frames paced so the
// graphics card runs at most two frames behind, the device check and the single reset path
// that window resizes, the fullscreen switch and lost devices all go through.
#include <cstdint>

#include "platform/d3d9/d3d9.h"

extern IDirect3D9* d3d_object;  // null before init_d3d and after close_d3d
extern IDirect3DDevice9* d3d;   // null when there is no device
extern int backbuf_width;       // change only in init_d3d and after a successful reset
extern int backbuf_height;
extern uint8_t isFullscreen;    // the mode the device was last set up for
extern uint8_t vsync;           // the setting; read whenever present parameters are built

extern IDirect3DQuery9* frame_queries[2];
extern int frame_query_index;   // the query of the frame about to be drawn
extern IDirect3DQuery9* flush_query;
extern IDirect3DSurface9* scene_zbuffer;  // D24S8, back-buffer sized

// Present parameters for the current mode. In fullscreen the display size replaces
// *width x *height and is the back-buffer size; windowed the size is left 0 x 0 (the window's
// client size).
void fill_present_params(D3DPRESENT_PARAMETERS* pp, int* width, int* height);

// Creates the device for the window (width x height = its client size). False when there is
// no Direct3D, no device or no scene depth surface; the cause is logged.
bool init_d3d(HWND window, int width, int height);
// Releases everything the layer and its tables hold; harmless when nothing exists.
void close_d3d();
// The only reset path. A width or height of 0 keeps the current value.
bool resize_d3d(int width, int height, bool fullscreen, bool force);
// One frame unless pacing or the device forbids it; true when a frame was drawn (presented
// later by present_frame).
bool draw_paced_frame(float seconds);
void present_frame();
// True when the device is usable; resets a lost device once that has become possible.
bool check_device();
bool begin_scene();
void end_scene();
// The loading screen, drawn and presented at once.
void show_single_frame();
// Waits until the graphics card has run every command issued so far.
void flush_gpu();
uint64_t get_free_video_memory();  // bytes (32 bits cannot hold today's memory sizes)
// False when the driver reports no video memory: get_free_video_memory() is then 0, not a figure.
bool video_memory_known();
// Samplers 0 to 15: linear magnification, minification and mip filter, clamp on u, v and w.
void set_default_samplers();

bool create_scene_targets();
void create_frame_queries();
void free_frame_queries();

// Releases the interface, if any, and clears the pointer.
template <class T>
void releaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Hooks the game supplies: the frame's content and the work after every successful reset.
void renderFrame(float seconds);
void onDeviceReset();
// The loading screen's drawing (the font module).
void drawLoadingScreen();
