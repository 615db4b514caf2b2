// The drawing primitives and the palette that every part of the screen
// paints with. The screen's paint goes through these alone: while a frame
// is recorded (ui/draw_list.h) they add to its list instead of drawing.
#pragma once

#include <SDL3/SDL.h>

#include <string_view>

#include "core/text_cells.h"

struct Rgb {
    Uint8 r, g, b;
};

constexpr Rgb kAccent{229, 181, 123};
constexpr Rgb kTextMuted{158, 147, 137};
constexpr Rgb kTextNormal{206, 196, 187};
constexpr Rgb kTextBright{243, 236, 228};
constexpr Rgb kAccentLight{240, 198, 145};
constexpr Rgb kTextDark{26, 19, 13};
constexpr Rgb kDanger{201, 77, 69};
constexpr Rgb kDangerLight{222, 95, 86};
constexpr Rgb kReady{107, 203, 139};
constexpr Rgb kInvite{88, 101, 242};
constexpr Rgb kTitleText{214, 216, 217};
// What the window is cleared to, under the canvas and beside it.
constexpr Rgb kWindowClear{16, 13, 12};
// The surfaces over the background picture, each painted nearly opaque.
constexpr Rgb kContentPanelFill{16, 13, 12}; // the content area right of the sidebar
constexpr Rgb kSidebarFill{18, 15, 14};      // the sidebar under the tabs
constexpr Rgb kBarFill{14, 12, 11};          // the header and the footer bars
constexpr Rgb kBannerShade{14, 11, 10};      // the Game tab banner's darkening toward its text

// Width in logical pixels of `text` in the 8x8 debug font at scale 1: one
// cell per code point, as the font draws it.
inline float textWidth(std::string_view text)
{
    return 8.0f * static_cast<float>(textCells(text));
}

void drawText(SDL_Renderer* renderer, float x, float y, std::string_view text, Rgb colour,
              float scale);
// Hears every text drawText draws, where and at what scale: for tests and
// the text log that read what the screen says. nullptr hears nothing.
using TextObserver = void (*)(float x, float y, std::string_view text, float scale);
void setTextObserver(TextObserver observer);
void fillRect(SDL_Renderer* renderer, const SDL_FRect& rect, Rgb colour, Uint8 alpha);
void outlineRect(SDL_Renderer* renderer, const SDL_FRect& rect, Rgb colour, Uint8 alpha);
// The whole target in `colour`, opaque.
void clearCanvas(SDL_Renderer* renderer, Rgb colour);
// `source` of `texture` (nullptr: all of it) stretched over `dest`
// (nullptr: the whole canvas).
void drawTexture(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect* source,
                 const SDL_FRect* dest);
// The clip rectangle of the paint that follows, in canvas pixels; nullptr
// clears it.
void clipTo(SDL_Renderer* renderer, const SDL_Rect* clip);
// The button at the right end of a heading line (Reset Defaults, the disc
// picker's Close): where it sits for `label`, and its quiet look, brighter
// under the mouse.
SDL_FRect headingButtonRect(std::string_view label);
void paintHeadingButton(SDL_Renderer* renderer, const SDL_FRect& button, std::string_view label,
                        bool hovered);

// The background of a list row: lit with an outline when focused, faintly
// when only under the mouse.
void paintRowBox(SDL_Renderer* renderer, const SDL_FRect& box, bool focused, bool hovered);
// The scroll bar of a list shown in the band from `top`, `band` high, of
// content `contentHeight` high scrolled by `scroll` out of `maxScroll`.
void paintScrollBar(SDL_Renderer* renderer, float top, float band, float contentHeight,
                    float scroll, float maxScroll);
