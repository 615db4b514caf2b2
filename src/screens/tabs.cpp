// The content area right of the sidebar: the Game tab's banner or the
// heading of the other tabs, then the scrolling row list and its bar. Hit
// areas for the reset button, rows and controls are written as they paint.
#include "screens/tabs.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/launcher.h"
#include "core/text_cells.h"
#include "core/util.h"
#include "settings/catalogue.h"
#include "tasks/build.h"
#include "tasks/disc_check_job.h"
#include "tasks/disc_texts.h"
#include "tasks/update.h"
#include "ui/draw_list.h"
#include "ui/footer.h"
#include "ui/hints.h"
#include "ui/layout.h"
#include "ui/list_paint.h"
#include "ui/messages.h"
#include "ui/paint.h"
#include "ui/text_fit.h"

namespace {

constexpr SDL_FRect kHeadingHairline{kListLeft, kHeadingHairlineY, kListRight - kListLeft, 1};
constexpr float kButtonGap = 6;
// The banner's text: headline and disc sentence start at this x.
constexpr float kBannerTextX = 166;
// The banner's line under the headline, in cells: up to 14 pixels inside
// its right edge.
constexpr size_t kBannerLineCells = 55;
constexpr float kBannerLineY = 150; // a single line
// The disc sentence takes up to two lines: the first just below the
// headline (which ends at y 144), the second ending 3 pixels above the
// banner's edge.
constexpr size_t kBannerLines = 2;
constexpr float kBannerTwoLinesY = 147;
constexpr float kBannerLinePitch = 10;
// Row labels and group headings sit just inside the list's left edge.
constexpr float kRowLabelX = kListLeft + 8;
constexpr float kHeadingX = kListLeft + 2;

// The row list of the selected tab as laid out for this frame.
struct ListLayout {
    ListLines lines;
    float right; // where the rows end
};

ListLayout layoutList(const Launcher& launcher)
{
    // Leave room for the scroll bar only when there is something to scroll.
    return {tabListLines(launcher), listRight(launcher.list)};
}

// --- Game tab banner ---------------------------------------------------

void paintBannerShade(SDL_Renderer* r)
{
    for (float y = kBanner.y; y < kBanner.y + kBanner.h; y += 2) {
        const float t = (y - kBanner.y) / kBanner.h;
        const float a = t < 0.5f ? 120 * t + 24 : 310 * (t - 0.5f) + 84;
        fillRect(r, {kBanner.x, y, kBanner.w, 2}, kBannerShade, static_cast<Uint8>(a));
    }
}

// Lettering with a dark shadow one font pixel to the right and down.
void drawLettering(SDL_Renderer* r, float x, float y, std::string_view text, float scale)
{
    drawText(r, x + scale, y + scale, text, kTextDark, scale);
    drawText(r, x, y, text, kTitleText, scale);
}

std::string settingsSummary(const Launcher& launcher)
{
    std::string summary;
    for (const int32_t row : {resolution, displayMode, aspectRatio, audioOutput}) {
        if (!summary.empty()) {
            summary += " - ";
        }
        summary += shownChoiceText(launcher, row, launcher.choices[row]);
    }
    return summary;
}

// The disc sentence under the headline: one line at kBannerLineY, or two
// that fit between the headline and the banner's lower edge.
void paintBannerDiscLines(SDL_Renderer* r, const std::string& sentence)
{
    const std::vector<std::string> lines =
        fitSentence(sentence, kBannerLineCells * 8.0f, kBannerLines);
    float y = lines.size() == 1 ? kBannerLineY : kBannerTwoLinesY;
    for (const std::string& line : lines) {
        drawText(r, kBannerTextX, y, line, kTextNormal, 1);
        y += kBannerLinePitch;
    }
}

// The banner's picture, shade, lettering and frame are the same in every
// frame (part of the backdrop); the two lines of state are painted over.
void paintBanner(const Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    const SDL_Rect clip{static_cast<int>(kBanner.x), static_cast<int>(kBanner.y),
                        static_cast<int>(kBanner.w), static_cast<int>(kBanner.h)};
    beginStill();
    clipTo(r, &clip);
    if (launcher.background != nullptr) {
        float tw = 0, th = 0;
        SDL_GetTextureSize(launcher.background, &tw, &th);
        const SDL_FRect crop{0.25f * tw, 0.05f * th, 0.75f * tw, 0.52f * th};
        drawTexture(r, launcher.background, &crop, &kBanner);
    }
    paintBannerShade(r);
    drawLettering(r, 422, 52, "VALDREMOSCRIX", 1.5f);
    drawLettering(r, 586, 44, "2", 3);
    drawLettering(r, 514, 72, "ZENTHORA", 1.5f);
    clipTo(r, nullptr);
    // The frame lies on the banner's edge, where the lines below never reach.
    outlineRect(r, kBanner, kTextBright, 34);
    endStill();
    clipTo(r, &clip);
    drawText(r, kBannerTextX, 132,
             shownText(launcher, !launcher.gameBuilt      ? "Build Required"
                                 : reopenNeeded(launcher) ? "Reopen Required"
                                                          : "Ready to Fight"),
             kTextBright, 1.5f);
    if (launcher.gameBuilt) {
        drawText(r, kBannerTextX, kBannerLineY, settingsSummary(launcher), kTextNormal, 1);
    } else {
        paintBannerDiscLines(r, discStatusText(launcher));
    }
    clipTo(r, nullptr);
}

// --- Heading of tabs 1 to 4 ----------------------------------------------

// Cells of a description line across the whole content width, for a tab
// without a Reset Defaults button.
constexpr size_t kHeadingCells = static_cast<size_t>((kListRight - kListLeft) / 8);

bool resetConfirming(const Launcher& launcher)
{
    return launcher.resetConfirm.tab == launcher.tab &&
           confirmationArmed(launcher.resetConfirm, ticksNow());
}

void paintResetButton(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    const bool confirming = resetConfirming(launcher);
    const std::string_view label =
        shownText(launcher, confirming ? "Confirm Reset?" : "Reset Defaults");
    const SDL_FRect button = headingButtonRect(label);
    launcher.hits.resetRect = button;
    if (!confirming) {
        paintHeadingButton(r, button, label, launcher.hoverReset);
        return;
    }
    fillRect(r, button, kAccent, 56);
    outlineRect(r, button, kAccent, 220);
    drawText(r, button.x + 8, button.y + 6, label, kAccent, 1);
}

// Cells of the description beside the Reset Defaults button: up to a gap
// before the wider of its two labels, so the lines neither run under the
// button nor move when it asks to confirm.
size_t headingCellsBesideReset(const Launcher& launcher)
{
    const float left = std::min(headingButtonRect(shownText(launcher, "Reset Defaults")).x,
                                headingButtonRect(shownText(launcher, "Confirm Reset?")).x);
    const float room = left - kHeadingButtonGap - kListLeft;
    return room > 0 ? static_cast<size_t>(room / 8) : 0;
}

void paintTabHeading(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    const TabDef& def = kTabDefs[launcher.tab];
    drawText(r, kListLeft, kHeadingTitleY, shownText(launcher, def.label), kTextBright,
             kHeadingTitleScale);
    const std::string description = launcher.tab == kUpdatesTab
                                        ? updateStatusText(launcher)
                                        : std::string(shownText(launcher, def.description));
    const size_t cells = def.hasReset ? headingCellsBesideReset(launcher) : kHeadingCells;
    const std::vector<std::string> lines = fitSentence(description, cells * 8.0f, 2);
    float y = lines.size() == 1 ? kHeadingDescriptionY : kHeadingTwoLinesY;
    for (const std::string& line : lines) {
        drawText(r, kListLeft, y, line, kTextMuted, 1);
        y += kHeadingLinePitch;
    }
    if (def.hasReset) {
        paintResetButton(launcher);
    }
    fillRect(r, kHeadingHairline, kTextBright, 22);
}

// --- Rows ------------------------------------------------------------------

std::string_view actionLabel(const Launcher& launcher, int32_t row)
{
    switch (row) {
    case releaseCheck:
        return launcher.update.process != nullptr       ? "Working"
               : !launcher.update.latestVersion.empty() ? "Install"
                                                        : "Check";
    case discImage:
        return "Choose ISO";
    case buildGame:
        // While a press has been refused for too little free space, the
        // button asks for the second press that builds anyway, as the
        // footer's sentence does.
        return launcher.build.process != nullptr                      ? "Cancel"
               : confirmationArmed(launcher.buildConfirm, ticksNow()) ? "Build Anyway?"
               : launcher.gameBuilt                                   ? "Rebuild"
                                                                      : "Build";
    default:
        return "Launch";
    }
}

std::string actionStatus(const Launcher& launcher, int32_t row)
{
    switch (row) {
    case discImage:
        return launcher.isoPath.empty() ? std::string(shownText(launcher, "No ISO selected"))
                                        : fileNameOf(launcher.isoPath);
    case buildGame:
        return std::string(
            shownText(launcher, launcher.gameBuilt ? "Built and ready" : "Not built yet"));
    case releaseCheck:
        if (!launcher.update.latestVersion.empty()) {
            return fillPlaceholders(shownText(launcher, "v{version} available"),
                                    {{"version", launcher.update.latestVersion}});
        }
        return std::string(
            shownText(launcher, launcher.hasVersionFile ? "Up to date" : "Source checkout"));
    default:
        return {};
    }
}

// Everything a row's control needs to place itself.
struct RowBox {
    int32_t pos;
    int32_t row;
    float y;
    bool focused;
};

void paintActionRow(Launcher& launcher, const ListLayout& list, const RowBox& box)
{
    SDL_Renderer* r = launcher.renderer;
    const std::string_view label = shownText(launcher, actionLabel(launcher, box.row));
    const float bw = std::max(72.0f, textWidth(label) + 16);
    const SDL_FRect a{list.right - bw - kButtonGap, box.y + (list.lines.rowHeight - 18) / 2, bw,
                      18};
    launcher.hits.chipRects[box.pos] = {a};
    const bool hover = box.pos == launcher.list.hover;
    if (box.row == buildGame && launcher.build.process != nullptr) {
        fillRect(r, a, hover ? kDangerLight : kDanger, 255);
        outlineRect(r, a, kDanger, 255);
    } else if (hover) {
        fillRect(r, a, kAccent, 44);
        outlineRect(r, a, kAccent, 160);
    } else {
        fillRect(r, a, kTextBright, box.focused ? 28 : 16);
        outlineRect(r, a, kTextBright, 38);
    }
    // Start Game's button reads as unavailable while a start would be refused.
    const bool unavailable = box.row == startGame && startRefusal(launcher) != StartRefusal::none;
    drawText(r, a.x + (bw - textWidth(label)) / 2, a.y + 5, label,
             unavailable ? kTextMuted : kTextBright, 1);

    const std::string status = actionStatus(launcher, box.row);
    if (status.empty()) {
        return;
    }
    // The status sits between the label column and a gap before the button.
    const float room = a.x - kStatusGap - (kListLeft + kLabelColumn);
    const size_t cells = room > 0 ? static_cast<size_t>(room / 8) : 0;
    // The disc's name keeps its start and its extension when it is long.
    const std::string shown = shortenName(status, cells);
    drawText(r, a.x - textWidth(shown) - kStatusGap, box.y + (list.lines.rowHeight - 8) / 2, shown,
             kTextMuted, 1);
}

void paintSwitchRow(Launcher& launcher, const ListLayout& list, const RowBox& box)
{
    SDL_Renderer* r = launcher.renderer;
    const bool on = launcher.choices[box.row] != 0;
    const SDL_FRect s{list.right - 38, box.y + (list.lines.rowHeight - 14) / 2, 32, 14};
    launcher.hits.chipRects[box.pos] = {s};
    const std::string_view value = shownText(launcher, on ? "On" : "Off");
    drawText(r, s.x - textWidth(value) - 8, box.y + (list.lines.rowHeight - 8) / 2, value,
             on ? kAccent : kTextMuted, 1);
    if (on) {
        fillRect(r, s, kAccent, 255);
        outlineRect(r, s, kAccent, 255);
        fillRect(r, {s.x + 20, s.y + 2, 10, 10}, kTextDark, 255);
    } else {
        fillRect(r, s, kTextBright, 22);
        outlineRect(r, s, kTextBright, 50);
        fillRect(r, {s.x + 2, s.y + 2, 10, 10}, kTextBright, 255);
    }
}

float chipWidth(const Launcher& launcher, int32_t row, int32_t choice)
{
    return std::max(34.0f, textWidth(shownChoiceText(launcher, row, choice)) + 10);
}

float chipsWidth(const Launcher& launcher, int32_t row)
{
    float total = 0;
    for (int32_t i = 0; i < choiceCount(row); ++i) {
        total += chipWidth(launcher, row, i);
    }
    return total;
}

// A row whose chips would reach its label shows one choice between two
// arrows instead (the Language row always, a long translation may too).
constexpr float kArrowWidth = 18;

float cyclerWidth(const Launcher& launcher, int32_t row)
{
    float widest = 0;
    for (int32_t i = 0; i < choiceCount(row); ++i) {
        widest = std::max(widest, textWidth(shownChoiceText(launcher, row, i)));
    }
    return widest + 10 + 2 * kArrowWidth;
}

bool drawnAsCycler(const Launcher& launcher, int32_t row)
{
    const float labelEnd =
        kRowLabelX + textWidth(shownText(launcher, kSettingDefs[row].label)) + kStatusGap;
    return listRight(launcher.list) - kButtonGap - chipsWidth(launcher, row) < labelEnd;
}

void paintChip(Launcher& launcher, const RowBox& box, const SDL_FRect& chip, int32_t i)
{
    SDL_Renderer* r = launcher.renderer;
    const bool current = i == launcher.choices[box.row];
    const bool hover = box.pos == launcher.list.hover && i == launcher.hoverChip;
    const SDL_FRect inner{chip.x + 1, chip.y + 1, chip.w - 2, 16};
    Rgb label = kTextNormal;
    if (hover) {
        fillRect(r, inner, current ? kAccentLight : kTextBright, current ? 255 : 26);
        label = current ? kTextDark : kTextBright;
    } else if (current) {
        fillRect(r, inner, box.focused ? kAccentLight : kAccent, 255);
        label = kTextDark;
    }
    const std::string text = shownChoiceText(launcher, box.row, i);
    drawText(r, chip.x + (chip.w - textWidth(text)) / 2, chip.y + 5, text, label, 1);
}

// The choice between a left and a right arrow; the arrows are the row's two
// hit areas (chipRects), stepping back and forth.
void paintCyclerRow(Launcher& launcher, const ListLayout& list, const RowBox& box)
{
    SDL_Renderer* r = launcher.renderer;
    const float w = cyclerWidth(launcher, box.row);
    const SDL_FRect strip{list.right - w - kButtonGap, box.y + (list.lines.rowHeight - 18) / 2, w,
                          18};
    const SDL_FRect left{strip.x, strip.y, kArrowWidth, 18};
    const SDL_FRect right{strip.x + w - kArrowWidth, strip.y, kArrowWidth, 18};
    launcher.hits.chipRects[box.pos] = {left, right};
    fillRect(r, strip, kTextBright, 12);
    const SDL_FRect value{left.x + kArrowWidth, strip.y + 1, w - 2 * kArrowWidth, 16};
    fillRect(r, value, box.focused ? kAccentLight : kAccent, 255);
    const bool hovered = box.pos == launcher.list.hover;
    const SDL_FRect arrows[] = {left, right};
    const char* marks[] = {"<", ">"};
    for (int32_t i = 0; i < 2; ++i) {
        const bool lit = hovered && launcher.hoverChip == i;
        if (lit) {
            fillRect(r, {arrows[i].x + 1, arrows[i].y + 1, arrows[i].w - 2, 16}, kTextBright, 26);
        }
        drawText(r, arrows[i].x + 5, arrows[i].y + 5, marks[i], lit ? kTextBright : kTextNormal, 1);
    }
    const std::string text = shownChoiceText(launcher, box.row, launcher.choices[box.row]);
    drawText(r, value.x + (value.w - textWidth(text)) / 2, strip.y + 5, text, kTextDark, 1);
    outlineRect(r, strip, kTextBright, 28);
}

void paintChoiceRow(Launcher& launcher, const ListLayout& list, const RowBox& box)
{
    if (drawnAsCycler(launcher, box.row)) {
        paintCyclerRow(launcher, list, box);
        return;
    }
    SDL_Renderer* r = launcher.renderer;
    const int32_t n = choiceCount(box.row);
    const float total = chipsWidth(launcher, box.row);
    const SDL_FRect strip{list.right - total - kButtonGap, box.y + (list.lines.rowHeight - 18) / 2,
                          total, 18};
    fillRect(r, strip, kTextBright, 12);
    std::vector<SDL_FRect>& chips = launcher.hits.chipRects[box.pos];
    float x = strip.x;
    for (int32_t i = 0; i < n; ++i) {
        const SDL_FRect chip{x, strip.y, chipWidth(launcher, box.row, i), 18};
        chips.push_back(chip);
        paintChip(launcher, box, chip, i);
        x += chip.w;
    }
    outlineRect(r, strip, kTextBright, 28);
}

void paintGroupHeading(const Launcher& launcher, const ListLayout& list, std::string_view heading,
                       float y)
{
    // The heading takes the group space above the group's first row.
    const float h = y - kGroupSpace;
    if (y < list.lines.top || h > list.lines.bottom) {
        return;
    }
    SDL_Renderer* r = launcher.renderer;
    drawText(r, kHeadingX, h + 4, heading, kTextMuted, 1);
    // The heading's rule starts one character width after its text.
    const float x = kHeadingX + textWidth(heading) + 8;
    fillRect(r, {x, h + 8, std::max(0.0f, list.right - x), 1}, kTextBright, 20);
}

// What a row shows on its box: the label, then its chips, switch or button.
void paintSettingRow(Launcher& launcher, const ListLayout& list, const RowBox& box)
{
    const SettingDef& def = kSettingDefs[box.row];
    drawText(launcher.renderer, kRowLabelX, box.y + (list.lines.rowHeight - 8) / 2,
             shownText(launcher, def.label), box.focused ? kTextBright : kTextNormal, 1);
    if (isActionRow(box.row)) {
        paintActionRow(launcher, list, box);
    } else if (def.isSwitch) {
        paintSwitchRow(launcher, list, box);
    } else {
        paintChoiceRow(launcher, list, box);
    }
}

void paintGroupHeadings(const Launcher& launcher, const ListLayout& list)
{
    for (int32_t k = 0; k < list.lines.count; ++k) {
        if (const char* heading = kSettingDefs[tabRowAt(launcher.tab, k)].group) {
            const float y = list.lines.top + list.lines.tops[k] - launcher.list.scroll;
            paintGroupHeading(launcher, list, shownText(launcher, heading), y);
        }
    }
}

void paintSettingRows(Launcher& launcher, const ListLayout& list)
{
    launcher.hits.chipRects.assign(static_cast<size_t>(list.lines.count), {});
    paintList(
        launcher.renderer, launcher.list, list.lines,
        [&](const ListLine& line) {
            const int32_t row = tabRowAt(launcher.tab, line.index);
            paintSettingRow(launcher, list, {line.index, row, line.box.y, line.focused});
        },
        [&] { paintGroupHeadings(launcher, list); });
}

} // namespace

