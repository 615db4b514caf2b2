// The frame around the screens: the surfaces, the header and the sidebar.
// The content area is the top screen's (screens/), the footer ui/footer.cpp.
#include "ui/draw.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/launcher.h"
#include "core/navigation.h"
#include "settings/catalogue.h"
#include "ui/draw_list.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/text_fit.h"

namespace {

constexpr SDL_FRect kContentPanel{136, 26, 504, 374};
constexpr SDL_FRect kSidebar{0, 26, 136, 374};
constexpr SDL_FRect kSidebarHairline{136, 26, 1, 374};
constexpr SDL_FRect kHeaderBar{0, 0, 640, 26};
constexpr SDL_FRect kHeaderHairline{0, 26, 640, 1};
constexpr SDL_FRect kStatusDot{216, 10, 6, 6};
constexpr SDL_FRect kSidebarSeparator{10, 324, 116, 1};
constexpr SDL_FRect kPrimaryButton{8, 332, 120, 30};
constexpr SDL_FRect kDiscordButton{8, 368, 120, 22};

SDL_FRect tabRect(int32_t i)
{
    return {8, 38.0f + 30.0f * static_cast<float>(i), 120, 26};
}

// The surfaces never change while the window keeps its size: they are the
// backdrop, painted once into its texture.
void paintSurfaces(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    beginStill();
    clearCanvas(r, kWindowClear);
    if (launcher.background != nullptr) {
        drawTexture(r, launcher.background, nullptr, nullptr);
    }
    fillRect(r, kContentPanel, kContentPanelFill, 228);
    fillRect(r, kSidebar, kSidebarFill, 248);
    fillRect(r, kSidebarHairline, kTextBright, 22);
    fillRect(r, kHeaderBar, kBarFill, 250);
    fillRect(r, kHeaderHairline, kTextBright, 22);
    endStill();
}

// A sidebar button's label: on one line at `x` (or centred when `x` is
// negative) where it fits inside the button, else on two lines, centred,
// so a longer translation still reads whole.
void drawButtonLabel(SDL_Renderer* r, const SDL_FRect& button, float x, float y,
                     std::string_view text, Rgb colour)
{
    constexpr float kPadding = 6;
    const float room = button.w - 2 * kPadding;
    if (textWidth(text) <= (x < 0 ? room : button.x + button.w - kPadding - x)) {
        drawText(r, x < 0 ? button.x + (button.w - textWidth(text)) / 2 : x, y, text, colour, 1);
        return;
    }
    const std::vector<std::string> lines = fitSentence(text, room, 2);
    float lineY = button.y + (button.h - 8 * static_cast<float>(lines.size()) -
                              2 * static_cast<float>(lines.size() - 1)) /
                                 2;
    for (const std::string& line : lines) {
        drawText(r, button.x + (button.w - textWidth(line)) / 2, lineY, line, colour, 1);
        lineY += 10;
    }
}

void paintHeader(const Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    drawText(r, 12, 9, "VALDREMOSCRIX 2 ZENTHORA", kTextNormal, 1);
    // A pending update outranks the built state: it is what needs doing.
    // After an install the built game is the old release's, and only a
    // new start of the launcher rebuilds it.
    const bool update = !launcher.update.latestVersion.empty();
    const bool reopen = reopenNeeded(launcher);
    const bool ready = launcher.gameBuilt && !update && !reopen;
    fillRect(r, kStatusDot, ready ? kReady : kAccent, 255);
    const char* status = update               ? "Update available"
                         : reopen             ? "Reopen needed"
                         : launcher.gameBuilt ? "Ready to play"
                                              : "Not built yet";
    drawText(r, 226, 9, shownText(launcher, status), kTextMuted, 1);
}

void paintTab(Launcher& launcher, int32_t i)
{
    SDL_Renderer* r = launcher.renderer;
    const SDL_FRect t = tabRect(i);
    launcher.hits.tabRects[i] = t;
    Rgb label = kTextNormal;
    if (i == launcher.tab) {
        fillRect(r, t, kAccent, launcher.contentFocus ? 30 : 58);
        outlineRect(r, t, kAccent, launcher.contentFocus ? 90 : 230);
        label = kTextBright;
    } else if (i == launcher.hoverTab) {
        fillRect(r, t, kTextBright, 16);
        label = kTextBright;
    }
    drawText(r, t.x + 10, t.y + 9, shownText(launcher, kTabDefs[i].label), label, 1);
    const bool updateMark = i == kUpdatesTab && !launcher.update.latestVersion.empty();
    if (i == launcher.tab || updateMark) {
        fillRect(r, {t.x + t.w - 12, t.y + t.h / 2 - 2, 4, 4}, kAccent, 255);
    }
}

bool primaryActive(const Launcher& launcher)
{
    if (launcher.build.process != nullptr) {
        return false;
    }
    // A built game is as available as its start (an install or a settings
    // file that cannot be saved refuse it); building from a chosen disc
    // stays open during an install.
    return launcher.gameBuilt
               ? !launcher.update.installing && startRefusal(launcher) == StartRefusal::none
               : !launcher.isoPath.empty();
}

} // namespace

std::string primaryButtonLabel(const Launcher& launcher)
{
    if (launcher.build.process != nullptr) {
        return std::string(shownText(launcher, "Working..."));
    }
    if (launcher.gameBuilt) {
        return launcher.usingGamepad
                   ? std::string(shownText(launcher, "PLAY"))
                   : fillPlaceholders(shownText(launcher, "PLAY ({key})"), {{"key", kPlayKeyName}});
    }
    return std::string(shownText(launcher, launcher.isoPath.empty() ? "Choose ISO" : "Build Game"));
}

namespace {

void paintPrimaryButton(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    const SDL_FRect p = kPrimaryButton;
    launcher.hits.primaryRect = p;
    Rgb label = kTextBright;
    if (primaryActive(launcher)) {
        fillRect(r, p, launcher.hoverPrimary ? kAccentLight : kAccent, 255);
        label = kTextDark;
    } else {
        fillRect(r, p, kTextBright, launcher.hoverPrimary ? 28 : 16);
        outlineRect(r, p, kTextBright, 42);
    }
    drawButtonLabel(r, p, -1, p.y + 11, primaryButtonLabel(launcher), label);
}

void paintDiscordButton(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    const SDL_FRect d = kDiscordButton;
    launcher.hits.discordRect = d;
    if (launcher.hoverDiscord) {
        fillRect(r, d, kInvite, 52);
    }
    drawButtonLabel(r, d, d.x + 10, d.y + 7, shownText(launcher, "Join Discord"),
                    launcher.hoverDiscord ? kTextBright : kTextMuted);
}

void paintSidebar(Launcher& launcher)
{
    for (int32_t i = 0; i < kTabCount; ++i) {
        paintTab(launcher, i);
    }
    fillRect(launcher.renderer, kSidebarSeparator, kTextBright, 20);
    paintPrimaryButton(launcher);
    paintDiscordButton(launcher);
}

} // namespace

void paintFrameAround(Launcher& launcher)
{
    paintSurfaces(launcher);
    paintHeader(launcher);
    paintSidebar(launcher);
}
