#include "ui/text_lines.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// A line the renderer drew: its texture once it was drawn twice.
struct KeptLine {
    SDL_Texture* texture = nullptr; // nullptr: drawn once, not kept yet
    size_t bytes = 0;
    uint64_t lastUse = 0;
};

// The lines of one renderer, keyed by pixel factor, colour and text.
struct TextLines {
    std::unordered_map<std::string, KeptLine> lines;
    size_t bytes = 0;
    size_t textures = 0;
    uint64_t uses = 0;
    std::string key; // the key being looked up, kept for its storage
};

constexpr const char* kTextLinesProperty = "launcher.text_lines";
// Lines remembered as drawn once, beyond which they are all forgotten: a
// frame draws a few dozen; many more come only from texts that change.
constexpr size_t kMostSeenOnce = 2048;
// Wider lines are drawn glyph by glyph: they would run far past any
// window.
constexpr int kWidestLinePixels = 8192;

// The renderer's properties are destroyed after its textures, so when the
// renderer goes this frees the record alone.
void freeTextLines(void*, void* value)
{
    delete static_cast<TextLines*>(value);
}

TextLines* textLinesOf(SDL_Renderer* renderer, bool make)
{
    const SDL_PropertiesID props = SDL_GetRendererProperties(renderer);
    if (props == 0) {
        return nullptr;
    }
    auto* lines =
        static_cast<TextLines*>(SDL_GetPointerProperty(props, kTextLinesProperty, nullptr));
    if (lines != nullptr || !make) {
        return lines;
    }
    lines = new TextLines;
    if (!SDL_SetPointerPropertyWithCleanup(props, kTextLinesProperty, lines, freeTextLines,
                                           nullptr)) {
        return nullptr; // the cleanup has freed it already
    }
    return lines;
}

bool isSoftwareRenderer(SDL_Renderer* renderer)
{
    const char* name = SDL_GetRendererName(renderer);
    return name != nullptr && std::strcmp(name, SDL_SOFTWARE_RENDERER) == 0;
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

bool drawGlyphByGlyph(SDL_Renderer* renderer, float x, float y, const std::string& text,
                      float scale, SDL_Color colour, const SDL_Rect* clip)
{
    // SDL applies the render scale to the clip rectangle too, so a clip set
    // in canvas pixels would move and shrink under scaled text; express it
    // in the scaled units for the duration of the call.
    const bool scaledClipNeeded = scale != 1 && clip != nullptr;
    SDL_SetRenderScale(renderer, scale, scale);
    if (scaledClipNeeded) {
        const SDL_Rect scaled = scaledClip(*clip, scale);
        SDL_SetRenderClipRect(renderer, &scaled);
    }
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
    const bool drawn = SDL_RenderDebugText(renderer, x / scale, y / scale, text.c_str());
    SDL_SetRenderScale(renderer, 1, 1);
    if (scaledClipNeeded) {
        SDL_SetRenderClipRect(renderer, clip);
    }
    return drawn;
}

// Where the glyphs of a line land in the target's pixels, as the software
// renderer places them: each glyph's corner truncated to a whole pixel.
struct LinePlace {
    int factor = 0; // target pixels per font pixel
    int x = 0, y = 0, width = 0, height = 0;
    float canvasScale = 1; // target pixels per canvas pixel
};

// The canvas's target pixels per canvas pixel when they are a whole
// number, the same across and down; 0 otherwise.
float wholeCanvasScale(SDL_Renderer* renderer)
{
    int w = 0;
    int h = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    float renderX = 0;
    float renderY = 0;
    if (!SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode) ||
        !SDL_GetRenderScale(renderer, &renderX, &renderY) || renderX != 1 || renderY != 1) {
        return 0;
    }
    if (mode == SDL_LOGICAL_PRESENTATION_DISABLED) {
        return 1;
    }
    SDL_FRect shown{};
    if (w <= 0 || h <= 0 || !SDL_GetRenderLogicalPresentationRect(renderer, &shown)) {
        return 0;
    }
    // The same divisions SDL makes for its logical scale.
    const float across = shown.w / static_cast<float>(w);
    const float down = shown.h / static_cast<float>(h);
    return across == down && across >= 1 && across == std::floor(across) ? across : 0;
}