void drawContent(Launcher& launcher)
{
    if (launcher.tab == kGameTab) {
        paintBanner(launcher);
    } else {
        paintTabHeading(launcher);
    }
    // Scroll and maxScroll must be current before the list is laid out.
    ensureRowVisible(launcher);
    paintSettingRows(launcher, layoutList(launcher));
}

namespace {

// The narrowest footer the disc sentence is read in: beside the tabs'
// longest hint in `language`, whichever device's it is.
float narrowestTabsFooterWidth(int32_t language)
{
    static const std::array<float, kLanguageCount> widths = [] {
        std::array<float, kLanguageCount> each{};
        for (int32_t l = 0; l < kLanguageCount; ++l) {
            float widest = 0;
            for (const NavDevice device :
                 {NavDevice::keyboard, NavDevice::pad, NavDevice::playStationPad}) {
                widest = std::max(widest, textWidth(tabsHint(device, l)));
            }
            each[l] = descriptionWidth(kListRight - widest);
        }
        return each;
    }();
    return widths[knownLanguage(language)];
}

bool showsWhole(const std::string& sentence, int32_t language)
{
    const auto cut = [&sentence](const std::vector<std::string>& lines) {
        return !lines.empty() && lines.back().ends_with(kNameGap) && !sentence.ends_with(kNameGap);
    };
    return !cut(fitSentence(sentence, narrowestTabsFooterWidth(language))) &&
           !cut(fitSentence(sentence, kBannerLineCells * 8.0f, kBannerLines));
}

} // namespace

