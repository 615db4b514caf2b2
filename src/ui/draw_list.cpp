#include "ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/util.h"

namespace {

// Where a call can leave paint, in canvas pixels: whole pixels around its
// rectangle, so that a call at a fractional position is never taken for
// one beside it.
struct Bounds {
    float left, top, right, bottom;
};

// The state of the recording that runs, if one does.
struct Recorder {
    FrameList* frame = nullptr;
    int stillDepth = 0;
    bool clipped = false;
    SDL_Rect clip{};
    // What the `rest` calls recorded so far can cover: each call, and the
    // box around all of them for a quick first test.
    std::vector<Bounds> restBounds;
    Bounds restBox{0, 0, 0, 0};
};

Recorder gRecorder;

constexpr float kEverywhere = 1e9f;

Bounds boundsOf(const DrawOp& op, size_t textBytes)
{
    SDL_FRect area = op.rect;
    switch (op.kind) {
    case DrawKind::clear:
        return {-kEverywhere, -kEverywhere, kEverywhere, kEverywhere};
    case DrawKind::text:
        // Eight pixels a byte: never narrower than the glyphs drawn.
        area.w = 8.0f * op.scale * static_cast<float>(textBytes);
        area.h = 8.0f * op.scale;
        break;
    case DrawKind::texture:
        if (!op.hasRect) {
            return {-kEverywhere, -kEverywhere, kEverywhere, kEverywhere};
        }
        break;
    case DrawKind::fill:
    case DrawKind::outline:
        break;
    }
    return {std::floor(area.x), std::floor(area.y), std::ceil(area.x + area.w),
            std::ceil(area.y + area.h)};
}

bool overlap(const Bounds& a, const Bounds& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool coversAnyRest(const Bounds& bounds)
{
    if (gRecorder.restBounds.empty() || !overlap(bounds, gRecorder.restBox)) {
        return false;
    }
    return std::any_of(gRecorder.restBounds.begin(), gRecorder.restBounds.end(),
                       [&](const Bounds& b) { return overlap(bounds, b); });
}

void noteRest(const Bounds& bounds)
{
    Bounds& box = gRecorder.restBox;
    if (gRecorder.restBounds.empty()) {
        box = bounds;
    } else {
        box = {std::min(box.left, bounds.left), std::min(box.top, bounds.top),
               std::max(box.right, bounds.right), std::max(box.bottom, bounds.bottom)};
    }
    gRecorder.restBounds.push_back(bounds);
}

void append(DrawList& list, DrawOp op, std::string_view text)
{
    op.textStart = static_cast<uint32_t>(list.text.size());
    op.textLength = static_cast<uint32_t>(text.size());
    list.text.append(text);
    list.ops.push_back(op);
}

void record(DrawOp op, std::string_view text)
{
    op.clipped = gRecorder.clipped;
    op.clip = gRecorder.clipped ? gRecorder.clip : SDL_Rect{};
    const Bounds bounds = boundsOf(op, text.size());
    // A still call goes under everything only when nothing drawn before it
    // lies where it paints.
    if (gRecorder.stillDepth > 0 && !coversAnyRest(bounds)) {
        append(gRecorder.frame->still, op, text);
        return;
    }
    noteRest(bounds);
    append(gRecorder.frame->rest, op, text);
}

// The clip rectangle in units of `scale`, rounded outwards.
SDL_Rect scaledClip(const SDL_Rect& clip, float scale)
{
    const int left = static_cast<int>(std::floor(clip.x / scale));
    const int top = static_cast<int>(std::floor(clip.y / scale));
    const int right = static_cast<int>(std::ceil((clip.x + clip.w) / scale));
    const int bottom = static_cast<int>(std::ceil((clip.y + clip.h) / scale));
    return {left, top, right - left, bottom - top};
}

void playText(SDL_Renderer* renderer, const DrawOp& op, const std::string& text)
{
    // SDL applies the render scale to the clip rectangle too, so a clip set
    // in canvas pixels would move and shrink under scaled text; express it
    // in the scaled units for the duration of the call.
    const bool scaledClipNeeded = op.scale != 1 && op.clipped;
    SDL_SetRenderScale(renderer, op.scale, op.scale);
    if (scaledClipNeeded) {
        const SDL_Rect scaled = scaledClip(op.clip, op.scale);
        SDL_SetRenderClipRect(renderer, &scaled);
    }
    SDL_SetRenderDrawColor(renderer, op.r, op.g, op.b, 255);
    const std::string copy = text.substr(op.textStart, op.textLength);
    SDL_RenderDebugText(renderer, op.rect.x / op.scale, op.rect.y / op.scale, copy.c_str());
    SDL_SetRenderScale(renderer, 1, 1);
    if (scaledClipNeeded) {
        SDL_SetRenderClipRect(renderer, &op.clip);
    }
}

// Draws one call; the clip it needs is already set.
void playOp(SDL_Renderer* renderer, const DrawOp& op, const std::string& text)
{
    switch (op.kind) {
    case DrawKind::clear:
        SDL_SetRenderDrawColor(renderer, op.r, op.g, op.b, op.alpha);
        SDL_RenderClear(renderer);
        break;
    case DrawKind::fill:
        SDL_SetRenderDrawColor(renderer, op.r, op.g, op.b, op.alpha);
        SDL_RenderFillRect(renderer, &op.rect);
        break;
    case DrawKind::outline:
        SDL_SetRenderDrawColor(renderer, op.r, op.g, op.b, op.alpha);
        SDL_RenderRect(renderer, &op.rect);
        break;
    case DrawKind::text:
        playText(renderer, op, text);
        break;
    case DrawKind::texture:
        SDL_RenderTexture(renderer, op.texture, op.hasSource ? &op.source : nullptr,
                          op.hasRect ? &op.rect : nullptr);
        break;
    }
}

bool sameRect(const SDL_FRect& a, const SDL_FRect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool sameOp(const DrawOp& a, const DrawOp& b)
{
    return a.kind == b.kind && a.r == b.r && a.g == b.g && a.b == b.b && a.alpha == b.alpha &&
           sameRect(a.rect, b.rect) && a.scale == b.scale && a.hasRect == b.hasRect &&
           sameRect(a.source, b.source) && a.hasSource == b.hasSource && a.texture == b.texture &&
           a.textStart == b.textStart && a.textLength == b.textLength && a.clipped == b.clipped &&
           a.clip.x == b.clip.x && a.clip.y == b.clip.y && a.clip.w == b.clip.w &&
           a.clip.h == b.clip.h;
}

bool sameClip(bool clippedA, const SDL_Rect& a, bool clippedB, const SDL_Rect& b)
{
    return clippedA == clippedB &&
           (!clippedA || (a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h));
}

void backdropUnavailable(ScreenMemory& memory, const char* what)
{
    printLauncherLine("cannot %s the backdrop texture (%s); drawing frames directly", what,
                      SDL_GetError());
    releaseBackdrop(memory);
    memory.backdropUnavailable = true;
}

// The logical canvas of the current target and where it shows, in pixels.
struct Presentation {
    int width = 0, height = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_FRect shown{};
};

bool presentationOf(SDL_Renderer* renderer, Presentation& p)
{
    return SDL_GetRenderLogicalPresentation(renderer, &p.width, &p.height, &p.mode) &&
           p.width > 0 && p.height > 0 && SDL_GetRenderLogicalPresentationRect(renderer, &p.shown);
}

// The pixel format of the renderer's current target: a texture's, or the
// window's.
SDL_PixelFormat targetFormat(SDL_Renderer* renderer)
{
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer)) {
        return target->format;
    }
    const SDL_PixelFormat format = SDL_GetWindowPixelFormat(SDL_GetRenderWindow(renderer));
    return format != SDL_PIXELFORMAT_UNKNOWN ? format : SDL_PIXELFORMAT_ARGB8888;
}

// The backdrop texture for a target whose canvas shows at `size` pixels,
// made (or made again at a new size) when needed; nullptr when it cannot
// be had. It has the target's canvas, which fills it.
SDL_Texture* backdropFor(SDL_Renderer* renderer, ScreenMemory& memory, const Presentation& p,
                         SDL_Point size)
{
    if (memory.backdropUnavailable) {
        return nullptr;
    }
    if (memory.backdrop != nullptr &&
        (memory.backdropSize.x == size.x && memory.backdropSize.y == size.y)) {
        return memory.backdrop;
    }
    releaseBackdrop(memory);
    // In the target's own format the copy is a plain copy of memory; a
    // renderer that cannot make that format gets the usual one.
    SDL_Texture* texture = SDL_CreateTexture(renderer, targetFormat(renderer),
                                             SDL_TEXTUREACCESS_TARGET, size.x, size.y);
    if (texture == nullptr) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    size.x, size.y);
    }
    if (texture == nullptr) {
        backdropUnavailable(memory, "make");
        return nullptr;
    }
    memory.backdrop = texture;
    memory.backdropSize = size;
    // Copied pixel for pixel over whatever the target held.
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    const bool ready = SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST) &&
                       SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) &&
                       SDL_SetRenderTarget(renderer, texture) &&
                       SDL_SetRenderLogicalPresentation(renderer, p.width, p.height,
                                                        SDL_LOGICAL_PRESENTATION_INTEGER_SCALE);
    if (!SDL_SetRenderTarget(renderer, target) || !ready) {
        backdropUnavailable(memory, "set up");
        return nullptr;
    }
    return texture;
}

