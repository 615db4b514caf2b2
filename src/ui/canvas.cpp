/*
 * Decides how the 640x400 canvas fills the window, and sizes and places that window at start-up.
 * fitCanvasToWindow picks a scale for the current pixel size: whole factors are painted straight
 * to the window, smaller ones go through a double-size texture kept in Launcher. beginCanvasFrame
 * then reads that choice and redirects a frame's paint, and endCanvasFrame copies the texture to
 * the window. When the texture fails, canvasUnavailable records it and painting goes direct from
 * then on.
 */
#include "ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/launcher.h"
#include "core/util.h"
#include "ui/paint.h"

CanvasScale canvasScaleFor(int width, int height)
{
    // The tighter side decides: 1920x1080 gives min(3, 2) = 2, drawn whole; 1200x700 gives 1, so
    // the fraction min(1.875, 1.75) = 1.75 is used.
    const int whole = std::min(width / kCanvasWidth, height / kCanvasHeight);
    if (whole >= kSmallestWholeScale) {
        return {static_cast<float>(whole), true};
    }
    const float fraction = std::min(static_cast<float>(width) / kCanvasWidth,
                                    static_cast<float>(height) / kCanvasHeight);
    return {std::max(fraction, 0.0f), false};
}

SDL_Point startWindowSize(const SDL_Rect* usable, const WindowFrame& frame, float pixelsPerUnit)
{
    // A display scale SDL does not know (0) or below 1x counts as 1x.
    const float grow = pixelsPerUnit >= 1 ? pixelsPerUnit : 1;
    const SDL_Point wanted{static_cast<int>(std::lround(kWindowWidth * grow)),
                           static_cast<int>(std::lround(kWindowHeight * grow))};
    if (usable == nullptr) {
        return wanted;
    }
    const int roomW = usable->w - frame.left - frame.right;
    const int roomH = usable->h - frame.top - frame.bottom;
    if (wanted.x <= roomW && wanted.y <= roomH) {
        return wanted;
    }
    // Whole steps keep the shape exact: room of 1366x738 gives min(85, 73) = 73 steps, a 1168x730
    // window. One step remains even when the frame leaves no room.
    const int steps = std::max(1, std::min(roomW / kWindowStepWidth, roomH / kWindowStepHeight));
    return {steps * kWindowStepWidth, steps * kWindowStepHeight};
}

bool windowFits(const SDL_Rect& usable, const WindowFrame& frame, const SDL_Rect& window)
{
    return window.x - frame.left >= usable.x && window.y - frame.top >= usable.y &&
           window.x + window.w + frame.right <= usable.x + usable.w &&
           window.y + window.h + frame.bottom <= usable.y + usable.h;
}

SDL_Point centredWindowPosition(const SDL_Rect& usable, const WindowFrame& frame, SDL_Point size)
{
    // The frame is centred along with the window, then its left and top are added to reach the
    // inside: 1280x800 under a 30-high title bar in 1920x1040 lands at 320, 135.
    const int outerW = size.x + frame.left + frame.right;
    const int outerH = size.y + frame.top + frame.bottom;
    // A window larger than the area keeps its frame's top left corner in
    // view, where the title bar and the window's controls are.
    return {usable.x + std::max(0, (usable.w - outerW) / 2) + frame.left,
            usable.y + std::max(0, (usable.h - outerH) / 2) + frame.top};
}

namespace {

void canvasUnavailable(Launcher& launcher, const char* what)
{
    // The error text is read before the destroy call, which could replace it.
    printLauncherLine("cannot %s the canvas texture (%s); scaling the canvas directly", what,
                      SDL_GetError());
    if (launcher.canvas != nullptr) {
        SDL_DestroyTexture(launcher.canvas);
        launcher.canvas = nullptr;
    }
    launcher.canvasUnavailable = true;
}

// Paints into the texture land on the canvas at exactly twice its size:
// the texture has its own 640x400 presentation, which fills it.
bool presentCanvasInTexture(SDL_Renderer* renderer, SDL_Texture* texture)
{
    // SDL keeps a logical presentation for each render target, so the texture must be the target
    // while its own is set.
    if (!SDL_SetRenderTarget(renderer, texture)) {
        return false;
    }
    const bool presented = SDL_SetRenderLogicalPresentation(renderer, kCanvasWidth, kCanvasHeight,
                                                            SDL_LOGICAL_PRESENTATION_INTEGER_SCALE);
    return SDL_SetRenderTarget(renderer, nullptr) && presented;
}

} // namespace

bool makeCanvasTexture(Launcher& launcher, int width, int height)
{
    // An existing texture is kept, whatever size is asked for.
    if (launcher.canvas != nullptr) {
        return true;
    }
    if (launcher.canvasUnavailable) {
        return false;
    }
    SDL_Texture* texture = SDL_CreateTexture(launcher.renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_TARGET, width, height);
    if (texture == nullptr) {
        canvasUnavailable(launcher, "make");
        return false;
    }
    // Stored before the set-up so that canvasUnavailable can destroy it if a step fails.
    launcher.canvas = texture;
    // Shrunk smoothly; it replaces the window's pixels rather than
    // blending over them.
    if (!SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR) ||
        !SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) ||
        !presentCanvasInTexture(launcher.renderer, texture)) {
        canvasUnavailable(launcher, "set up");
        return false;
    }
    return true;
}

bool fitCanvasToWindow(Launcher& launcher)
{
    int width = 0;
    int height = 0;
    if (!SDL_GetRenderOutputSize(launcher.renderer, &width, &height)) {
        return false;
    }
    const CanvasScale scale = canvasScaleFor(width, height);
    // The texture is not made until a fractional size first needs it; if it cannot be, the
    // letterbox below scales direct painting instead.
    launcher.drawViaCanvas =
        !scale.whole && makeCanvasTexture(launcher, kCanvasWidth * kCanvasTextureScale,
                                          kCanvasHeight * kCanvasTextureScale);
    return SDL_SetRenderLogicalPresentation(launcher.renderer, kCanvasWidth, kCanvasHeight,
                                            scale.whole ? SDL_LOGICAL_PRESENTATION_INTEGER_SCALE
                                                        : SDL_LOGICAL_PRESENTATION_LETTERBOX);
}

bool beginCanvasFrame(Launcher& launcher)
{
    // False means the paint goes straight to the window, and endCanvasFrame must not follow.
    return launcher.drawViaCanvas && SDL_SetRenderTarget(launcher.renderer, launcher.canvas);
}

void endCanvasFrame(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    SDL_SetRenderTarget(r, nullptr);
    // The bars beside a letterboxed canvas take the window's clear colour.
    int width = 0;
    int height = 0;
    SDL_FRect shown{};
    // At 1200x700 the canvas shows as 1120x700, leaving bars to clear; a failed query clears too.
    if (!SDL_GetRenderOutputSize(r, &width, &height) ||
        !SDL_GetRenderLogicalPresentationRect(r, &shown) || shown.w < width || shown.h < height) {
        SDL_SetRenderDrawColor(r, kWindowClear.r, kWindowClear.g, kWindowClear.b, 255);
        SDL_RenderClear(r);
    }
    // With no target rectangle the texture fills the logical canvas, which the window's letterbox
    // then scales.
    SDL_RenderTexture(r, launcher.canvas, nullptr, nullptr);
}

void releaseCanvas(Launcher& launcher)
{
    if (launcher.canvas != nullptr) {
        SDL_DestroyTexture(launcher.canvas);
        launcher.canvas = nullptr;
    }
    // Keeps beginCanvasFrame from targeting the destroyed texture.
    launcher.drawViaCanvas = false;
}
