// A frame as a list of drawing calls: the paint of a turn records what it
// would draw, the list is compared with the one on screen, and only a list
// that differs is played to the renderer and presented. The records are
// plain values, so two lists are equal exactly when they draw the same.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

enum class DrawKind : uint8_t {
    clear,   // the whole target in `colour`
    fill,    // `rect` filled, blended at `alpha`
    outline, // a one-pixel frame inside `rect`, blended at `alpha`
    text,    // text[textStart, +textLength) at (rect.x, rect.y), `scale`
    texture, // `texture`, its `source` part (whole when !hasSource) at `rect` (whole canvas when
             // !hasRect)
};

struct DrawOp {
    DrawKind kind = DrawKind::fill;
    Uint8 r = 0, g = 0, b = 0, alpha = 255;
    SDL_FRect rect{};
    float scale = 1;
    bool hasRect = true;
    SDL_FRect source{};
    bool hasSource = false;
    SDL_Texture* texture = nullptr;
    uint32_t textStart = 0;
    uint32_t textLength = 0;
    // The clip rectangle in force for this call, in canvas pixels.
    bool clipped = false;
    SDL_Rect clip{};
};

struct DrawList {
    std::vector<DrawOp> ops;
    std::string text; // the texts of the text calls, end to end
};

// One recorded frame in two parts. `still` is what the paint marked as the
// backdrop (window clear, background picture, panels, the banner's
// picture) and that may be painted before everything else: a still call
// that would land on something drawn before it goes to `rest` instead.
// Playing `still` and then `rest` paints the picture the calls painted in
// their own order.
struct FrameList {
    DrawList still;
    DrawList rest;
};

// A new window's first frames are all presented, whatever they hold: a
// window manager may still be framing the window, and picture it shifts
// meanwhile is not reported to the launcher.
constexpr int32_t kSettlingFrames = 30;

// What the screen keeps between turns: the frame on screen, and the
// backdrop texture that holds its still part.
struct ScreenMemory {
    FrameList shown;
    // False until a frame is shown, and after anything that may have
    // spoiled the window's picture (an expose, a resize, a hidden window):
    // the next frame is presented whatever it holds.
    bool shownValid = false;
    // Frames still to present whatever they hold (see kSettlingFrames).
    int32_t settlingFrames = kSettlingFrames;
    FrameList next; // this turn's recording, kept for its storage
    // The still calls painted into `backdrop`, at `backdropSize` pixels.
    SDL_Texture* backdrop = nullptr;
    DrawList backdropOps;
    bool backdropReady = false;
    SDL_Point backdropSize{};
    // Making or using the texture failed once: frames are drawn directly.
    bool backdropUnavailable = false;
};
