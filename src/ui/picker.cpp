// The disc picker, painted in place of the tab content: a heading with the
// Close button, a strip of places, and the list of disc images and folders
// in the launcher's row style. The header, the sidebar and the footer are
// painted as on every other screen.
#include "ui/picker.h"

#include <algorithm>
#include <cstdio>

#include "core/launcher.h"
#include "core/util.h"
#include "tasks/disc_identity.h"
#include "tasks/disc_texts.h"
#include "ui/hints.h"
#include "ui/layout.h"
#include "ui/list_paint.h"
#include "ui/paint.h"

namespace {

// Layout of the picker (canvas pixels), on the row list's edges.
constexpr float kLeft = kListLeft;   // heading, strip and rows
constexpr float kRight = kListRight; // the places' strip ends here
constexpr float kTitleY = 34;        // "Choose Disc 2", scale 2
constexpr float kSubtitleY = 54;     // what the page shows
constexpr size_t kSubtitleBytes = static_cast<size_t>((kListRight - kListLeft) / 8); // a line
constexpr SDL_FRect kHairline{kListLeft, kHeadingHairlineY, kListRight - kListLeft, 1};
constexpr float kPlaceTop = 74;                   // top of the strip of places
constexpr float kPlaceHeight = 18;                // height of a place, as a choice chip
constexpr float kPlacePadding = 16;               // a place is its label's width plus this
constexpr float kPlaceGap = 4;                    // space between two places
constexpr float kListTop = 98;                    // top of the first row
constexpr float kRowPitch = kRowHeight + kRowGap; // from one row's top to the next
constexpr float kTextX = 160;                     // names start here
constexpr float kTagX = 360;                      // what a found image is ("Disc 2")
constexpr float kFolderX = 432;                   // folder column of found images
constexpr size_t kFoundNameBytes = 24;            // ends a cell and a gap before the tag column
constexpr size_t kFolderBytes = 15;               // up to the size column
constexpr float kSideTextGap = 8;                 // size text ends this far from the edge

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
        return "~" + path.substr(h.size());
    }
    return path;
}

std::string placeLabel(const DiscPicker& p, size_t page)
{
    return page == 0 ? std::string(kFoundLabel) : displayText(p.places[page - 1].label);
}

float placeWidth(const DiscPicker& p, size_t page)
{
    return textWidth(placeLabel(p, page)) + kPlacePadding;
}

// --- Heading -----------------------------------------------------------------

std::string subtitle(const DiscPicker& p)
{
    if (p.page != 0) {
        return p.listingNote.empty() ? tailFit(displayText(homeRelative(p.folder)), kSubtitleBytes)
                                     : utf8Prefix(displayText(p.listingNote), kSubtitleBytes);
    }
    if (!p.foundDone) {
        return "Looking for disc images...";
    }
    if (!p.foundNote.empty()) {
        return p.foundNote;
    }
    return p.found.empty() ? "Browse a place to look further"
                           : "Disc images in these places, newest first";
}

void paintCloseButton(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    p.closeRect = headingButtonRect(kCloseLabel);
    paintHeadingButton(launcher.renderer, p.closeRect, kCloseLabel, p.hoverClose);
}

void paintHeading(Launcher& launcher)
{
    SDL_Renderer* r = launcher.renderer;
    drawText(r, kLeft, kTitleY, kTitle, kTextBright, 2);
    drawText(r, kLeft, kSubtitleY, subtitle(launcher.picker), kTextMuted, 1);
    paintCloseButton(launcher);
    fillRect(r, kHairline, kTextBright, 22);
}

// --- Places ------------------------------------------------------------------

