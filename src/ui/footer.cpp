// The bottom of the screen: the progress panel while a build or an install
// runs, and the footer bar with the description lines and the input hint.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/launcher.h"
#include "core/navigation.h"
#include "core/text_cells.h"
#include "core/util.h"
#include "ui/draw_list.h"
#include "ui/footer.h"
#include "ui/hints.h"
#include "ui/layout.h"
#include "ui/messages.h"
#include "ui/paint.h"
#include "ui/text_fit.h"

namespace {

constexpr SDL_FRect kFooterHairline{kFooterBar.x, kFooterBar.y, kFooterBar.w, 1};
constexpr float kProgressTextX = kProgressPanel.x + 8;
constexpr float kHintRight = kListRight;
constexpr float kHintTop = kFooterBar.y + 15;
constexpr float kDescriptionX = kListLeft;
// Description lines are this far apart, centred on the hint's line: one
// at y 377, two at 371 and 383, three at 365, 377 and 389, all inside the
// 38-pixel bar.
constexpr float kDescriptionPitch = 12;
// The description keeps this far from the hint (or the Log button).
constexpr float kDescriptionGap = 14;
// The narrowest the description gets, whatever stands right of it.
constexpr float kDescriptionMinWidth = 80;
// The Log button: as high as Cancel, its label's width plus a margin of 4
// on each side, and this far left of what it stands beside.
constexpr float kLogButtonGap = 6;
constexpr float kLogButtonPad = 4;

// Paints the Log button ending at `right` with its top at `top`, and
// stores it as the hit area.
void paintLogButton(Launcher& launcher, float right, float top)
{
    SDL_Renderer* r = launcher.renderer;
    const std::string label = logButtonLabel(launcher);
    const float w = textWidth(label) + 2 * kLogButtonPad;
    const SDL_FRect b{right - w, top, w, kCancelButton.h};
    launcher.hits.logRect = b;
    fillRect(r, b, kTextBright, launcher.hoverLog ? 40 : 18);
    outlineRect(r, b, kTextBright, launcher.hoverLog ? 90 : 48);
    drawText(r, b.x + kLogButtonPad, b.y + 4, label, kTextBright, 1);
}

// The progress text in `cells`: whole when it fits; else the sentence
// whole with its news fitted into the cells the rest leaves (a name in it
// shortened in its middle, a long line cut in its middle), so the task,
// its time and the start of the news always show.
std::string progressShown(const Message& progress, size_t cells, int32_t language)
{
    const std::string line = wordMessage(progress, language);
    if (textCells(line) <= cells) {
        return line;
    }
    const MessageArg* news = messageArg(progress, "line");
    if (news == nullptr) {
        return fitLine(line, cells);
    }
    // The sentence with no news says how many cells the news may take,
    // wherever a language places it.
    Message fitted = progress;
    for (MessageArg& arg : fitted.args) {
        if (arg.key == "line") {
            arg = textArg("line", {});
        }
    }
    const size_t restCells = textCells(wordMessage(fitted, language));
    if (restCells + kNameGap.size() >= cells) {
        return fitLine(line, cells);
    }
    const std::string newsShown = fitLine(wordArg(*news, language), cells - restCells);
    for (MessageArg& arg : fitted.args) {
        if (arg.key == "line") {
            arg = textArg("line", newsShown);
        }
    }
    return wordMessage(fitted, language);
}

// The line of the task the panel shows.
const Message& panelProgress(const Launcher& launcher)
{
    return launcher.build.process != nullptr ? launcher.build.progressLine
                                             : launcher.update.progressLine;
}

void paintProgressPanel(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    const SDL_FRect p = kProgressPanel;
    fillRect(r, p, kAccent, 30);
    outlineRect(r, p, kAccent, 90);
    float textEnd = p.x + p.w - 8;
    // Only a build can be cancelled; an install has to run to its end.
    if (launcher.build.process != nullptr) {
        const SDL_FRect c = kCancelButton;
        launcher.hits.cancelRect = c;
        fillRect(r, c, launcher.hoverCancel ? kDangerLight : kDanger, 255);
        drawText(r, c.x + 4, c.y + 4, shownText(launcher, "progress", "Cancel"), kTextBright, 1);
        paintLogButton(launcher, c.x - kLogButtonGap, c.y);
        textEnd = launcher.hits.logRect.x - 6;
    }
    size_t cells =
        textEnd > kProgressTextX ? static_cast<size_t>((textEnd - kProgressTextX) / 8) : 0;
    // The warning keeps its place at the end; the progress text gives way.
    const std::string warning =
        launcher.build.process != nullptr && launcher.build.diskAlmostFull
            ? wordMessage({MessageId::diskAlmostFull, {}}, drawnLanguage(launcher))
            : std::string();
    if (!warning.empty()) {
        const size_t warningCells = textCells(warning);
        cells = cells > warningCells + 1 ? cells - warningCells - 1 : 0;
    }
    const Message& progress = panelProgress(launcher);
    const std::string text =
        isEmpty(progress) ? wordMessage({MessageId::progressWorking, {}}, drawnLanguage(launcher))
                          : progressShown(progress, cells, drawnLanguage(launcher));
    drawText(r, kProgressTextX, p.y + 7, text, kAccent, 1);
    if (!warning.empty()) {
        drawText(r, textEnd - textWidth(warning), p.y + 7, warning, kDangerLight, 1);
    }
}

} // namespace