// The place of a line of `glyphs` glyphs, or false where one copy of its
// texture would not land every glyph where SDL_RenderDebugText puts it (a
// scale that is not whole, a corner between pixels that rounds apart).
bool placeLine(SDL_Renderer* renderer, float x, float y, float scale, int glyphs, LinePlace& place)
{
    const float canvasScale = wholeCanvasScale(renderer);
    if (canvasScale == 0 || scale < 1 || scale != std::floor(scale)) {
        return false;
    }
    // SDL_RenderDebugText at render scale `scale` puts glyph i at
    // x / scale + 8 i, times scale and the canvas scale, truncated.
    const float pixelScale = scale * canvasScale;
    const int factor = static_cast<int>(pixelScale);
    const float fontX = x / scale;
    const float fontY = y / scale;
    place.factor = factor;
    place.x = static_cast<int>(fontX * pixelScale);
    place.y = static_cast<int>(fontY * pixelScale);
    place.width = 8 * factor * glyphs;
    place.height = 8 * factor;
    place.canvasScale = canvasScale;
    if (place.width > kWidestLinePixels) {
        return false;
    }
    float glyphX = fontX;
    for (int i = 0; i < glyphs; ++i) {
        if (static_cast<int>(glyphX * pixelScale) != place.x + 8 * factor * i) {
            return false;
        }
        glyphX += 8;
    }
    return true;
}

// How many glyphs SDL_RenderDebugText draws for `text` (one per code point
// as it reads them, a space or an unknown one included).
int glyphCount(const std::string& text)
{
    const char* s = text.c_str();
    int count = 0;
    while (SDL_StepUTF8(&s, nullptr) != 0) {
        ++count;
    }
    return count;
}

void dropLine(TextLines& lines, KeptLine& line)
{
    if (line.texture != nullptr) {
        SDL_DestroyTexture(line.texture);
        line.texture = nullptr;
        lines.bytes -= line.bytes;
        lines.textures -= 1;
    }
}

// Makes room for `bytes` more by dropping the textures used longest ago.
void makeRoom(TextLines& lines, size_t bytes)
{
    while (lines.bytes + bytes > kTextLinesBudget) {
        KeptLine* oldest = nullptr;
        for (auto& [key, line] : lines.lines) {
            if (line.texture != nullptr && (oldest == nullptr || line.lastUse < oldest->lastUse)) {
                oldest = &line;
            }
        }
        if (oldest == nullptr) {
            return;
        }
        dropLine(lines, *oldest);
    }
}

// The line drawn by SDL_RenderDebugText itself on clear pixels of a
// target texture, so every glyph is SDL's, and read back.
SDL_Surface* drawLinePixels(SDL_Renderer* renderer, const std::string& text, const LinePlace& place,
                            SDL_Color colour)
{
    SDL_Texture* canvas = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, place.width, place.height);
    if (canvas == nullptr) {
        return nullptr;
    }
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    const float factor = static_cast<float>(place.factor);
    SDL_Surface* pixels = nullptr;
    if (SDL_SetRenderTarget(renderer, canvas)) {
        const bool drawn = SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0) &&
                           SDL_RenderClear(renderer) &&
                           SDL_SetRenderScale(renderer, factor, factor) &&
                           SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255) &&
                           SDL_RenderDebugText(renderer, 0, 0, text.c_str());
        pixels = drawn ? SDL_RenderReadPixels(renderer, nullptr) : nullptr;
    }
    if (!SDL_SetRenderTarget(renderer, target) && pixels != nullptr) {
        SDL_DestroySurface(pixels);
        pixels = nullptr;
    }
    SDL_DestroyTexture(canvas);
    return pixels;
}

// The line's texture: static, so the software renderer keeps it run-length
// encoded and a copy skips its clear pixels and copies its glyphs' (the
// font's pixels are either opaque or clear).
SDL_Texture* makeLineTexture(SDL_Renderer* renderer, const std::string& text,
                             const LinePlace& place, SDL_Color colour)
{
    SDL_Surface* pixels = drawLinePixels(renderer, text, place, colour);
    if (pixels == nullptr) {
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, pixels->format, SDL_TEXTUREACCESS_STATIC,
                                             place.width, place.height);
    const bool ready = texture != nullptr &&
                       SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) &&
                       SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST) &&
                       SDL_UpdateTexture(texture, nullptr, pixels->pixels, pixels->pitch);
    SDL_DestroySurface(pixels);
    if (!ready && texture != nullptr) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