namespace {

// The disc sentence's forms, longest first, for each of what is chosen:
// nothing, a file not read yet, a file whose image is known. Each says the
// build state (not built, built) in full, in fewer words, or not at all.
struct DiscSentenceForms {
    MessageId notBuilt[2];
    MessageId built[2];
    MessageId bare;
};
constexpr DiscSentenceForms kDiscSentences[] = {
    {{MessageId::discNoneNotBuilt, MessageId::discNoneNotBuiltShort},
     {MessageId::discNoneBuilt, MessageId::discNoneBuiltShort},
     MessageId::discNoneBare},
    {{MessageId::discNamedNotBuilt, MessageId::discNamedNotBuiltShort},
     {MessageId::discNamedBuilt, MessageId::discNamedBuiltShort},
     MessageId::discNamedBare},
    {{MessageId::discKnownNotBuilt, MessageId::discKnownNotBuiltShort},
     {MessageId::discKnownBuilt, MessageId::discKnownBuiltShort},
     MessageId::discKnownBare},
};

// While the disc check has something to say of the chosen image, it is
// the disc sentence.
std::optional<Message> discCheckSentenceOf(const Launcher& launcher)
{
    const DiscCheckRun* run = launcher.discCheck.get();
    if (run == nullptr || run->path != launcher.isoPath || !launcher.isoIdentity) {
        return std::nullopt;
    }
    const std::string name = fileNameOf(launcher.isoPath);
    const std::string what = discIdentityPhrase(*launcher.isoIdentity, launcher.expectedTitleId,
                                                drawnLanguage(launcher));
    std::vector<Message> forms = discCheckSentences(*run, name, what);
    if (forms.empty()) {
        return std::nullopt;
    }
    // The whole answer where it fits; what the image is, the names or the
    // footer's hint can leave room only for fewer words.
    for (Message& form : forms) {
        if (showsWhole(wordMessage(form, drawnLanguage(launcher)), drawnLanguage(launcher))) {
            return std::move(form);
        }
    }
    return std::move(forms.back());
}

} // namespace

