// The disc picker, painted in place of the tab content: a heading with the
// Close button, a strip of places, and the list of disc images and folders
// in the launcher's row style. The header, the sidebar and the footer are
// painted as on every other screen.
#include "screens/picker.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/launcher.h"
#include "core/text_cells.h"
#include "core/util.h"
#include "screens/disc_tags.h"
#include "tasks/disc_identity.h"
#include "tasks/disc_search.h"
#include "tasks/disc_texts.h"
#include "ui/footer.h"
#include "ui/hints.h"
#include "ui/layout.h"
#include "ui/list_paint.h"
#include "ui/messages.h"
#include "ui/paint.h"
#include "ui/text_fit.h"

namespace {

// Layout of the picker (canvas pixels), on the row list's edges.
constexpr float kLeft = kListLeft;   // heading, strip and rows
constexpr float kRight = kListRight; // the places' strip ends here
// "Choose Disc 2", scale 2, where every heading stands
constexpr float kTitleY = kHeadingTitleY;
constexpr float kSubtitleY = 54; // what the page shows
constexpr size_t kSubtitleCells = static_cast<size_t>((kListRight - kListLeft) / 8); // a line
constexpr SDL_FRect kHairline{kListLeft, kHeadingHairlineY, kListRight - kListLeft, 1};
constexpr float kPlaceTop = 74;                   // top of the strip of places
constexpr float kPlaceHeight = 18;                // height of a place, as a choice chip
constexpr float kPlacePadding = 16;               // a place is its label's width plus this
constexpr float kPlaceGap = 4;                    // space between two places
constexpr float kListTop = 98;                    // top of the first row
constexpr float kRowPitch = kRowHeight + kRowGap; // from one row's top to the next
constexpr float kTextX = 160;                     // names start here
constexpr float kColumnGap = 8;                   // between a found image's name, tag and folder
// The tag column of found images ("Disc 2", "not Xbox", "Disc 2 verified")
// ends a gap before the folder column and is as wide as the widest tag of
// the list in the drawn language, at least kTagMinCells; the names take
// what is left of the line (28 cells beside the narrowest column).
constexpr size_t kTagMinCells = 8;
constexpr float kFolderX = 464;     // folder column of found images
constexpr size_t kFolderCells = 11; // up to the size column
constexpr float kSideTextGap = 8;   // size text ends this far from the edge

constexpr const char* kTitle = "Choose Disc 2";
constexpr const char* kCloseLabel = "Close";
constexpr const char* kFoundLabel = "Found";

const DiscEntry* pointedEntry(const Launcher& launcher)
{
    const DiscPicker& p = launcher.picker;
    const std::vector<DiscEntry>& rows = pickerRows(p);
    const int32_t hover = p.list.hover;
    const int32_t i =
        hover >= 0 && hover < static_cast<int32_t>(rows.size()) ? hover : p.list.focus;
    return i >= 0 && i < static_cast<int32_t>(rows.size()) ? &rows[i] : nullptr;
}

bool isWayUp(const DiscEntry& entry)
{
    return entry.isFolder && entry.name == "..";
}

// `path` with the home folder written as "~".
std::string homeRelative(const std::string& path)
{
    const char* home = SDL_getenv("HOME");
    const std::string h = home != nullptr ? home : "";
    if (h.size() > 1 && path.compare(0, h.size(), h) == 0 &&
        (path.size() == h.size() || path[h.size()] == '/')) {
        return std::string("~").append(path, h.size());
    }
    return path;
}

// A place's label: the found images' in the drawn language, the others
// their names.
std::string placeLabel(const DiscPicker& p, size_t page, int32_t language)
{
    return page == 0 ? std::string(translate(language, kFoundLabel))
                     : displayText(p.places[page - 1].label);
}

float placeWidth(const DiscPicker& p, size_t page, int32_t language)
{
    return textWidth(placeLabel(p, page, language)) + kPlacePadding;
}

// --- Heading -----------------------------------------------------------------

std::string subtitle(const DiscPicker& p, int32_t language)
{
    if (p.page != 0) {
        if (isEmpty(p.listingNote)) {
            return tailFit(displayText(homeRelative(p.folder)), kSubtitleCells);
        }
        const std::vector<std::string> line = fitSentence(
            displayText(wordMessage(p.listingNote, language)), kSubtitleCells * 8.0f, 1);
        return line.empty() ? std::string() : line[0];
    }
    if (!p.foundDone) {
        return wordMessage({MessageId::pickerLooking, {}}, language);
    }
    if (!isEmpty(p.foundNote)) {
        return wordMessage(p.foundNote, language);
    }
    return wordMessage(
        {p.found.empty() ? MessageId::pickerBrowseFurther : MessageId::pickerNewestFirst, {}},
        language);
}

void paintCloseButton(Launcher& launcher)
{
    SDL_FRect& close = launcher.hits.pickerCloseRect;
    const std::string_view label = shownText(launcher, kCloseLabel);
    close = headingButtonRect(label);
    paintHeadingButton(launcher.renderer, close, label, launcher.picker.hoverClose);
}

void paintHeading(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    drawText(r, kLeft, kTitleY, shownText(launcher, kTitle), kTextBright, 2);
    drawText(r, kLeft, kSubtitleY, subtitle(launcher.picker, drawnLanguage(launcher)), kTextMuted,
             1);
    paintCloseButton(launcher);
    fillRect(r, kHairline, kTextBright, 22);
}

// --- Places ------------------------------------------------------------------

// The first place painted: as far left as lets the selected one fit.
size_t firstPlaceShown(const DiscPicker& p, int32_t language)
{
    const size_t selected = static_cast<size_t>(std::max(p.page, 0));
    size_t first = selected;
    float width = placeWidth(p, selected, language);
    while (first > 0 && width + kPlaceGap + placeWidth(p, first - 1, language) <= kRight - kLeft) {
        --first;
        width += kPlaceGap + placeWidth(p, first, language);
    }
    return first;
}

void paintPlace(Launcher& launcher, size_t page, const SDL_FRect& chip)
{
    DiscPicker& p = launcher.picker;
    SDL_Renderer* r = launcher.renderer;
    const bool selected = static_cast<int32_t>(page) == p.page;
    const bool hovered = static_cast<int32_t>(page) == p.hoverPlace;
    Rgb label = kTextNormal;
    if (selected) {
        fillRect(r, chip, hovered ? kAccentLight : kAccent, 255);
        label = kTextDark;
    } else {
        fillRect(r, chip, kTextBright, hovered ? 26 : 12);
        outlineRect(r, chip, kTextBright, 28);
        label = hovered ? kTextBright : kTextNormal;
    }
    // A place that did not answer reads dimmed, whether selected or not.
    if (page > 0 && !p.places[page - 1].answering) {
        label = kTextMuted;
    }
    drawText(r, chip.x + kPlacePadding / 2, chip.y + 5,
             placeLabel(p, page, drawnLanguage(launcher)), label, 1);
}

void paintPlaces(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    const size_t pages = p.places.size() + 1;
    std::vector<SDL_FRect>& placeRects = launcher.hits.placeRects;
    placeRects.assign(pages, SDL_FRect{});
    float x = kLeft;
    const int32_t language = drawnLanguage(launcher);
    for (size_t page = firstPlaceShown(p, language); page < pages; ++page) {
        const float w = placeWidth(p, page, language);
        if (x + w > kRight) {
            break;
        }
        const SDL_FRect chip{x, kPlaceTop, w, kPlaceHeight};
        placeRects[page] = chip;
        paintPlace(launcher, page, chip);
        x += w + kPlaceGap;
    }
}

// --- Rows --------------------------------------------------------------------

std::string sideText(const Launcher& launcher, const DiscEntry& entry)
{
    if (isWayUp(entry)) {
        return std::string(shownText(launcher, "Up one folder"));
    }
    return entry.isFolder ? std::string(shownText(launcher, "Folder"))
                          : wordArg(fileSizeArg("size", entry.size), drawnLanguage(launcher));
}

// A Disc 2 stands out, and a verified one; an image that is likely the
// wrong one warns, as does one the check found damaged or of a release it
// does not know.
Rgb tagColour(const DiscIdentity& identity, KeptCheck kept)
{
    switch (kept) {
    case KeptCheck::verified:
        return kReady;
    case KeptCheck::damaged:
    case KeptCheck::unknownRelease:
        return kDangerLight;
    case KeptCheck::none:
        break;
    }
    switch (discWarning(identity, {})) {
    case DiscWarning::none:
        return identity.kind == DiscKind::xbox && identity.discNumber == 2 ? kReady : kTextMuted;
    default:
        return kDangerLight;
    }
}

// Where the found list's tag column starts in `language`.
float foundTagX(const DiscPicker& p, int32_t language)
{
    const size_t cells = std::max(kTagMinCells, widestDiscTagCells(p.found, language));
    return kFolderX - kColumnGap - static_cast<float>(cells) * 8;
}

void paintDiscLine(Launcher& launcher, const ListLine& line, float tagColumnX)
{
    const DiscPicker& p = launcher.picker;
    SDL_Renderer* r = launcher.renderer;
    const DiscEntry& entry = pickerRows(p)[line.index];
    const float right = line.box.x + line.box.w;
    const float textY = line.box.y + (kRowHeight - 8) / 2;
    const std::string side = sideText(launcher, entry);
    const float sideX = right - kSideTextGap - textWidth(side);
    drawText(r, sideX, textY, side, kTextMuted, 1);
    std::string name = isWayUp(entry) ? ".." : displayText(entry.name);
    if (entry.isFolder && !isWayUp(entry)) {
        name += "/";
    }
    const Rgb nameColour = line.focused ? kTextBright : kTextNormal;
    const int32_t language = drawnLanguage(launcher);
    const std::string tag =
        entry.identity ? discRowTagText(*entry.identity, entry.kept, language) : "";
    if (p.page == 0) {
        const float room = tagColumnX - kColumnGap - kTextX;
        const size_t nameCells = room > 0 ? static_cast<size_t>(room / 8) : 0;
        drawText(r, kTextX, textY, shortenName(name, nameCells), nameColour, 1);
        if (entry.identity) {
            drawText(r, tagColumnX, textY, tag, tagColour(*entry.identity, entry.kept), 1);
        }
        drawText(r, kFolderX, textY, tailFit(displayText(homeRelative(entry.folder)), kFolderCells),
                 kTextMuted, 1);
    } else {
        float tagX = sideX;
        if (entry.identity) {
            tagX = sideX - 2 * kSideTextGap - textWidth(tag);
            drawText(r, tagX, textY, tag, tagColour(*entry.identity, entry.kept), 1);
        }
        const float room = tagX - kSideTextGap - kTextX;
        const size_t cells = room > 0 ? static_cast<size_t>(room / 8) : 0;
        drawText(r, kTextX, textY, shortenName(name, cells), nameColour, 1);
    }
}

// The line under the rows when the page has nothing (else) to show.
std::string emptyText(const DiscPicker& p, int32_t language)
{
    if (p.page == 0) {
        return p.found.empty() && p.foundDone
                   ? wordMessage({MessageId::pickerNoneFound, {}}, language)
                   : "";
    }
    const bool onlyWayUp = p.listing.size() == 1 && isWayUp(p.listing[0]);
    if (!p.listing.empty() && !onlyWayUp) {
        return "";
    }
    return wordMessage(
        {p.listingDone ? MessageId::pickerFolderEmpty : MessageId::pickerReadingFolder, {}},
        language);
}

void paintDiscList(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    const ListLines lines = pickerListLines(launcher);
    scrollIntoView(p.list, lines);
    const float tagColumnX = foundTagX(p, drawnLanguage(launcher));
    paintList(
        launcher.renderer, p.list, lines,
        [&](const ListLine& line) { paintDiscLine(launcher, line, tagColumnX); },
        [&] {
            const std::string empty = emptyText(p, drawnLanguage(launcher));
            if (!empty.empty()) {
                const float y = lines.top + lines.count * kRowPitch - p.list.scroll;
                drawText(launcher.renderer, kTextX, y + (kRowHeight - 8) / 2, empty, kTextMuted, 1);
            }
        });
}

} // namespace

