// How the 640x400 canvas reaches the window: the factor it is scaled by
// for a drawable size, the window the launcher opens with for a desktop's
// usable area, and the presentation that follows the window's size.
#pragma once

#include <SDL3/SDL.h>

struct Launcher;
struct ScreenMemory;

// The logical canvas every layout number and hit area is given in.
constexpr int kCanvasWidth = 640;
constexpr int kCanvasHeight = 400;
// The window on a desktop with room for it: the canvas at twice its size.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
// From this whole factor up the canvas keeps sharp square pixels; below it
// the 8x8 font would fall to 1x, so the canvas is scaled by a fraction.
constexpr int kSmallestWholeScale = 2;
// A fractional scale shrinks the canvas from this many pixels per canvas
// pixel, so each font pixel stays a smooth, even blob instead of a mix of
// one- and two-pixel columns.
constexpr int kCanvasTextureScale = 2;
// A smaller window keeps the canvas's 16:10 shape in steps of 16x10.
constexpr int kWindowStepWidth = 16;
constexpr int kWindowStepHeight = 10;

// The factor the canvas is shown at in a drawable of `width` x `height`
// pixels; `whole` when it is a whole factor of 2 or more (sharp pixels),
// else the largest fraction that fits, letterboxed.
struct CanvasScale {
    float factor;
    bool whole;
};
CanvasScale canvasScaleFor(int width, int height);

// The space the window manager's frame takes around the window.
struct WindowFrame {
    int left, right, top, bottom;
};

// The start-up window's size for a display whose usable area is `usable`
// (null: unknown), with `frame` around the window and `pixelsPerUnit`
// screen pixels per window unit for each 1x pixel (the display scale over
// the pixel density: 2 on a 2x desktop that sizes windows in pixels). The
// 1280x800 window, grown by that factor, when it fits with its frame; else
// the largest 16:10 size that does, never below one step.
SDL_Point startWindowSize(const SDL_Rect* usable, const WindowFrame& frame, float pixelsPerUnit);
// Whether a window whose inside is `window` lies with its `frame` wholly
// in `usable`.
bool windowFits(const SDL_Rect& usable, const WindowFrame& frame, const SDL_Rect& window);
// Where the inside of a window of `size` goes so that it and its frame sit
// centred in `usable`.
SDL_Point centredWindowPosition(const SDL_Rect& usable, const WindowFrame& frame, SDL_Point size);

// Picks the presentation for the window's current pixel size: a whole
// factor drawn directly, or the canvas drawn at twice its size into a
// texture and shrunk smoothly. Called at start-up and whenever the window's
// pixel size changes. False when SDL refused the presentation.
bool fitCanvasToWindow(Launcher& launcher);
// Makes the canvas texture of `width` x `height` pixels (fitCanvasToWindow
// asks for twice the canvas) unless it exists. A texture that cannot be
// made or set up is said once, on standard error, and never asked for
// again: the canvas is then scaled directly.
bool makeCanvasTexture(Launcher& launcher, int width, int height);
// Around the painting of a frame: beginCanvasFrame sends the paint to the
// canvas texture when one is in use (true then), and endCanvasFrame shows
// that texture, letterboxed, in the window.
bool beginCanvasFrame(Launcher& launcher);
void endCanvasFrame(Launcher& launcher);
// The canvas texture may no longer hold the frame on screen (the renderer
// lost its targets): the next frame paints all of it.
void forgetKeptCanvas(ScreenMemory& memory);
// Releases the canvas texture.
void releaseCanvas(Launcher& launcher);