Message discStatusMessage(const Launcher& launcher)
{
    if (std::optional<Message> checked = discCheckSentenceOf(launcher)) {
        return *checked;
    }
    std::vector<MessageArg> args;
    size_t chosen = 0;
    if (!launcher.isoPath.empty()) {
        // The disc's file name is shortened in its middle when long, so the
        // sentence around it still fits the footer.
        args.push_back(nameArg("name", fileNameOf(launcher.isoPath)));
        chosen = 1;
        // What the image is, once it has been read.
        if (launcher.isoIdentity) {
            args.push_back(
                textArg("what", discIdentityPhrase(*launcher.isoIdentity, launcher.expectedTitleId,
                                                   drawnLanguage(launcher))));
            chosen = 2;
        }
    }
    // The whole sentence where it fits; what the image is can make it too
    // long, and then the build state is said in fewer words, or left to
    // the Build Game row, which says it too.
    const DiscSentenceForms& forms = kDiscSentences[chosen];
    const MessageId(&stated)[2] = launcher.gameBuilt ? forms.built : forms.notBuilt;
    for (const MessageId id : stated) {
        Message sentence{id, args};
        if (showsWhole(wordMessage(sentence, drawnLanguage(launcher)), drawnLanguage(launcher))) {
            return sentence;
        }
    }
    return {forms.bare, std::move(args)};
}