// Paints the still calls into the backdrop unless it holds them already.
bool composeBackdrop(SDL_Renderer* renderer, ScreenMemory& memory, const DrawList& still)
{
    if (memory.backdropReady && sameDrawList(memory.backdropOps, still)) {
        return true;
    }
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    if (!SDL_SetRenderTarget(renderer, memory.backdrop)) {
        backdropUnavailable(memory, "paint");
        return false;
    }
    playDrawList(renderer, still);
    if (!SDL_SetRenderTarget(renderer, target)) {
        backdropUnavailable(memory, "paint");
        return false;
    }
    memory.backdropOps = still;
    memory.backdropReady = true;
    return true;
}

// The size of the canvas on the current target when it is shown at a
// whole factor (the backdrop is then copied pixel for pixel); {0, 0}
// otherwise.
SDL_Point wholeCanvasSize(const Presentation& p)
{
    const int w = static_cast<int>(p.shown.w);
    const int h = static_cast<int>(p.shown.h);
    const bool whole = p.shown.w == static_cast<float>(w) && p.shown.h == static_cast<float>(h) &&
                       w > 0 && w % p.width == 0 && h % p.height == 0 &&
                       w / p.width == h / p.height;
    return whole ? SDL_Point{w, h} : SDL_Point{0, 0};
}