// The first place painted: as far left as lets the selected one fit.
size_t firstPlaceShown(const DiscPicker& p)
{
    const size_t selected = static_cast<size_t>(std::max(p.page, 0));
    size_t first = selected;
    float width = placeWidth(p, selected);
    while (first > 0 && width + kPlaceGap + placeWidth(p, first - 1) <= kRight - kLeft) {
        --first;
        width += kPlaceGap + placeWidth(p, first);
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
    drawText(r, chip.x + kPlacePadding / 2, chip.y + 5, placeLabel(p, page), label, 1);
}

void paintPlaces(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    const size_t pages = p.places.size() + 1;
    p.placeRects.assign(pages, SDL_FRect{});
    float x = kLeft;
    for (size_t page = firstPlaceShown(p); page < pages; ++page) {
        const float w = placeWidth(p, page);
        if (x + w > kRight) {
            break;
        }
        const SDL_FRect chip{x, kPlaceTop, w, kPlaceHeight};
        p.placeRects[page] = chip;
        paintPlace(launcher, page, chip);
        x += w + kPlaceGap;
    }
}

// --- Rows --------------------------------------------------------------------

std::string sideText(const DiscEntry& entry)
{
    if (isWayUp(entry)) {
        return "Up one folder";
    }
    return entry.isFolder ? "Folder" : sizeText(entry.size);
}

// A Disc 2 stands out; an image that is likely the wrong one warns.
Rgb tagColour(const DiscIdentity& identity)
{
    switch (discWarning(identity, {})) {
    case DiscWarning::none:
        return identity.kind == DiscKind::xbox && identity.discNumber == 2 ? kReady : kTextMuted;
    default:
        return kDangerLight;
    }
}

void paintDiscLine(Launcher& launcher, const ListLine& line)
{
    const DiscPicker& p = launcher.picker;
    SDL_Renderer* r = launcher.renderer;
    const DiscEntry& entry = pickerRows(p)[line.index];
    const float right = line.box.x + line.box.w;
    const float textY = line.box.y + (kRowHeight - 8) / 2;
    const std::string side = sideText(entry);
    const float sideX = right - kSideTextGap - textWidth(side);
    drawText(r, sideX, textY, side, kTextMuted, 1);
    std::string name = isWayUp(entry) ? ".." : displayText(entry.name);
    if (entry.isFolder && !isWayUp(entry)) {
        name += "/";
    }
    const Rgb nameColour = line.focused ? kTextBright : kTextNormal;
    const std::string tag = entry.identity ? discTagText(*entry.identity) : "";
    if (p.page == 0) {
        drawText(r, kTextX, textY, utf8Prefix(name, kFoundNameBytes), nameColour, 1);
        if (entry.identity) {
            drawText(r, kTagX, textY, tag, tagColour(*entry.identity), 1);
        }
        drawText(r, kFolderX, textY, tailFit(displayText(homeRelative(entry.folder)), kFolderBytes),
                 kTextMuted, 1);
    } else {
        float tagX = sideX;
        if (entry.identity) {
            tagX = sideX - 2 * kSideTextGap - textWidth(tag);
            drawText(r, tagX, textY, tag, tagColour(*entry.identity), 1);
        }
        const float room = tagX - kSideTextGap - kTextX;
        const size_t bytes = room > 0 ? static_cast<size_t>(room / 8) : 0;
        drawText(r, kTextX, textY, utf8Prefix(name, bytes), nameColour, 1);
    }
}

// The line under the rows when the page has nothing (else) to show.
std::string emptyText(const DiscPicker& p)
{
    if (p.page == 0) {
        return p.found.empty() && p.foundDone ? "No .iso or .xiso images in these places" : "";
    }
    const bool onlyWayUp = p.listing.size() == 1 && isWayUp(p.listing[0]);
    if (!p.listing.empty() && !onlyWayUp) {
        return "";
    }
    return p.listingDone ? "No disc images or folders here" : "Reading the folder...";
}

void paintDiscList(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    const ListLines lines = pickerListLines(launcher);
    scrollIntoView(p.list, lines);
    paintList(
        launcher.renderer, p.list, lines,
        [&](const ListLine& line) { paintDiscLine(launcher, line); },
        [&] {
            const std::string empty = emptyText(p);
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
    // The tab's rows and Reset button are not on screen, so nothing may hit them.
    launcher.resetRect = {};
    launcher.list.rowRects.clear();
    launcher.chipRects.clear();
    paintHeading(launcher);
    paintPlaces(launcher);
    paintDiscList(launcher);
}

std::string pickerDescriptionText(const Launcher& launcher)
{
    const DiscPicker& p = launcher.picker;
    // Two footer lines of the narrowest width the picker's hint leaves.
    constexpr size_t kFooterBytes = 48;
    if (const DiscEntry* entry = pointedEntry(launcher)) {
        const std::string lead = isWayUp(*entry) ? "Up to " : "";
        return lead + tailFit(displayText(homeRelative(entry->path)), kFooterBytes - lead.size());
    }
    if (!p.dialogError.empty()) {
        return "System file dialog: " + displayText(p.dialogError);
    }
    return "Disc 2 images end in .iso or .xiso";
}

std::string pickerHintText(const Launcher& launcher)
{
    return composeHint({{{NavAction::previous, NavAction::next}, "Place"},
                        {{NavAction::activate, NavAction::none}, "Open"},
                        {{NavAction::back, NavAction::none}, "Back"}},
                       hintDevice(launcher));
}

std::string displayText(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(name, i);
        if (length == 0) {
            shown += '?';
            ++i;
        } else {
            shown.append(name.substr(i, length));
            i += length;
        }
    }
    return shown;
}

std::string tailFit(std::string_view text, size_t maxBytes)
{
    constexpr std::string_view kLead = "...";
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    if (maxBytes <= kLead.size()) {
        return std::string(kLead.substr(0, maxBytes));
    }
    std::string tail(text.substr(text.size() - (maxBytes - kLead.size())));
    dropLeadingContinuationBytes(tail);
    return std::string(kLead) + tail;
}

std::string sizeText(uint64_t bytes)
{
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = kKiB * 1024;
    constexpr uint64_t kGiB = kMiB * 1024;
    char text[32];
    if (bytes < kKiB) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else if (bytes < kMiB) {
        std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(bytes / kKiB));
    } else if (bytes < kGiB) {
        std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes / kMiB));
    } else {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / kGiB);
    }
    return text;
}