ListLines pickerListLines(const Launcher& launcher)
{
    ListLines lines;
    lines.count = static_cast<int32_t>(pickerRows(launcher.picker).size());
    lines.top = kListTop;
    // The progress panel of a running task keeps its place below the rows.
    lines.bottom = rowAreaFor(launcher).listBottom;
    lines.rowHeight = kRowHeight;
    lines.pitch = kRowPitch;
    lines.contentHeight = lines.count * kRowPitch - kRowGap;
    return lines;
}

void drawPicker(Launcher& launcher)
{
    paintHeading(launcher);
    paintPlaces(launcher);
    paintDiscList(launcher);
}

Message pickerCutNote(const DiscSearchState& state, const WalkLimits& limits)
{
    if (state.notAnswering) {
        return {MessageId::pickerCutSilent, {}};
    }
    if (state.report.full) {
        return {limits.listFolders ? MessageId::pickerCutLines : MessageId::pickerCutImages,
                {countArg("count", limits.maxResults)}};
    }
    return {MessageId::pickerCutFiles, {countArg("count", state.report.entries)}};
}

std::string pickerDescriptionText(const Launcher& launcher)
{
    const DiscPicker& p = launcher.picker;
    // The footer breaks the path after its slashes, and shortens it in
    // its middle only when it does not fit.
    if (const DiscEntry* entry = pointedEntry(launcher)) {
        // The folder's path follows the lead in every language.
        const std::string lead =
            isWayUp(*entry) ? std::string(shownText(launcher, "Up to")) + " " : std::string();
        const float width = descriptionWidth(kListRight - textWidth(pickerHintText(launcher)));
        return fitNameAfter(lead, displayText(homeRelative(entry->path)), width);
    }
    if (!p.dialogError.empty()) {
        return wordMessage(
            {MessageId::pickerDialogFailed, {textArg("reason", displayText(p.dialogError))}},
            drawnLanguage(launcher));
    }
    return wordMessage({MessageId::pickerDiscKinds, {}}, drawnLanguage(launcher));
}