// Whether the canvas leaves part of the current target uncovered (bars
// beside a letterboxed canvas), which the clear of the frame paints.
bool targetHasBars(SDL_Renderer* renderer)
{
    int width = 0;
    int height = 0;
    SDL_FRect shown{};
    return !SDL_GetRenderOutputSize(renderer, &width, &height) ||
           !SDL_GetRenderLogicalPresentationRect(renderer, &shown) ||
           shown.w < static_cast<float>(width) || shown.h < static_cast<float>(height);
}

} // namespace

void startRecording(FrameList& frame)
{
    for (DrawList* list : {&frame.still, &frame.rest}) {
        list->ops.clear();
        list->text.clear();
    }
    gRecorder.frame = &frame;
    gRecorder.stillDepth = 0;
    gRecorder.clipped = false;
    gRecorder.clip = {};
    gRecorder.restBounds.clear();
}

void stopRecording()
{
    gRecorder.frame = nullptr;
}

void beginStill()
{
    if (gRecorder.frame != nullptr) {
        ++gRecorder.stillDepth;
    }
}

void endStill()
{
    if (gRecorder.frame != nullptr && gRecorder.stillDepth > 0) {
        --gRecorder.stillDepth;
    }
}

void submitDrawOp(SDL_Renderer* renderer, const DrawOp& op, std::string_view text)
{
    if (gRecorder.frame != nullptr) {
        record(op, text);
        return;
    }
    // Outside a recording: the call as its own one-call list, drawn now
    // under the renderer's own clip.
    DrawOp now = op;
    SDL_Rect clip{};
    now.clipped = SDL_RenderClipEnabled(renderer) && SDL_GetRenderClipRect(renderer, &clip);
    now.clip = clip;
    now.textStart = 0;
    now.textLength = static_cast<uint32_t>(text.size());
    playOp(renderer, now, std::string(text));
}

