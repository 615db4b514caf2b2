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

// The lines of one renderer, keyed by pixel factor, colour, glyph shifts
// and text.
struct TextLines {
    std::unordered_map<std::string, KeptLine> lines;
    size_t bytes = 0;
    size_t textures = 0;
    size_t made = 0; // textures made in all
    uint64_t uses = 0;
    // The first use of the frame being painted: its lines are not dropped
    // to make room for others during it.
    uint64_t frameStart = 0;
    // Room could not be made during this frame: the rest of its new lines
    // are drawn glyph by glyph without looking again.
    bool frameFull = false;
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

// The state SDL_RenderDebugText draws `scale` times its size under: the
// render scale, and the clip in the scaled units. SDL applies the render
// scale to the clip rectangle too, so a clip set in canvas pixels would
// move and shrink under scaled text; it is expressed in the scaled units
// for the duration of the call.
void enterTextScale(SDL_Renderer* renderer, float scale, const SDL_Rect* clip)
{
    SDL_SetRenderScale(renderer, scale, scale);
    if (scale != 1 && clip != nullptr) {
        const SDL_Rect scaled = scaledClip(*clip, scale);
        SDL_SetRenderClipRect(renderer, &scaled);
    }
}

void leaveTextScale(SDL_Renderer* renderer, float scale, const SDL_Rect* clip)
{
    SDL_SetRenderScale(renderer, 1, 1);
    if (scale != 1 && clip != nullptr) {
        SDL_SetRenderClipRect(renderer, clip);
    }
}

bool drawGlyphByGlyph(SDL_Renderer* renderer, float x, float y, const std::string& text,
                      float scale, SDL_Color colour, const SDL_Rect* clip)
{
    enterTextScale(renderer, scale, clip);
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
    const bool drawn = SDL_RenderDebugText(renderer, x / scale, y / scale, text.c_str());
    leaveTextScale(renderer, scale, clip);
    return drawn;
}

// A line as SDL_RenderDebugText draws it: its glyphs' corner in font
// units (the text's position over its scale), and how many target pixels
// a pixel of the font covers.
struct LinePlace {
    float x = 0, y = 0;
    int glyphs = 0;
    int factor = 0;
    int width = 0, height = 0; // in target pixels
    // Where a glyph's corner truncates a pixel away from 8 factor pixels
    // past the one before, the shift of each glyph (-1, 0 or 1 as a
    // byte); empty when none does.
    std::string shifts;
    float copyWidth = 0; // the texture's width in font units
};

// The target's pixels per canvas pixel, as SDL works out its logical
// scale; 0 when they differ across and down.
float canvasScaleOf(SDL_Renderer* renderer)
{
    int w = 0;
    int h = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    if (!SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode)) {
        return 0;
    }
    if (mode == SDL_LOGICAL_PRESENTATION_DISABLED) {
        return 1;
    }
    SDL_FRect shown{};
    if (w <= 0 || h <= 0 || !SDL_GetRenderLogicalPresentationRect(renderer, &shown)) {
        return 0;
    }
    const float across = shown.w / static_cast<float>(w);
    const float down = shown.h / static_cast<float>(h);
    return across == down ? across : 0;
}

// A position in font units that SDL, times `factor` and truncated, puts
// at target pixel `pixel` (the nearest float below may fall short).
bool fontPositionOf(int pixel, int factor, float& position)
{
    const float k = static_cast<float>(factor);
    float p = static_cast<float>(pixel) / k;
    for (int tries = 0; tries < 4 && static_cast<int>(p * k) != pixel; ++tries) {
        p = std::nextafter(p, static_cast<int>(p * k) < pixel ? 1e9f : -1e9f);
    }
    position = p;
    return static_cast<int>(p * k) == pixel;
}