std::string pickerHintText(const Launcher& launcher)
{
    return composeHint({{{NavAction::previous, NavAction::next}, "Place"},
                        {{NavAction::activate, NavAction::none}, "Open"},
                        {{NavAction::back, NavAction::none}, "Back"}},
                       hintDevice(launcher), drawnLanguage(launcher));
}

namespace {

int32_t rowCount(const DiscPicker& p)
{
    return static_cast<int32_t>(pickerRows(p).size());
}

bool hasWayUp(const DiscPicker& p)
{
    return !p.listing.empty() && p.listing[0].isFolder && p.listing[0].name == "..";
}

bool isDisc2(const DiscEntry& entry)
{
    return entry.identity && entry.identity->kind == DiscKind::xbox &&
           entry.identity->discNumber == 2;
}

// Where the focus goes while the player has not moved it: in the found
// images the newest Disc 2, else the newest image; in a folder the newest
// image, else the first folder below the way up.
int32_t restingFocus(const DiscPicker& p)
{
    const std::vector<DiscEntry>& rows = pickerRows(p);
    if (p.page == 0) {
        const auto disc2 = std::find_if(rows.begin(), rows.end(), isDisc2);
        if (disc2 != rows.end()) {
            return static_cast<int32_t>(disc2 - rows.begin());
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].isFolder) {
            return static_cast<int32_t>(i);
        }
    }
    return p.page != 0 && hasWayUp(p) && rows.size() > 1 ? 1 : 0;
}

