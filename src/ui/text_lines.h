// Text lines kept as textures, already scaled and coloured, so that a
// frame draws a line it drew before as one unscaled blended copy instead
// of a scaled copy per glyph. Only the software renderer keeps them: there
// a scaled glyph costs SDL's slow generic blit, a GPU renderer draws one
// for nothing. The textures belong to the renderer (a property of it holds
// them) and go with it.
#pragma once

#include <SDL3/SDL.h>

#include <cstddef>
#include <string_view>

// What the kept lines of one renderer may hold at most, in bytes of
// pixels: a tab's texts at 2x take about half of it in any language, so
// the current screen's lines stay while those of screens left behind go,
// and every language fills the same room.
constexpr size_t kTextLinesBudget = 1u << 20;

// Draws `text` in the debug font at (x, y) of the canvas, `scale` times
// its size, in `colour` (opaque), exactly as SDL's debug text at that
// render scale would. `clip` is the clip rectangle in force, in canvas
// pixels (nullptr: none); the renderer's render scale is 1, and both are
// left so. A line the renderer drew
// before comes from its texture; one it has not drawn before is drawn
// glyph by glyph and remembered, so that a line drawn once (the backdrop's
// texts, a progress line that changes) costs no texture. False when SDL
// could not draw it.
bool drawTextLine(SDL_Renderer* renderer, float x, float y, std::string_view text, float scale,
                  SDL_Color colour, const SDL_Rect* clip);

// Marks the start of a painted frame: the lines it draws are not dropped
// to make room during it (a frame of more text than the budget keeps what
// fits and draws the rest glyph by glyph, instead of making and dropping
// textures every frame).
void startTextLineFrame(SDL_Renderer* renderer);

// The bytes of pixels the renderer's kept lines hold now, and how many
// lines it keeps as textures.
size_t textLineBytes(SDL_Renderer* renderer);
size_t textLineCount(SDL_Renderer* renderer);
// How many line textures the renderer has made since it was created.
size_t textLinesMade(SDL_Renderer* renderer);
// Drops the renderer's kept lines (their textures are destroyed).
void forgetTextLines(SDL_Renderer* renderer);
