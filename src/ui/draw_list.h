// Recording the frame's drawing calls into a FrameList, comparing two of
// them, and playing one to the renderer, its still part through the
// backdrop texture. The primitives of paint.h record while a recording
// runs and draw at once otherwise.
#pragma once

#include <SDL3/SDL.h>

#include <string_view>

#include "core/draw_ops.h"

// Starts recording into `frame` (emptied first): until stopRecording, the
// primitives of paint.h add their calls to it instead of drawing. One
// recording runs at a time.
void startRecording(FrameList& frame);
void stopRecording();
// Between these two, recorded calls belong to the still backdrop (see
// FrameList). They nest; outside a recording they do nothing.
void beginStill();
void endStill();

// What the primitives hand over: a call, with the text of a text call.
// Recorded while a recording runs, else drawn on `renderer` at once.
void submitDrawOp(SDL_Renderer* renderer, const DrawOp& op, std::string_view text = {});
// Sets (nullptr: clears) the clip rectangle of the calls that follow.
void submitClip(SDL_Renderer* renderer, const SDL_Rect* clip);

// Whether two lists or two frames draw exactly the same calls.
bool sameDrawList(const DrawList& a, const DrawList& b);
bool sameFrame(const FrameList& a, const FrameList& b);

// Draws the calls of `list` on the renderer's current target in order,
// and leaves no clip set.
void playDrawList(SDL_Renderer* renderer, const DrawList& list);
// Paints `frame` on the renderer's current target: its still part as one
// unblended copy of the backdrop texture (composed again when the part or
// the target's size changed), then the rest. Where the target is not a
// whole multiple of the canvas, or the texture cannot be had, everything
// is drawn directly.
void playFrame(SDL_Renderer* renderer, ScreenMemory& memory, const FrameList& frame);
// Makes the backdrop texture of `size` pixels for the current target
// unless it exists at that size (playFrame asks for the target's canvas
// size). One that cannot be made or set up is said once, on standard
// error, and never asked for again: frames are then drawn directly.
bool makeBackdrop(SDL_Renderer* renderer, ScreenMemory& memory, SDL_Point size);
// The backdrop's pixels may be gone (the renderer lost its targets): it
// is composed again before its next use.
void forgetBackdrop(ScreenMemory& memory);
void releaseBackdrop(ScreenMemory& memory);