// After results arrive and the page is sorted again: back on the same line
// when the player has moved, else on the resting place.
void refocus(DiscPicker& p, const std::string& focusedPath)
{
    if (!p.moved) {
        p.list.focus = restingFocus(p);
        return;
    }
    const std::vector<DiscEntry>& rows = pickerRows(p);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].path == focusedPath) {
            p.list.focus = static_cast<int32_t>(i);
            return;
        }
    }
}

// The focused line, nullptr when the page has none.
const DiscEntry* focusedEntry(const DiscPicker& p)
{
    const std::vector<DiscEntry>& rows = pickerRows(p);
    const int32_t focus = p.list.focus;
    return focus >= 0 && focus < static_cast<int32_t>(rows.size()) ? &rows[focus] : nullptr;
}

std::string focusedPath(const DiscPicker& p)
{
    const DiscEntry* entry = focusedEntry(p);
    return entry != nullptr ? entry->path : "";
}

void addFound(DiscPicker& p, std::vector<DiscEntry>& taken)
{
    // Places overlap (Downloads lies in Home): an image is listed once.
    for (DiscEntry& entry : taken) {
        const bool listed = std::any_of(p.found.begin(), p.found.end(),
                                        [&](const DiscEntry& e) { return e.path == entry.path; });
        if (!listed) {
            p.found.push_back(std::move(entry));
        }
    }
}

