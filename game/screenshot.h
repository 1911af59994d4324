#pragma once
// PrintScreen: the game's client area, copied from the front buffer, written as a PNG into the
// "shots" folder beside the executable.

// Opens a capture of the client area clipped to the desktop: a pointer to its first pixel
// (32-bit words, bytes blue, green, red, alpha) with its size and row pitch in bytes; null when
// nothing can be captured. The capture stays open until release_screen_capture.
const void* capture_screen(int* width, int* height, int* pitch);
void release_screen_capture();
// "shots/shot<year>_<month>_<day>_<hour>_<minute>_<second>.png"; logs its result.
void takeScreenshot();