// Copies the line's texture to its place, under the clip the glyphs would
// have had: at a scale above 1 that is the clip rounded out to whole
// scaled pixels.
bool copyLine(SDL_Renderer* renderer, SDL_Texture* texture, const LinePlace& place, float scale,
              const SDL_Rect* clip)
{
    const bool clipChanged = scale != 1 && clip != nullptr;
    if (clipChanged) {
        const SDL_Rect scaled = scaledClip(*clip, scale);
        const int s = static_cast<int>(scale);
        const SDL_Rect rounded{scaled.x * s, scaled.y * s, scaled.w * s, scaled.h * s};
        SDL_SetRenderClipRect(renderer, &rounded);
    }
    const float c = place.canvasScale;
    const SDL_FRect dest{static_cast<float>(place.x) / c, static_cast<float>(place.y) / c,
                         static_cast<float>(place.width) / c, static_cast<float>(place.height) / c};
    const bool drawn = SDL_RenderTexture(renderer, texture, nullptr, &dest);
    if (clipChanged) {
        SDL_SetRenderClipRect(renderer, clip);
    }
    return drawn;
}

// Whether the copy at `place` lands on exactly its pixels (the canvas
// scale divides them evenly, or the division rounds back).
bool copyLandsExactly(const LinePlace& place)
{
    const float c = place.canvasScale;
    const auto lands = [c](int pixels) {
        return static_cast<int>((static_cast<float>(pixels) / c) * c) == pixels;
    };
    return lands(place.x) && lands(place.y) && lands(place.width) && lands(place.height);
}

void noteKey(std::string& key, const LinePlace& place, SDL_Color colour, const std::string& text)
{
    key.clear();
    key.push_back(static_cast<char>(place.factor));
    key.push_back(static_cast<char>(colour.r));
    key.push_back(static_cast<char>(colour.g));
    key.push_back(static_cast<char>(colour.b));
    key.append(text);
}

} // namespace

bool drawTextLine(SDL_Renderer* renderer, float x, float y, std::string_view view, float scale,
                  SDL_Color colour, const SDL_Rect* clip)
{
    const std::string text(view);
    LinePlace place;
    TextLines* lines = isSoftwareRenderer(renderer) ? textLinesOf(renderer, true) : nullptr;
    if (lines == nullptr || text.empty() ||
        !placeLine(renderer, x, y, scale, glyphCount(text), place) || !copyLandsExactly(place)) {
        return drawGlyphByGlyph(renderer, x, y, text, scale, colour, clip);
    }
    noteKey(lines->key, place, colour, text);
    auto found = lines->lines.find(lines->key);
    if (found == lines->lines.end()) {
        // Drawn once: remembered, not kept.
        if (lines->lines.size() >= kMostSeenOnce) {
            std::erase_if(lines->lines,
                          [](const auto& entry) { return entry.second.texture == nullptr; });
        }
        lines->lines.emplace(lines->key, KeptLine{nullptr, 0, ++lines->uses});
        return drawGlyphByGlyph(renderer, x, y, text, scale, colour, clip);
    }
    KeptLine& line = found->second;
    line.lastUse = ++lines->uses;
    if (line.texture == nullptr) {
        const size_t bytes = static_cast<size_t>(place.width) * place.height * 4;
        if (bytes > kTextLinesBudget) {
            return drawGlyphByGlyph(renderer, x, y, text, scale, colour, clip);
        }
        makeRoom(*lines, bytes);
        line.texture = makeLineTexture(renderer, text, place, colour);
        if (line.texture == nullptr) {
            return drawGlyphByGlyph(renderer, x, y, text, scale, colour, clip);
        }
        line.bytes = bytes;
        lines->bytes += bytes;
        lines->textures += 1;
    }
    return copyLine(renderer, line.texture, place, scale, clip);
}

size_t textLineBytes(SDL_Renderer* renderer)
{
    const TextLines* lines = textLinesOf(renderer, false);
    return lines != nullptr ? lines->bytes : 0;
}

size_t textLineCount(SDL_Renderer* renderer)
{
    const TextLines* lines = textLinesOf(renderer, false);
    return lines != nullptr ? lines->textures : 0;
}

void forgetTextLines(SDL_Renderer* renderer)
{
    TextLines* lines = textLinesOf(renderer, false);
    if (lines == nullptr) {
        return;
    }
    for (auto& [key, line] : lines->lines) {
        dropLine(*lines, line);
    }
    lines->lines.clear();
}