std::string discStatusText(const Launcher& launcher)
{
    return wordMessage(discStatusMessage(launcher), drawnLanguage(launcher));
}

Message updateStatusMessage(const Launcher& launcher)
{
    if (!launcher.hasVersionFile) {
        return {MessageId::sourceCheckout, {}};
    }
    if (!isEmpty(launcher.update.updateMessage)) {
        return launcher.update.updateMessage;
    }
    if (!launcher.update.latestVersion.empty()) {
        return versionAvailableMessage(launcher.update.latestVersion);
    }
    return {MessageId::updateIdle, {}};
}

std::string updateStatusText(const Launcher& launcher)
{
    return wordMessage(updateStatusMessage(launcher), drawnLanguage(launcher));
}

void changeTab(Launcher& launcher, int32_t step)
{
    launcher.tab = wrapIndex(launcher.tab + step, kTabCount);
    showFromTop(launcher.list, 0);
    launcher.hoverChip = -1;
    disarm(launcher.resetConfirm);
}

namespace {

// From the tab list into the rows, on the first one.
void enterRows(Launcher& launcher)
{
    launcher.contentFocus = true;
    launcher.list.focus = 0;
    ensureRowVisible(launcher);
}

} // namespace

void navigate(Launcher& launcher, int32_t dx, int32_t dy)
{
    if (!launcher.contentFocus) {
        if (dy != 0) {
            changeTab(launcher, dy);
        } else if (dx > 0) {
            enterRows(launcher);
        }
        return;
    }
    const int32_t catalogueRow = tabRowAt(launcher.tab, launcher.list.focus);
    if (dx != 0) {
        if (catalogueRow >= 0 && isActionRow(catalogueRow)) {
            if (dx < 0) {
                launcher.contentFocus = false;
            }
        } else if (catalogueRow >= 0) {
            stepChoice(launcher, catalogueRow, dx);
        }
        return;
    }
    if (dy != 0) {
        stepFocus(launcher.list, tabRowCount(launcher.tab), dy);
        ensureRowVisible(launcher);
    }
}