void takePlaceResults(DiscPicker& p)
{
    if (!p.placeSearch) {
        return;
    }
    std::vector<DiscPlace> arrived;
    p.placesDone = takePlaces(*p.placeSearch, arrived);
    for (DiscPlace& place : arrived) {
        if (place.answering) {
            p.foundSearches.push_back(startDiscSearch({place.path}, kFoundSearchLimits));
        }
        p.places.push_back(std::move(place));
    }
    if (p.placesDone) {
        abandonPlaceSearch(p.placeSearch);
    }
}

void takeFoundResults(DiscPicker& p, uint64_t now)
{
    const std::string keep = focusedPath(p);
    const size_t before = p.found.size();
    bool allEnded = true;
    size_t entries = 0;
    std::optional<DiscSearchState> cut;
    for (std::shared_ptr<DiscSearchRun>& run : p.foundSearches) {
        std::vector<DiscEntry> taken;
        const DiscSearchState state = takeDiscResults(*run, taken, now);
        addFound(p, taken);
        allEnded = allEnded && state.ended;
        entries += state.report.entries;
        if (state.ended && state.report.cut && (!cut || state.notAnswering)) {
            cut = state;
        }
    }
    p.foundDone = p.placesDone && allEnded;
    if (p.foundDone && cut) {
        cut->report.entries = entries;
        p.foundNote = pickerCutNote(*cut, kFoundSearchLimits);
    }
    if (p.foundDone) {
        for (std::shared_ptr<DiscSearchRun>& run : p.foundSearches) {
            abandonDiscSearch(run);
        }
        p.foundSearches.clear();
    }
    if (p.found.size() != before) {
        sortNewestFirst(p.found);
        if (p.page == 0) {
            refocus(p, keep);
        }
    }
}

void takeListingResults(DiscPicker& p, uint64_t now)
{
    if (!p.listingSearch) {
        return;
    }
    const std::string keep = focusedPath(p);
    const size_t before = p.listing.size();
    const DiscSearchState state = takeDiscResults(*p.listingSearch, p.listing, now);
    p.listingDone = state.ended;
    if (state.ended) {
        if (state.report.cut) {
            p.listingNote = state.notAnswering ? Message{MessageId::pickerFolderSilent, {}}
                                               : pickerCutNote(state, kFolderListingLimits);
        }
        abandonDiscSearch(p.listingSearch);
    }
    if (p.listing.size() != before) {
        sortListing(p.listing, hasWayUp(p) ? 1 : 0);
        if (p.page != 0) {
            refocus(p, keep);
        }
    }
}

// Gives the rows the tags known for them, and what the check kept once
// that arrives after the tag; true when any row got its tag.
bool fillTags(std::vector<DiscEntry>& rows, const DiscTags& tags)
{
    bool filled = false;
    for (DiscEntry& entry : rows) {
        if (entry.isFolder) {
            continue;
        }
        const DiscTag* tag = discTagOf(tags, entry);
        if (tag == nullptr) {
            continue;
        }
        if (!entry.identity) {
            entry.identity = tag->identity;
            filled = true;
        }
        if (tag->kept != KeptCheck::none) {
            entry.kept = tag->kept; // arrives after the tag, or with the check's answer
        }
    }
    return filled;
}