void submitClip(SDL_Renderer* renderer, const SDL_Rect* clip)
{
    if (gRecorder.frame == nullptr) {
        SDL_SetRenderClipRect(renderer, clip);
        return;
    }
    gRecorder.clipped = clip != nullptr;
    gRecorder.clip = clip != nullptr ? *clip : SDL_Rect{};
}

bool sameDrawList(const DrawList& a, const DrawList& b)
{
    return a.ops.size() == b.ops.size() && a.text == b.text &&
           std::equal(a.ops.begin(), a.ops.end(), b.ops.begin(), sameOp);
}

bool sameFrame(const FrameList& a, const FrameList& b)
{
    return sameDrawList(a.rest, b.rest) && sameDrawList(a.still, b.still);
}

void playDrawList(SDL_Renderer* renderer, const DrawList& list)
{
    bool clipped = false;
    SDL_Rect clip{};
    SDL_SetRenderClipRect(renderer, nullptr);
    for (const DrawOp& op : list.ops) {
        if (!sameClip(clipped, clip, op.clipped, op.clip)) {
            SDL_SetRenderClipRect(renderer, op.clipped ? &op.clip : nullptr);
            clipped = op.clipped;
            clip = op.clip;
        }
        playOp(renderer, op, list.text);
    }
    if (clipped) {
        SDL_SetRenderClipRect(renderer, nullptr);
    }
}

void playFrame(SDL_Renderer* renderer, ScreenMemory& memory, const FrameList& frame)
{
    const DrawList& still = frame.still;
    // The backdrop stands for the still calls only when they paint every
    // pixel of it, starting with a clear.
    const bool backdropFits = !still.ops.empty() && still.ops.front().kind == DrawKind::clear;
    Presentation p;
    const SDL_Point size =
        backdropFits && presentationOf(renderer, p) ? wholeCanvasSize(p) : SDL_Point{0, 0};
    if (size.x == 0 || backdropFor(renderer, memory, p, size) == nullptr ||
        !composeBackdrop(renderer, memory, still)) {
        playDrawList(renderer, still);
        playDrawList(renderer, frame.rest);
        return;
    }
    if (targetHasBars(renderer)) {
        const DrawOp& clear = still.ops.front();
        SDL_SetRenderDrawColor(renderer, clear.r, clear.g, clear.b, clear.alpha);
        SDL_RenderClear(renderer);
    }
    SDL_RenderTexture(renderer, memory.backdrop, nullptr, nullptr);
    playDrawList(renderer, frame.rest);
}

bool makeBackdrop(SDL_Renderer* renderer, ScreenMemory& memory, SDL_Point size)
{
    Presentation p;
    return presentationOf(renderer, p) && backdropFor(renderer, memory, p, size) != nullptr;
}

void forgetBackdrop(ScreenMemory& memory)
{
    memory.backdropReady = false;
}

void releaseBackdrop(ScreenMemory& memory)
{
    if (memory.backdrop != nullptr) {
        SDL_DestroyTexture(memory.backdrop);
        memory.backdrop = nullptr;
    }
    memory.backdropReady = false;
    memory.backdropSize = {};
    memory.backdropOps = {};
}