Message confirmResetMessage(const char* tabLabel)
{
    return {MessageId::confirmReset, {labelArg("tab", tabLabel)}};
}

Message defaultsRestoredMessage(const char* tabLabel)
{
    return {MessageId::defaultsRestored, {labelArg("tab", tabLabel)}};
}

void pressResetDefaults(Launcher& launcher)
{
    const int32_t t = launcher.tab;
    if (t < 0 || t >= kTabCount || !kTabDefs[t].hasReset) {
        return;
    }
    const uint64_t now = ticksNow();
    const TabDef& def = kTabDefs[t];
    const ConfirmPress press = launcher.resetConfirm.tab == t
                                   ? pressOn(launcher.resetConfirm, ConfirmKind::resetDefaults, now)
                                   : ConfirmPress::arms;
    if (press == ConfirmPress::tooSoon) {
        launcher.statusMessage = launcher.resetConfirm.said; // still asks, as before the press
        return;
    }
    if (press == ConfirmPress::confirms) {
        for (int32_t r : def.rows) {
            if (!isActionRow(r)) {
                launcher.choices[r] = launcher.defaultChoices[r];
                launcher.resetRows[r] = true;
            }
        }
        disarm(launcher.resetConfirm);
        launcher.statusMessage = defaultsRestoredMessage(def.label);
        return;
    }
    launcher.resetConfirm =
        armConfirmation(ConfirmKind::resetDefaults, now, confirmResetMessage(def.label), t);
    launcher.statusMessage = launcher.resetConfirm.said;
}