// Rows that arrived are read for their tags; tags that arrived are shown,
// and may move a resting focus to a Disc 2.
void takeTags(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    askDiscTags(launcher.discTags, p.found, launcher.gameRoot);
    askDiscTags(launcher.discTags, p.listing, launcher.gameRoot);
    takeDiscTags(launcher.discTags);
    const bool found = fillTags(p.found, launcher.discTags);
    const bool listed = fillTags(p.listing, launcher.discTags);
    if ((p.page == 0 ? found : listed) && !p.moved) {
        p.list.focus = restingFocus(p);
    }
}

void takeSearchResults(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    const uint64_t now = SDL_GetTicks();
    takePlaceResults(p);
    takeFoundResults(p, now);
    takeListingResults(p, now);
    takeTags(launcher);
}

// A page shown afresh: from its top, focused on `focus`, as the player
// has not moved yet.
void showPageFromTop(DiscPicker& p, int32_t focus)
{
    showFromTop(p.list, focus);
    p.moved = false;
}

void openFolder(DiscPicker& p, const std::string& folder)
{
    abandonDiscSearch(p.listingSearch);
    p.listingNote = {};
    p.folder = folder;
    p.listing.clear();
    if (folder != "/") {
        DiscEntry up;
        up.path = parentFolder(folder);
        up.name = "..";
        up.folder = folder;
        up.isFolder = true;
        p.listing.push_back(up);
    }
    p.listingDone = false;
    showPageFromTop(p, 0);
    p.listingSearch = startDiscSearch({folder}, kFolderListingLimits);
}

void showPage(DiscPicker& p, int32_t page)
{
    p.page = wrapIndex(page, static_cast<int32_t>(p.places.size()) + 1);
    if (p.page == 0) {
        abandonDiscSearch(p.listingSearch);
        p.listing.clear();
        p.listingNote = {};
        showPageFromTop(p, restingFocus(p));
    } else if (!p.places[p.page - 1].answering) {
        // Not listed: the listing would only wait on it as well.
        abandonDiscSearch(p.listingSearch);
        p.folder = p.places[p.page - 1].path;
        p.listing.clear();
        p.listingDone = true;
        p.listingNote = {MessageId::pickerPlaceSilent,
                         {textArg("place", p.places[p.page - 1].label)}};
        showPageFromTop(p, 0);
    } else {
        openFolder(p, p.places[p.page - 1].path);
    }
}

void moveFocus(DiscPicker& p, int32_t step)
{
    const int32_t n = rowCount(p);
    if (n == 0) {
        return;
    }
    stepFocus(p.list, n, step);
    p.moved = true;
}

// The folder the browsing started from, or the top of the file system: where
// going back closes the picker instead of going up.
bool atTop(const DiscPicker& p)
{
    return p.page == 0 || p.folder == "/" || p.folder == p.places[p.page - 1].path;
}

void goUp(DiscPicker& p)
{
    if (p.page != 0 && p.folder != "/") {
        openFolder(p, parentFolder(p.folder));
    }
}

// Escape, Backspace, B: up a folder; at the top, close.
ScreenAnswer goBack(Launcher& launcher)
{
    if (atTop(launcher.picker)) {
        closeDiscPicker(launcher);
        return {};
    }
    goUp(launcher.picker);
    return {};
}

// Enter, Space, A and clicks: open a folder, or hand an image over exactly
// as a dialog choice or a drop would be; an image taken closes the picker.
ScreenAnswer chooseFocused(Launcher& launcher)
{
    const DiscEntry* focused = focusedEntry(launcher.picker);
    if (focused == nullptr) {
        return {};
    }
    const DiscEntry entry = *focused; // opening a folder replaces the rows
    if (entry.isFolder) {
        openFolder(launcher.picker, entry.path);
        return {};
    }
    return {ScreenAsk::chooseDisc, -1, entry.path};
}

ScreenAnswer openFocusedFolder(Launcher& launcher)
{
    const DiscEntry* focused = focusedEntry(launcher.picker);
    if (focused != nullptr && focused->isFolder) {
        return chooseFocused(launcher);
    }
    return {};
}

// --- Navigation ----------------------------------------------------------------