std::string logButtonLabel(const Launcher& launcher)
{
    const std::string key = controlName(NavAction::showLog, hintDevice(launcher));
    return fillPlaceholders(shownText(launcher, "Log ({key})"), {{"key", key}});
}

namespace {

// A build failure in the footer offers the log beside it (unless the
// screen shown is the log already).
bool offersLog(const Launcher& launcher, const FooterWords& words)
{
    return !words.logShown && launcher.build.process == nullptr &&
           saysBuildFailed(launcher.statusMessage);
}

// Where the description goes: the lines it may take, where they end, and
// whether they stand centred on the hint's line or above a hint on a line
// of its own.
struct DescriptionPlace {
    float end;    // the hint's left edge, or the Log button's
    size_t lines; // at most this many
    bool aboveHint;
};

void paintDescription(const Launcher& launcher, const FooterWords& words,
                      const DescriptionPlace& place)
{
    const std::vector<std::string> lines =
        fitSentence(words.description, descriptionWidth(place.end), place.lines);
    const Rgb colour = words.isStatus ? kAccent : kTextNormal;
    float y = place.aboveHint
                  ? kHintTop - kDescriptionPitch
                  : kHintTop - kDescriptionPitch / 2 * static_cast<float>(lines.size() - 1);
    for (const std::string& line : lines) {
        drawText(launcher.renderer, kDescriptionX, y, line, colour, 1);
        y += kDescriptionPitch;
    }
}

// What the Log button takes left of the hint, its gap included.
float logButtonRoom(const Launcher& launcher)
{
    return textWidth(logButtonLabel(launcher)) + 2 * kLogButtonPad + kLogButtonGap + 8;
}

// Whether `description` reads whole, nothing cut, in `lines` of `width`.
bool readsWhole(std::string_view description, float width, size_t lines = kFooterLines)
{
    const WrappedText wrapped = breakLines(description, width, lines);
    return !wrapped.leftOver && !wrapped.cutInWord;
}

// Whether `description` reads in lines of `width` with at most its names
// shortened: nothing but a name cut.
bool readsWithNamesShortened(std::string_view description, float width)
{
    const std::vector<std::string> lines = fitSentence(description, width);
    return lines.empty() || !lines.back().ends_with(kNameGap) || description.ends_with(kNameGap);
}

// The hint in two lines, split between its parts where the longer line is
// shortest; one line when it has a single part.
std::pair<std::string, std::string> hintInTwo(const std::string& hint)
{
    constexpr std::string_view kPartGap = " - ";
    std::pair<std::string, std::string> best{hint, {}};
    float bestWidth = textWidth(hint);
    for (size_t at = hint.find(kPartGap); at != std::string::npos;
         at = hint.find(kPartGap, at + 1)) {
        std::string first = hint.substr(0, at);
        std::string second = hint.substr(at + kPartGap.size());
        const float widest = std::max(textWidth(first), textWidth(second));
        if (widest < bestWidth) {
            bestWidth = widest;
            best = {std::move(first), std::move(second)};
        }
    }
    return best;
}

// The lines a description has above a hint on a line of its own: the
// whole width of the bar.
constexpr size_t kLinesAboveHint = kFooterLines - 1;
constexpr float kHintOwnLineTop = kHintTop + kDescriptionPitch;
constexpr float kWholeWidthEnd = kHintRight; // as far from the edge as from a hint

// Paints the hint at the bar's right end and says where the description
// goes. The hint stands on one line, centred in the bar, with the
// description beside it; where the description (in another language, a
// longer one) would not read whole there, the hint stands on two lines,
// about half as wide; where that is still too narrow and no Log button
// stands beside it, the hint takes the bar's last line and the
// description the two lines above it, across the whole width.
DescriptionPlace paintHint(SDL_Renderer* r, const FooterWords& words, float logRoom)
{
    const std::string& hint = words.hint;
    const float oneLineX = kHintRight - textWidth(hint);
    const DescriptionPlace beside{oneLineX - logRoom, kFooterLines, false};
    if (readsWhole(words.description, descriptionWidth(beside.end))) {
        drawText(r, oneLineX, kHintTop, hint, kTextMuted, 1);
        return beside;
    }
    const auto [first, second] = hintInTwo(hint);
    const float twoLinesX = kHintRight - std::max(textWidth(first), textWidth(second));
    const float besideTwo = twoLinesX - logRoom;
    const bool wholeBesideTwo =
        !second.empty() && readsWhole(words.description, descriptionWidth(besideTwo));
    const bool wholeAbove =
        logRoom == 0 &&
        readsWhole(words.description, descriptionWidth(kWholeWidthEnd), kLinesAboveHint);
    if (!wholeBesideTwo && wholeAbove) {
        drawText(r, oneLineX, kHintOwnLineTop, hint, kTextMuted, 1);
        return {kWholeWidthEnd, kLinesAboveHint, true};
    }
    // Only where the room makes the description readable (its names at
    // most shortened): a text longer than anything planned is cut beside
    // the hint as it always stands.
    if (!wholeBesideTwo &&
        (second.empty() ||
         !readsWithNamesShortened(words.description, descriptionWidth(besideTwo)))) {
        drawText(r, oneLineX, kHintTop, hint, kTextMuted, 1);
        return beside;
    }
    const float firstX = kHintRight - textWidth(first);
    const float secondX = kHintRight - textWidth(second);
    drawText(r, firstX, kHintTop - kDescriptionPitch / 2, first, kTextMuted, 1);
    drawText(r, secondX, kHintTop + kDescriptionPitch / 2, second, kTextMuted, 1);
    return {std::min(firstX, secondX) - logRoom, kFooterLines, false};
}

} // namespace

float descriptionWidth(float descriptionEnd)
{
    return std::max(kDescriptionMinWidth, descriptionEnd - kDescriptionX - kDescriptionGap);
}

void drawFooter(Launcher& launcher, const FooterWords& words)
{
    if (taskPanelShown(launcher)) {
        paintProgressPanel(launcher);
    }
    SDL_Renderer* r = launcher.renderer;
    beginStill();
    fillRect(r, kFooterBar, kBarFill, 244);
    fillRect(r, kFooterHairline, kTextBright, 22);
    endStill();
    const float logRoom = offersLog(launcher, words) ? logButtonRoom(launcher) : 0;
    DescriptionPlace place = paintHint(r, words, logRoom);
    if (offersLog(launcher, words)) {
        paintLogButton(launcher, place.end + logRoom - kLogButtonGap - 8, kHintTop - 4);
        place.end = launcher.hits.logRect.x;
    }
    paintDescription(launcher, words, place);
}