namespace {

// Enter on the tab list enters the rows; on a row, the row's action (the
// app's) or its next choice.
ScreenAnswer activateSelection(Launcher& launcher)
{
    if (!launcher.contentFocus) {
        enterRows(launcher);
        return {};
    }
    const int32_t r = tabRowAt(launcher.tab, launcher.list.focus);
    return r < 0 ? ScreenAnswer{} : activateRowAnswer(r);
}

// What the tab screen does for each navigation action.
ScreenAnswer answerNavAction(Launcher& launcher, NavAction action)
{
    switch (action) {
    case NavAction::up:
        navigate(launcher, 0, -1);
        break;
    case NavAction::down:
        navigate(launcher, 0, 1);
        break;
    case NavAction::left:
        navigate(launcher, -1, 0);
        break;
    case NavAction::right:
        navigate(launcher, 1, 0);
        break;
    case NavAction::previous:
        changeTab(launcher, -1);
        break;
    case NavAction::next:
        changeTab(launcher, 1);
        break;
    case NavAction::activate:
        return activateSelection(launcher);
    case NavAction::back:
        // Leave the rows, or ask to exit.
        if (!launcher.contentFocus) {
            return askToExit();
        }
        launcher.contentFocus = false;
        break;
    case NavAction::leave:
        launcher.contentFocus = false;
        break;
    case NavAction::scrollUp:
    case NavAction::scrollDown:
        if (canScroll(launcher)) {
            scrollBy(launcher.list, action == NavAction::scrollUp ? -kWheelStep : kWheelStep);
        }
        break;
    case NavAction::play: // the frame's, on every screen
    case NavAction::fullscreen:
    case NavAction::showLog:
    case NavAction::first: // the log viewer's own actions
    case NavAction::last:
    case NavAction::copy:
    case NavAction::none:
        break;
    }
    return {};
}

// A click on the row at `pos`, which has taken the focus.
ScreenAnswer clickRow(Launcher& launcher, int32_t pos, float x, float y)
{
    launcher.contentFocus = true;
    const int32_t r = tabRowAt(launcher.tab, pos);
    if (r < 0) {
        return {};
    }
    if (isActionRow(r)) {
        return activateRowAnswer(r);
    }
    const auto& chipRects = launcher.hits.chipRects;
    const bool hasChips = static_cast<size_t>(pos) < chipRects.size() && !chipRects[pos].empty();
    if (!kSettingDefs[r].isSwitch && hasChips && drawnAsCycler(launcher, r)) {
        // The left arrow steps back; the right one and the value forward.
        const auto& arrows = chipRects[pos];
        stepChoice(launcher, r, firstHit(arrows.data(), arrows.size(), x, y) == 0 ? -1 : 1);
        return {};
    }
    if (!kSettingDefs[r].isSwitch && hasChips) {
        const auto& chips = chipRects[pos];
        const int32_t chip = firstHit(chips.data(), chips.size(), x, y);
        if (chip >= 0 && chip < choiceCount(r)) {
            launcher.choices[r] = chip;
            return {};
        }
    }
    stepChoice(launcher, r, 1);
    return {};
}

ScreenAnswer clickTabs(Launcher& launcher, float x, float y)
{
    if (pointInRect(x, y, launcher.hits.resetRect)) {
        pressResetDefaults(launcher);
        return {};
    }
    if (const int32_t pos = clickList(launcher.list, tabListLines(launcher), x, y); pos >= 0) {
        return clickRow(launcher, pos, x, y);
    }
    return passOn();
}

// The row under the pointer takes the focus, and its chip the hover.
void hoverTabs(Launcher& launcher, float x, float y)
{
    launcher.hoverChip = -1;
    ListView& list = launcher.list;
    hoverList(list, tabListLines(launcher), x, y);
    const auto& chipRects = launcher.hits.chipRects;
    if (list.hover >= 0 && static_cast<size_t>(list.hover) < chipRects.size()) {
        const auto& chips = chipRects[list.hover];
        launcher.hoverChip = firstHit(chips.data(), chips.size(), x, y);
    }
    launcher.hoverReset = pointInRect(x, y, launcher.hits.resetRect);
    if (list.hover >= 0) {
        launcher.contentFocus = true;
        list.focus = list.hover;
    }
}

void clearTabsHover(Launcher& launcher)
{
    clearListHover(launcher.list);
    launcher.hoverChip = -1;
    launcher.hoverReset = false;
}

bool tabsHovered(const Launcher& launcher)
{
    return launcher.list.hover >= 0 || launcher.hoverReset;
}

bool tabsShown(const Launcher&)
{
    return true;
}

// The row the footer talks about: the one under the mouse, else the
// selected one.
int32_t pointedRow(const Launcher& launcher)
{
    const int32_t n = tabRowCount(launcher.tab);
    const int32_t hover = launcher.list.hover;
    return hover >= 0 && hover < n ? hover : launcher.list.focus;
}

std::string rowDescription(const Launcher& launcher, int32_t row)
{
    if (row == discImage) {
        return discStatusText(launcher);
    }
    if (row == releaseCheck) {
        return updateStatusText(launcher);
    }
    return std::string(shownText(launcher, kSettingDefs[row].description));
}

// What the footer says of the pointed row, else of the tab.
std::string tabsDescription(const Launcher& launcher)
{
    const int32_t d = pointedRow(launcher);
    if (launcher.contentFocus && d >= 0 && d < tabRowCount(launcher.tab)) {
        return rowDescription(launcher, tabRowAt(launcher.tab, d));
    }
    if (launcher.tab == kUpdatesTab) {
        return updateStatusText(launcher);
    }
    return std::string(shownText(launcher, kTabDefs[launcher.tab].description));
}

} // namespace

const Screen kTabsScreen = {
    .name = "settings tabs",
    .shown = tabsShown,
    .close = nullptr,
    .answer = answerNavAction,
    .click = clickTabs,
    .hover = hoverTabs,
    .clearHover = clearTabsHover,
    .hovered = tabsHovered,
    .paint = drawContent,
    .hint = hintText,
    .description = tabsDescription,
    .showsBuildLog = false,
};
