#include "ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/util.h"
#include "ui/text_lines.h"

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

void playText(SDL_Renderer* renderer, const DrawOp& op, const std::string& text)
{
    const SDL_Color colour{op.r, op.g, op.b, 255};
    drawTextLine(renderer, op.rect.x, op.rect.y,
                 std::string_view(text).substr(op.textStart, op.textLength), op.scale, colour,
                 op.clipped ? &op.clip : nullptr);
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

// A changed part is repainted in steps of this many canvas pixels, so that
// its edges fall on whole pixels of text drawn at twice its size (the
// scaled clip rounds outwards) and of the 2x canvas texture.
constexpr int kRepaintStep = 4;

// Where a call can leave paint, within its clip.
Bounds paintedBounds(const DrawOp& op)
{
    Bounds b = boundsOf(op, op.textLength);
    if (op.clipped) {
        b = {std::max(b.left, static_cast<float>(op.clip.x)),
             std::max(b.top, static_cast<float>(op.clip.y)),
             std::min(b.right, static_cast<float>(op.clip.x + op.clip.w)),
             std::min(b.bottom, static_cast<float>(op.clip.y + op.clip.h))};
    }
    return b;
}

// Whether two calls of two lists draw the same, their texts compared by
// content (a text earlier in a list moves the later ones' starts).
bool sameCall(const DrawOp& a, const DrawList& listA, const DrawOp& b, const DrawList& listB)
{
    DrawOp startA = a;
    DrawOp startB = b;
    startA.textStart = 0;
    startB.textStart = 0;
    return sameOp(startA, startB) &&
           std::string_view(listA.text).substr(a.textStart, a.textLength) ==
               std::string_view(listB.text).substr(b.textStart, b.textLength);
}

int stepDown(float v)
{
    return static_cast<int>(std::floor(v / kRepaintStep)) * kRepaintStep;
}

int stepUp(float v)
{
    return static_cast<int>(std::ceil(v / kRepaintStep)) * kRepaintStep;
}

// The rectangles the calls that differ can paint, in steps, on the canvas.
struct PartList {
    std::vector<SDL_Rect> rects;
};

bool meets(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

SDL_Rect joined(const SDL_Rect& a, const SDL_Rect& b)
{
    SDL_Rect u{};
    SDL_GetRectUnion(&a, &b, &u);
    return u;
}

int64_t areaOf(const SDL_Rect& r)
{
    return static_cast<int64_t>(r.w) * r.h;
}

// Adds what `op` can paint (nothing when clipped away), with a pixel of
// margin against rounding where its edge falls between canvas pixels.
void addPainted(PartList& list, const DrawOp& op, SDL_Point canvas)
{
    const Bounds b = paintedBounds(op);
    if (b.left >= b.right || b.top >= b.bottom) {
        return;
    }
    const int left = std::max(0, stepDown(std::max(b.left, -1.0f) - 1));
    const int top = std::max(0, stepDown(std::max(b.top, -1.0f) - 1));
    const int right = std::min(canvas.x, stepUp(std::min(b.right, 1e5f) + 1));
    const int bottom = std::min(canvas.y, stepUp(std::min(b.bottom, 1e5f) + 1));
    if (left < right && top < bottom) {
        list.rects.push_back({left, top, right - left, bottom - top});
    }
}

// The rectangles that meet are joined, and then the pair that grows the
// least when joined, until few enough are left.
void joinParts(PartList& list)
{
    auto& rects = list.rects;
    for (bool joinedAny = true; joinedAny;) {
        joinedAny = false;
        for (size_t i = 0; i < rects.size() && !joinedAny; ++i) {
            for (size_t j = i + 1; j < rects.size() && !joinedAny; ++j) {
                if (meets(rects[i], rects[j])) {
                    rects[i] = joined(rects[i], rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    joinedAny = true;
                }
            }
        }
        if (!joinedAny && rects.size() > static_cast<size_t>(kMostChangedParts)) {
            size_t bestI = 0;
            size_t bestJ = 1;
            int64_t bestGrowth = INT64_MAX;
            for (size_t i = 0; i < rects.size(); ++i) {
                for (size_t j = i + 1; j < rects.size(); ++j) {
                    const int64_t growth =
                        areaOf(joined(rects[i], rects[j])) - areaOf(rects[i]) - areaOf(rects[j]);
                    if (growth < bestGrowth) {
                        bestGrowth = growth;
                        bestI = i;
                        bestJ = j;
                    }
                }
            }
            rects[bestI] = joined(rects[bestI], rects[bestJ]);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestJ));
            joinedAny = true;
        }
    }
}

// What the calls that differ between two lists can paint. A pixel outside
// it meets the same calls in the same order in both.
void differingParts(const DrawList& a, const DrawList& b, SDL_Point canvas, PartList& list)
{
    const size_t na = a.ops.size();
    const size_t nb = b.ops.size();
    if (na == nb) {
        for (size_t i = 0; i < na; ++i) {
            if (!sameCall(a.ops[i], a, b.ops[i], b)) {
                addPainted(list, a.ops[i], canvas);
                addPainted(list, b.ops[i], canvas);
            }
        }
        return;
    }
    // Calls added or taken away: the same calls first and last, and
    // everything between them differs.
    const size_t shorter = std::min(na, nb);
    size_t first = 0;
    while (first < shorter && sameCall(a.ops[first], a, b.ops[first], b)) {
        ++first;
    }
    size_t last = 0;
    while (last < shorter - first && sameCall(a.ops[na - 1 - last], a, b.ops[nb - 1 - last], b)) {
        ++last;
    }
    for (size_t i = first; i < na - last; ++i) {
        addPainted(list, a.ops[i], canvas);
    }
    for (size_t i = first; i < nb - last; ++i) {
        addPainted(list, b.ops[i], canvas);
    }
}

SDL_Rect meet(const SDL_Rect& a, const SDL_Rect& b)
{
    SDL_Rect m{};
    return SDL_GetRectIntersection(&a, &b, &m) ? m : SDL_Rect{0, 0, 0, 0};
}

// Draws the calls of `list` that can paint inside `area`, each clipped to
// it (and to its own clip): within `area` the picture playDrawList paints.
void playDrawListWithin(SDL_Renderer* renderer, const DrawList& list, const SDL_Rect& area)
{
    const Bounds inside{static_cast<float>(area.x), static_cast<float>(area.y),
                        static_cast<float>(area.x + area.w), static_cast<float>(area.y + area.h)};
    bool clipSet = false;
    SDL_Rect clip{};
    for (const DrawOp& op : list.ops) {
        if (!overlap(paintedBounds(op), inside)) {
            continue;
        }
        DrawOp within = op;
        within.clipped = true;
        within.clip = op.clipped ? meet(op.clip, area) : area;
        if (within.clip.w <= 0 || within.clip.h <= 0) {
            continue;
        }
        if (!clipSet || !sameClip(true, clip, true, within.clip)) {
            SDL_SetRenderClipRect(renderer, &within.clip);
            clipSet = true;
            clip = within.clip;
        }
        if (op.kind == DrawKind::clear) {
            // A clear ignores the clip: the part is filled unblended instead.
            SDL_BlendMode mode = SDL_BLENDMODE_NONE;
            SDL_GetRenderDrawBlendMode(renderer, &mode);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, op.r, op.g, op.b, op.alpha);
            const SDL_FRect part{static_cast<float>(clip.x), static_cast<float>(clip.y),
                                 static_cast<float>(clip.w), static_cast<float>(clip.h)};
            SDL_RenderFillRect(renderer, &part);
            SDL_SetRenderDrawBlendMode(renderer, mode);
            continue;
        }
        playOp(renderer, within, list.text);
    }
    SDL_SetRenderClipRect(renderer, nullptr);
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
    startTextLineFrame(renderer);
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

bool changedParts(const FrameList& before, const FrameList& after, SDL_Point canvas,
                  ChangedParts& changed)
{
    changed.count = 0;
    if (!sameDrawList(before.still, after.still)) {
        return false;
    }
    PartList list;
    differingParts(before.rest, after.rest, canvas, list);
    joinParts(list);
    for (const SDL_Rect& r : list.rects) {
        if (r.w >= canvas.x && r.h >= canvas.y) {
            return false;
        }
        changed.parts[changed.count++] = r;
    }
    return true;
}

bool playFrameParts(SDL_Renderer* renderer, ScreenMemory& memory, const FrameList& frame,
                    const ChangedParts& changed)
{
    startTextLineFrame(renderer);
    Presentation p;
    if (memory.backdrop == nullptr || !memory.backdropReady || !presentationOf(renderer, p)) {
        return false;
    }
    const SDL_Point size = wholeCanvasSize(p);
    if (size.x != memory.backdropSize.x || size.y != memory.backdropSize.y ||
        !sameDrawList(memory.backdropOps, frame.still)) {
        return false;
    }
    for (int32_t i = 0; i < changed.count; ++i) {
        const SDL_Rect& part = changed.parts[i];
        SDL_SetRenderClipRect(renderer, &part);
        SDL_RenderTexture(renderer, memory.backdrop, nullptr, nullptr);
        playDrawListWithin(renderer, frame.rest, part);
    }
    return true;
}
