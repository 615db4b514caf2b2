#include "app/picker_input.h"

#include <algorithm>
#include <optional>

#include "app/disc_choice.h"
#include "app/disc_tags.h"
#include "app/selection.h"
#include "core/launcher.h"
#include "core/navigation.h"
#include "core/util.h"
#include "tasks/disc_search.h"
#include "ui/picker.h"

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

// "50,000" for 50000.
std::string countText(size_t n)
{
    std::string digits = std::to_string(n);
    for (size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, ",");
    }
    return digits;
}

// What a cut search or listing says under the heading.
std::string cutNote(const DiscSearchState& state)
{
    if (state.notAnswering) {
        return "A folder is not answering: browse to look further";
    }
    return "Stopped after " + countText(state.report.entries) + " files: browse to look further";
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
        p.foundNote = cutNote(*cut);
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
            p.listingNote = state.notAnswering ? "This folder is not answering" : cutNote(state);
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

// Gives the rows the tags known for them; true when any row got one.
bool fillTags(std::vector<DiscEntry>& rows, const DiscTags& tags)
{
    bool filled = false;
    for (DiscEntry& entry : rows) {
        if (!entry.isFolder && !entry.identity) {
            if (const DiscIdentity* identity = discTagOf(tags, entry)) {
                entry.identity = *identity;
                filled = true;
            }
        }
    }
    return filled;
}

// Rows that arrived are read for their tags; tags that arrived are shown,
// and may move a resting focus to a Disc 2.
void takeTags(Launcher& launcher)
{
    DiscPicker& p = launcher.picker;
    askDiscTags(launcher.discTags, p.found);
    askDiscTags(launcher.discTags, p.listing);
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
    p.listingNote.clear();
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
        p.listingNote.clear();
        showPageFromTop(p, restingFocus(p));
    } else if (!p.places[p.page - 1].answering) {
        // Not listed: the listing would only wait on it as well.
        abandonDiscSearch(p.listingSearch);
        p.folder = p.places[p.page - 1].path;
        p.listing.clear();
        p.listingDone = true;
        p.listingNote = p.places[p.page - 1].label + " is not answering";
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
void goBack(Launcher& launcher)
{
    if (atTop(launcher.picker)) {
        closeDiscPicker(launcher);
    } else {
        goUp(launcher.picker);
    }
}

// Enter, Space, A and clicks: open a folder, or hand an image over exactly
// as a dialog choice or a drop would be; an image taken closes the picker.
void chooseFocused(Launcher& launcher)
{
    const DiscEntry* focused = focusedEntry(launcher.picker);
    if (focused == nullptr) {
        return;
    }
    const DiscEntry entry = *focused; // opening a folder replaces the rows
    if (entry.isFolder) {
        openFolder(launcher.picker, entry.path);
    } else {
        chooseIsoPath(launcher, entry.path);
    }
}

void openFocusedFolder(Launcher& launcher)
{
    const DiscEntry* focused = focusedEntry(launcher.picker);
    if (focused != nullptr && focused->isFolder) {
        chooseFocused(launcher);
    }
}

// --- Navigation ----------------------------------------------------------------

// What the picker does for each navigation action; false for the actions it
// leaves to the launcher (play, fullscreen), which work as on every screen.
bool answerNavAction(Launcher& launcher, NavAction action)
{
    DiscPicker& p = launcher.picker;
    switch (action) {
    case NavAction::up:
    case NavAction::scrollUp:
        moveFocus(p, -1);
        return true;
    case NavAction::down:
    case NavAction::scrollDown:
        moveFocus(p, 1);
        return true;
    case NavAction::left:
        goUp(p); // never closing
        return true;
    case NavAction::right:
        openFocusedFolder(launcher);
        return true;
    case NavAction::previous:
        showPage(p, p.page - 1);
        return true;
    case NavAction::next:
        showPage(p, p.page + 1);
        return true;
    case NavAction::activate:
        chooseFocused(launcher);
        return true;
    case NavAction::back:
    case NavAction::leave:
        goBack(launcher);
        return true;
    case NavAction::play:
    case NavAction::fullscreen:
    case NavAction::showLog: // the log viewer opens over the picker
    case NavAction::first:   // the log viewer's own
    case NavAction::last:
    case NavAction::copy:
    case NavAction::none:
        break;
    }
    return false;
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
    p.hoverPlace = hitIn(p.placeRects, x, y);
    p.hoverClose = pointInRect(x, y, p.closeRect);
}

void clearPickerHover(DiscPicker& p)
{
    clearListHover(p.list);
    p.hoverPlace = -1;
    p.hoverClose = false;
}

// Returns false for clicks outside the picker, which the ordinary click
// handling takes (a tab there closes the picker first).
bool clickPicker(Launcher& launcher, float x, float y)
{
    DiscPicker& p = launcher.picker;
    if (pointInRect(x, y, p.closeRect)) {
        closeDiscPicker(launcher);
        return true;
    }
    if (const int32_t place = hitIn(p.placeRects, x, y); place >= 0) {
        showPage(p, place);
        return true;
    }
    if (clickList(p.list, pickerListLines(launcher), x, y) >= 0) {
        p.moved = true;
        chooseFocused(launcher);
        return true;
    }
    if (firstHit(launcher.tabRects.data(), launcher.tabRects.size(), x, y) >= 0) {
        closeDiscPicker(launcher);
    }
    return false;
}

bool handleInput(Launcher& launcher, const SDL_Event& event, bool windowFocused)
{
    DiscPicker& p = launcher.picker;
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
        // A key the picker does not answer goes on to the launcher's own
        // handling, which runs the input prologue itself.
        const NavAction action = keyAction(event.key.key, event.key.mod);
        if (action == NavAction::play || action == NavAction::fullscreen ||
            action == NavAction::none) {
            return false;
        }
        inputPrologue(launcher, false);
        return answerNavAction(launcher, action);
    }
    case SDL_EVENT_MOUSE_MOTION:
        hoverPicker(launcher, event.motion.x, event.motion.y);
        return false;
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
        clearPickerHover(p);
        return false;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        if (event.button.button != SDL_BUTTON_LEFT) {
            return false;
        }
        inputPrologue(launcher, false);
        return clickPicker(launcher, event.button.x, event.button.y);
    case SDL_EVENT_MOUSE_WHEEL:
        // The wheel moves the focus rather than scrolling the page.
        return answerNavAction(launcher, wheelAction(event.wheel.y));
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (!windowFocused) {
            return true;
        }
        inputPrologue(launcher, true);
        // A button without an action of its own, such as North, only marks
        // the input as a controller's; Start plays as everywhere.
        return padButtonAction(event.gbutton.button) == NavAction::none ||
               answerNavAction(launcher, padButtonAction(event.gbutton.button));
    case SDL_EVENT_DROP_FILE:
        // A dropped disc is taken as ever, and ends the picking once taken.
        if (event.drop.data != nullptr) {
            chooseIsoPath(launcher, event.drop.data);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

void pollDiscPicker(Launcher& launcher)
{
    if (launcher.picker.open) {
        takeSearchResults(launcher);
    }
}

bool handlePickerEvent(Launcher& launcher, const SDL_Event& event, bool windowFocused)
{
    if (event.type == SDL_EVENT_USER && event.user.code == kIsoDialogFailedCode) {
        char* reason = static_cast<char*>(event.user.data1);
        isoDialogFailed(launcher, reason != nullptr ? reason : "");
        SDL_free(reason);
        return true;
    }
    if (event.type == SDL_EVENT_USER && event.user.code == kDiscSearchCode) {
        takeSearchResults(launcher);
        return true;
    }
    return launcher.picker.open && handleInput(launcher, event, windowFocused);
}

void pickerNavigate(Launcher& launcher, int32_t dx, int32_t dy)
{
    if (dx != 0) {
        answerNavAction(launcher, dx < 0 ? NavAction::left : NavAction::right);
    } else if (dy != 0) {
        answerNavAction(launcher, dy < 0 ? NavAction::up : NavAction::down);
    }
}
