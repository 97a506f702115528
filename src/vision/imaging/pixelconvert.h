#pragma once
// Whole-frame pixel conversions. A 32-bit pixel is the display image's format
// (QImage::Format_RGB32): the int 0xFFRRGGBB, so bytes B, G, R, 255 in memory.
// The 32-bit buffers are taken as void* so that int and byte buffers both
// pass. Each call checks its pointers and size (w, h above 0) and returns
// false without touching anything when they do not fit.

// Each gray value g becomes the opaque pixel (g, g, g).
bool Gray2RGBA(const unsigned char* gray, void* rgba, int w, int h);
// Luma of each pixel (0.299 R + 0.587 G + 0.114 B, rounded).
bool RGBA2Gray(unsigned char* gray, const void* rgba, int w, int h);
// Hue of each pixel on the full 8-bit circle 0..255 (0 red, 85 green, 171
// blue); gray pixels have hue 0.
bool RGBA2Hue(unsigned char* hue, const void* rgba, int w, int h);
// Packed camera RGB (bytes R, G, B) to opaque 32-bit pixels.
bool RGB2RGBA(void* rgba, const unsigned char* rgb, int w, int h);