// The place of a line of `glyphs` glyphs, or false where one copy of a
// texture cannot land every glyph where SDL_RenderDebugText puts it: a
// font pixel that is not a whole number of target pixels.
bool placeLine(SDL_Renderer* renderer, float x, float y, float scale, int glyphs, LinePlace& place)
{
    const float pixelScale = scale * canvasScaleOf(renderer);
    if (pixelScale < 1 || pixelScale != std::floor(pixelScale)) {
        return false;
    }
    place.factor = static_cast<int>(pixelScale);
    place.x = x / scale;
    place.y = y / scale;
    place.glyphs = glyphs;
    place.height = 8 * place.factor;
    place.shifts.clear();
    // Glyph i at x / scale + 8 i, added up as SDL does, times the scale
    // and truncated: at a position between font pixels a glyph can land a
    // pixel off the others.
    const int step = 8 * place.factor;
    const int first = static_cast<int>(place.x * pixelScale);
    float glyphX = place.x;
    int last = 0;
    for (int i = 0; i < glyphs; ++i) {
        const int shift = static_cast<int>(glyphX * pixelScale) - first - step * i;
        if (shift < -1 || shift > 1) {
            return false;
        }
        if (shift != 0 && place.shifts.empty()) {
            place.shifts.assign(static_cast<size_t>(i), '\0');
        }
        if (!place.shifts.empty()) {
            place.shifts.push_back(static_cast<char>(shift));
        }
        last = step * i + shift;
        glyphX += 8;
    }
    place.width = glyphs > 0 ? last + step : 0;
    return place.width <= kWidestLinePixels &&
           fontPositionOf(place.width, place.factor, place.copyWidth);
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

// Makes room for `bytes` more by dropping the textures used longest ago,
// none the frame being painted drew; false where that is not enough.
bool makeRoom(TextLines& lines, size_t bytes)
{
    while (lines.bytes + bytes > kTextLinesBudget) {
        KeptLine* oldest = nullptr;
        for (auto& [key, line] : lines.lines) {
            if (line.texture != nullptr && line.lastUse < lines.frameStart &&
                (oldest == nullptr || line.lastUse < oldest->lastUse)) {
                oldest = &line;
            }
        }
        if (oldest == nullptr) {
            return false;
        }
        dropLine(lines, *oldest);
    }
    return true;
}

// The line's glyphs at their places in its texture: in one call where
// they are evenly spaced, else each at its own pixel.
bool drawGlyphsAtPlace(SDL_Renderer* renderer, const std::string& text, const LinePlace& place)
{
    if (place.shifts.empty()) {
        return SDL_RenderDebugText(renderer, 0, 0, text.c_str());
    }
    const char* at = text.c_str();
    for (int i = 0; i < place.glyphs; ++i) {
        char glyph[5] = {};
        const Uint32 cp = SDL_StepUTF8(&at, nullptr);
        SDL_UCS4ToUTF8(cp, glyph);
        const int pixel = 8 * place.factor * i + static_cast<signed char>(place.shifts[i]);
        float x = 0;
        if (!fontPositionOf(pixel, place.factor, x) ||
            !SDL_RenderDebugText(renderer, x, 0, glyph)) {
            return false;
        }
    }
    return true;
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
                           drawGlyphsAtPlace(renderer, text, place);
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

// Copies the line's texture over its glyphs' place, under the same
// render scale and clip as they would have been drawn with.
bool copyLine(SDL_Renderer* renderer, SDL_Texture* texture, const LinePlace& place, float scale,
              const SDL_Rect* clip)
{
    enterTextScale(renderer, scale, clip);
    const SDL_FRect dest{place.x, place.y, place.copyWidth, 8.0f};
    const bool drawn = SDL_RenderTexture(renderer, texture, nullptr, &dest);
    leaveTextScale(renderer, scale, clip);
    return drawn;
}

void noteKey(std::string& key, const LinePlace& place, SDL_Color colour, const std::string& text)
{
    key.clear();
    key.push_back(static_cast<char>(place.factor));
    key.push_back(static_cast<char>(colour.r));
    key.push_back(static_cast<char>(colour.g));
    key.push_back(static_cast<char>(colour.b));
    key.push_back(static_cast<char>(place.shifts.size() & 0xFF));
    key.push_back(static_cast<char>(place.shifts.size() >> 8));
    key.append(place.shifts);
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
        !placeLine(renderer, x, y, scale, glyphCount(text), place)) {
        return drawGlyphByGlyph(renderer, x, y, text, scale, colour, clip);
    }
    noteKey(lines->key, place, colour, text);
    auto found = lines->lines.find(lines->key);
    if (found == lines->lines.end()) {
        // Drawn once: remembered, not kept.
        if (lines->lines.size() - lines->textures >= kMostSeenOnce) {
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
        if (lines->frameFull || !makeRoom(*lines, bytes)) {
            lines->frameFull = true;
            return drawGlyphByGlyph(renderer, x, y, text, scale, colour, clip);
        }
        line.texture = makeLineTexture(renderer, text, place, colour);
        if (line.texture == nullptr) {
            return drawGlyphByGlyph(renderer, x, y, text, scale, colour, clip);
        }
        line.bytes = bytes;
        lines->bytes += bytes;
        lines->textures += 1;
        lines->made += 1;
    }
    return copyLine(renderer, line.texture, place, scale, clip);
}

void startTextLineFrame(SDL_Renderer* renderer)
{
    if (TextLines* lines = textLinesOf(renderer, false)) {
        lines->frameStart = lines->uses + 1;
        lines->frameFull = false;
    }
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

size_t textLinesMade(SDL_Renderer* renderer)
{
    const TextLines* lines = textLinesOf(renderer, false);
    return lines != nullptr ? lines->made : 0;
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