// What the picker does for each navigation action.
ScreenAnswer answerNavAction(Launcher& launcher, NavAction action)
{
    DiscPicker& p = launcher.picker;
    switch (action) {
    case NavAction::up:
    case NavAction::scrollUp:
        moveFocus(p, -1);
        return {};
    case NavAction::down:
    case NavAction::scrollDown:
        moveFocus(p, 1);
        return {};
    case NavAction::left:
        goUp(p); // never closing
        return {};
    case NavAction::right:
        return openFocusedFolder(launcher);
    case NavAction::previous:
        showPage(p, p.page - 1);
        return {};
    case NavAction::next:
        showPage(p, p.page + 1);
        return {};
    case NavAction::activate:
        return chooseFocused(launcher);
    case NavAction::back:
    case NavAction::leave:
        return goBack(launcher);
    case NavAction::play: // the frame's, on every screen
    case NavAction::fullscreen:
    case NavAction::showLog: // the log viewer opens over the picker
    case NavAction::first:   // the log viewer's own
    case NavAction::last:
    case NavAction::copy:
    case NavAction::none:
        break;
    }
    return {};
}

// --- Mouse -------------------------------------------------------------------

int32_t hitIn(const std::vector<SDL_FRect>& rects, float x, float y)
{
    return firstHit(rects.data(), rects.size(), x, y);
}

void hoverPicker(Launcher& launcher, float x, float y)
{
    DiscPicker& p = launcher.picker;
    hoverList(p.list, pickerListLines(launcher), x, y);
    p.hoverPlace = hitIn(launcher.hits.placeRects, x, y);
    p.hoverClose = pointInRect(x, y, launcher.hits.pickerCloseRect);
}

void clearPickerHover(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    clearListHover(p.list);
    p.hoverPlace = -1;
    p.hoverClose = false;
}

// Passes on the clicks outside the picker, which the frame takes (a tab
// there closes the picker first).
ScreenAnswer clickPicker(Launcher& launcher, float x, float y)
{
    DiscPicker& p = launcher.picker;
    if (pointInRect(x, y, launcher.hits.pickerCloseRect)) {
        closeDiscPicker(launcher);
        return {};
    }
    if (const int32_t place = hitIn(launcher.hits.placeRects, x, y); place >= 0) {
        showPage(p, place);
        return {};
    }
    if (clickList(p.list, pickerListLines(launcher), x, y) >= 0) {
        p.moved = true;
        return chooseFocused(launcher);
    }
    return passOn();
}

bool pickerShown(const Launcher& launcher)
{
    return launcher.picker.open;
}

bool pickerHoveredNow(const Launcher& launcher)
{
    return pickerHovered(launcher.picker);
}

} // namespace

// Lets go of every worker of the picker; none is waited for.
void abandonPickerWork(DiscPicker& p)
{
    abandonPlaceSearch(p.placeSearch);
    for (std::shared_ptr<DiscSearchRun>& run : p.foundSearches) {
        abandonDiscSearch(run);
    }
    p.foundSearches.clear();
    abandonDiscSearch(p.listingSearch);
}

void dropChosenDisc(Launcher& launcher)
{
    ChosenDisc& chosen = launcher.chosenDisc;
    if (chosen.check && launcher.statusMessage == chosen.shown) {
        launcher.statusMessage = {}; // the wait's message is no longer true
    }
    abandonPathCheck(chosen.check);
    chosen = ChosenDisc{};
}

void closeDiscPicker(Launcher& launcher)
{
    // Closing the picker takes back a choice made in it that is still
    // being checked.
    if (launcher.chosenDisc.inPicker) {
        dropChosenDisc(launcher);
    }
    abandonPickerWork(launcher.picker);
    launcher.picker = DiscPicker{};
}

void pollDiscPicker(Launcher& launcher)
{
    if (launcher.picker.open) {
        takeSearchResults(launcher);
    }
}

const Screen kPickerScreen = {
    .name = "disc picker",
    .shown = pickerShown,
    .close = closeDiscPicker,
    .answer = answerNavAction,
    .click = clickPicker,
    .hover = hoverPicker,
    .clearHover = clearPickerHover,
    .hovered = pickerHoveredNow,
    .paint = drawPicker,
    .hint = pickerHintText,
    .description = pickerDescriptionText,
    .showsBuildLog = false,
};
