// The launcher in every language, drawn through the real paint: every
// static text of every tab fits its place in each language and in a
// pseudo-language 40% longer than English; the Language row switches every
// text at the next frame, from the keyboard, the mouse and a pad alike.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/language.h"
#include "core/text_cells.h"
#include "pseudo_language.h"
#include "screens/disc_tags.h"
#include "screens/tabs.h"
#include "settings/catalogue.h"
#include "test_support.h"
#include "ui/layout.h"
#include "ui_test_helpers.h"

namespace {

// --- What a frame drew ---------------------------------------------------

struct Placed {
    float x, y, scale;
    std::string text;
    float right() const
    {
        return x + static_cast<float>(textCells(text)) * 8 * scale;
    }
    float bottom() const
    {
        return y + 8 * scale;
    }
};

std::vector<Placed>& placedSoFar()
{
    static std::vector<Placed> placed;
    return placed;
}

void hearPlaced(float x, float y, std::string_view text, float scale)
{
    placedSoFar().push_back({x, y, scale, std::string(text)});
}

std::vector<Placed> placedTexts(OffscreenLauncher& app)
{
    placedSoFar().clear();
    setTextObserver(hearPlaced);
    Frame f = readFrame(app);
    setTextObserver(nullptr);
    return placedSoFar();
}

bool overlap(const Placed& a, const Placed& b)
{
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// The footer's description as its lines read together.
std::string footerDescription(const std::vector<Placed>& placed)
{
    std::string shown;
    for (const Placed& d : placed) {
        if (d.x == kListLeft && d.y >= kFooterBar.y) {
            shown += (shown.empty() || shown.ends_with("/") ? "" : " ") + d.text;
        }
    }
    return shown;
}

// The names and numbers every language draws as they are.
bool leftAlone(const std::string& text)
{
    static const std::vector<std::string> kNames = {
        "VALDREMOSCRIX",
        "ZENTHORA",
        "2",
        "MSAA",
        "SMAA",
        "<",
        ">",
        "480p",
        "720p",
        "1080p",
        "1440p",
        "2160p",
        "2x",
        "4x",
        "8x",
        "4:3",
        "16:9",
        "16:10",
        "21:9",
        "32:9",
        "60 fps",
        "120 fps",
        "180 fps",
        "240 fps",
        "5.1",
        "PNG",
        "DDS",
        "P1",
        "P2",
        "P3",
        "P4",
        "English",
        "Deutsch",
        "Français",
        "Español",
        "Italiano",
        "Português (Brasil)",
    };
    return std::find(kNames.begin(), kNames.end(), text) != kNames.end() ||
           text.starts_with("VALDREMOSCRIX ");
}

constexpr float kSidebarTop = 26;

bool isSentenceRow(int32_t row)
{
    return row == discImage || row == releaseCheck;
}

struct Shown {
    int32_t tab;
    int32_t pos;       // the selected row, -1 for the tab list
    std::string where; // for the failure messages
};

class Languages : public ScreenTest {
  protected:
    void TearDown() override
    {
        setTranslationHook(nullptr);
    }

    // Every tab, with the tab list and each row selected in turn.
    std::vector<Shown> everyPlace()
    {
        std::vector<Shown> places;
        for (int32_t tab = 0; tab < kTabCount; ++tab) {
            places.push_back({tab, -1, "tab " + std::to_string(tab)});
            for (int32_t pos = 0; pos < tabRowCount(tab); ++pos) {
                places.push_back(
                    {tab, pos, "tab " + std::to_string(tab) + " row " + std::to_string(pos)});
            }
        }
        return places;
    }

    // The rows' descriptions the footer did not show whole (English).
    std::set<std::string> cutDescriptions;

    void show(const Shown& at)
    {
        l.tab = at.tab;
        l.contentFocus = at.pos >= 0;
        l.list.focus = std::max(at.pos, 0);
        ensureRowVisible(l);
    }

    // A line of the footer, a heading or the banner never starts with a
    // number that belongs to the last word of the line before it: "Disc"
    // and "2" stay together in every language.
    void expectNoNumberStartsALine(const std::vector<Placed>& placed)
    {
        const Placed* before = nullptr;
        for (const Placed& d : placed) {
            // The footer's lines, a heading's, and the banner's disc sentence
            // (its lines start at x 166).
            const bool inBanner = d.x == 166 && d.y > kBanner.y && d.y < kBanner.y + kBanner.h;
            const bool sentenceLine =
                d.scale == 1 &&
                ((d.x == kListLeft && (d.y >= kFooterBar.y || d.y < kHeadingHairlineY)) ||
                 inBanner);
            if (!sentenceLine || d.y <= kSidebarTop) {
                continue;
            }
            if (before != nullptr && before->y < d.y && d.y - before->y <= 12 &&
                !before->text.empty() &&
                std::string(".,;:!?").find(before->text.back()) == std::string::npos) {
                const char first = d.text.front();
                EXPECT_FALSE(first >= '0' && first <= '9')
                    << "\"" << before->text << "\" / \"" << d.text << "\"";
            }
            before = &d;
        }
    }

    // A tab's heading: its description lines keep a gap below the title
    // (its descenders included) and above the hairline, and stay clear of
    // the Reset Defaults button with a gap, whichever label it shows.
    void expectHeadingApart(const std::vector<Placed>& placed)
    {
        if (l.tab == kGameTab) {
            return;
        }
        const Placed* title = nullptr;
        std::vector<const Placed*> lines;
        for (const Placed& d : placed) {
            if (d.x == kListLeft && d.scale == kHeadingTitleScale) {
                title = &d;
            } else if (d.x == kListLeft && d.y > kSidebarTop && d.y < kHeadingHairlineY) {
                lines.push_back(&d);
            }
        }
        ASSERT_NE(title, nullptr);
        ASSERT_FALSE(lines.empty());
        // Read whole: at most a name shortened inside, never the end cut.
        EXPECT_FALSE(lines.back()->text.ends_with("...")) << lines.back()->text;
        const SDL_FRect& reset = l.hits.resetRect;
        for (const Placed* line : lines) {
            EXPECT_GE(line->y, title->bottom() + kHeadingGap) << line->text;
            EXPECT_LE(line->bottom() + kHeadingGap, kHeadingHairlineY) << line->text;
            if (reset.w > 0) {
                const bool beside = line->y < reset.y + reset.h && reset.y < line->bottom();
                EXPECT_FALSE(beside && line->right() + kHeadingGap > reset.x)
                    << line->text << " runs under the button at x " << reset.x;
            }
        }
    }

    // Every text inside the canvas and apart from the others, the row
    // labels clear of their controls, the tab names clear of their marks,
    // and the footer's description whole.
    void expectEverythingFits(const Shown& at, bool pseudoLanguage)
    {
        const std::vector<Placed> placed = placedTexts(app);
        for (size_t i = 0; i < placed.size(); ++i) {
            const Placed& a = placed[i];
            EXPECT_LE(a.right(), 640) << a.text;
            EXPECT_LE(a.bottom(), 400) << a.text;
            // The sidebar's texts (below the header) end before the
            // content area begins.
            if (a.x < kListLeft && a.y > kSidebarTop) {
                EXPECT_LE(a.right(), kListLeft - 16) << a.text;
            }
            for (size_t k = i + 1; k < placed.size(); ++k) {
                // Lettering draws its shadow under the same text.
                if (placed[k].text != a.text) {
                    EXPECT_FALSE(overlap(a, placed[k])) << a.text << " | " << placed[k].text;
                }
            }
            if (pseudoLanguage && !isPseudo(a.text) && !leftAlone(a.text)) {
                ADD_FAILURE() << "not from the catalogue: \"" << a.text << "\"";
            }
        }
        expectHeadingApart(placed);
        // (The pseudo-language pads a text's last word, which makes a
        // number there a longer word.)
        if (!pseudoLanguage) {
            expectNoNumberStartsALine(placed);
        }
        for (int32_t i = 0; i < kTabCount; ++i) {
            const SDL_FRect& t = l.hits.tabRects[i];
            for (const Placed& d : placed) {
                if (d.x == t.x + 10 && d.y == t.y + 9) {
                    EXPECT_LE(d.right(), t.x + t.w - 14) << d.text;
                }
            }
        }
        for (size_t pos = 0; pos < l.hits.chipRects.size(); ++pos) {
            const SDL_FRect& row = l.list.rowRects[pos];
            for (const SDL_FRect& chip : l.hits.chipRects[pos]) {
                for (const Placed& d : placed) {
                    if (d.x == kListLeft + 8 && d.y > row.y && d.y < row.y + row.h) {
                        EXPECT_LE(d.right() + 4, chip.x) << d.text;
                    }
                }
            }
        }
        if (at.pos >= 0) {
            const int32_t row = tabRowAt(at.tab, at.pos);
            const std::string description(shownText(l, kSettingDefs[row].description));
            if (!isSentenceRow(row) && footerDescription(placed) != description) {
                cutDescriptions.insert(kSettingDefs[row].description);
            }
            // The disc sentence is read whole beside every language's hint.
            if (row == discImage) {
                EXPECT_EQ(footerDescription(placed), discStatusText(l));
            }
        }
    }
};

TEST_F(Languages, EveryStaticTextFitsInEveryLanguage)
{
    for (int32_t language = 0; language < kLanguageCount; ++language) {
        l.choices[displayLanguage] = language + 1;
        for (const bool pad : {false, true}) {
            l.usingGamepad = pad;
            for (const Shown& at : everyPlace()) {
                SCOPED_TRACE(std::string(kLanguages[language].code) + ", " + at.where +
                             (pad ? ", pad" : ""));
                show(at);
                expectEverythingFits(at, false);
            }
        }
        EXPECT_EQ(cutDescriptions, std::set<std::string>{}) << kLanguages[language].code;
        cutDescriptions.clear();
    }
}

TEST_F(Languages, EveryStaticTextFitsInAPseudoLanguageFortyPercentLonger)
{
    setTranslationHook(pseudoTranslation);
    l.gameBuilt = true;      // the banner's summary, not the disc sentence
    l.hasVersionFile = true; // the Updates tab's own description, not the update sentence
    for (const bool pad : {false, true}) {
        l.usingGamepad = pad;
        for (const Shown& at : everyPlace()) {
            SCOPED_TRACE(at.where + (pad ? ", pad" : ""));
            show(at);
            expectEverythingFits(at, true);
        }
    }
    // Where the footer's three lines beside the hint are too short, the
    // hint takes two lines, or a line of its own, and leaves the room: no
    // description 40% longer than English is cut.
    EXPECT_EQ(cutDescriptions, std::set<std::string>{});
}

// The heading keeps apart from its title, its hairline and its button in
// every language while Reset Defaults asks to confirm, and on the Updates
// tab with each of its sentences.
TEST_F(Languages, HeadingsKeepApartWhileResetAsksToConfirmAndOnEveryUpdateSentence)
{
    for (int32_t language = -1; language < kLanguageCount; ++language) {
        setTranslationHook(language < 0 ? pseudoTranslation : nullptr);
        l.choices[displayLanguage] = std::max(language, 0) + 1;
        const std::string code = language < 0 ? "pseudo" : kLanguages[language].code;
        for (int32_t tab = 1; tab < kTabCount; ++tab) {
            SCOPED_TRACE(code + ", tab " + std::to_string(tab));
            show({tab, -1, {}});
            l.resetConfirm = armConfirmation(ConfirmKind::resetDefaults, ticksNow(), {}, tab);
            expectHeadingApart(placedTexts(app));
            l.resetConfirm = {};
        }
        for (const bool versionFile : {false, true}) {
            for (const char* latest : {"", "1.2.3-release-candidate-long"}) {
                SCOPED_TRACE(code + ", Updates, " + latest);
                l.hasVersionFile = versionFile;
                l.update.latestVersion = latest;
                show({kUpdatesTab, -1, {}});
                expectHeadingApart(placedTexts(app));
            }
        }
    }
}

// The build log viewer's line under its title, a system's long reason
// why the log cannot be read among them, ends before its Close button in
// every language.
TEST_F(Languages, TheLogViewersLineUnderItsTitleEndsBeforeClose)
{
    const std::string reason = "/home/deck/Games/" + std::string(60, 'x') +
                               "/private/build.log is a "
                               "pipe, not a log file";
    for (int32_t language = -1; language < kLanguageCount; ++language) {
        setTranslationHook(language < 0 ? pseudoTranslation : nullptr);
        l.choices[displayLanguage] = std::max(language, 0) + 1;
        for (const bool failed : {false, true}) {
            SCOPED_TRACE((language < 0 ? "pseudo" : kLanguages[language].code) +
                         std::string(failed ? ", unreadable" : ", read"));
            l.logViewer.open = true;
            l.logViewer.log.lines = {{"Extracting default.xbe", 23}};
            l.logViewer.log.failure =
                failed ? std::optional<Failure>(Failure{reason, 0}) : std::nullopt;
            bool seen = false;
            for (const Placed& d : placedTexts(app)) {
                if (d.x == kListLeft && d.y == kHeadingDescriptionY) {
                    seen = true;
                    EXPECT_LE(d.right() + kHeadingGap, l.hits.logCloseRect.x) << d.text;
                }
            }
            EXPECT_TRUE(seen);
            l.logViewer.open = false;
            l.logViewer.log = {};
        }
    }
}

// --- The disc picker's tags ------------------------------------------------

// A found image of a long name (so that its name fills its column) with
// what the reader found and what a kept check says.
DiscEntry taggedImage(int i, DiscKind kind, uint8_t discNumber, KeptCheck kept)
{
    DiscEntry e;
    e.name = "Valdremoscrix 2 Zenthora (Europe) (Disc 2) (Rev " + std::to_string(i) + ").iso";
    e.folder = "/media/deck/SD card/games";
    e.path = e.folder + "/" + e.name;
    e.size = 7900000000ull;
    DiscIdentity identity;
    identity.kind = kind;
    identity.discNumber = discNumber;
    e.identity = identity;
    e.kept = kept;
    return e;
}

// Every tag a row can have: the reader's, and each kept answer.
std::vector<DiscEntry> everyTag()
{
    const struct {
        DiscKind kind;
        uint8_t discNumber;
        KeptCheck kept;
    } kTags[] = {
        {DiscKind::xbox, 2, KeptCheck::verified},   {DiscKind::xbox, 0, KeptCheck::verified},
        {DiscKind::xbox, 2, KeptCheck::damaged},    {DiscKind::xbox, 2, KeptCheck::unknownRelease},
        {DiscKind::xbox, 2, KeptCheck::none},       {DiscKind::xbox, 0, KeptCheck::none},
        {DiscKind::cutOff, 0, KeptCheck::none},     {DiscKind::notXbox, 0, KeptCheck::none},
        {DiscKind::unreadable, 0, KeptCheck::none},
    };
    std::vector<DiscEntry> rows;
    for (const auto& t : kTags) {
        rows.push_back(taggedImage(static_cast<int>(rows.size()), t.kind, t.discNumber, t.kept));
    }
    return rows;
}

// Paints the found list from its first and from its last row: every tag is
// drawn whole, inside the canvas and clear of the name and the folder
// beside it.
void expectEveryTagWhole(OffscreenLauncher& app, bool pseudoLanguage)
{
    Launcher& l = app.launcher;
    const int32_t language = drawnLanguage(l);
    std::set<std::string> tagsShown;
    for (const int32_t focus : {0, static_cast<int32_t>(l.picker.found.size()) - 1}) {
        l.picker.list.focus = focus;
        l.picker.moved = true;
        const std::vector<Placed> placed = placedTexts(app);
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_LE(placed[i].right(), 640) << placed[i].text;
            for (size_t k = i + 1; k < placed.size(); ++k) {
                if (placed[k].text != placed[i].text) {
                    EXPECT_FALSE(overlap(placed[i], placed[k]))
                        << placed[i].text << " | " << placed[k].text;
                }
            }
        }
        for (const DiscEntry& e : l.picker.found) {
            const std::string tag = discRowTagText(*e.identity, e.kept, language);
            const bool drawn = std::any_of(placed.begin(), placed.end(),
                                           [&](const Placed& d) { return d.text == tag; });
            if (drawn) {
                tagsShown.insert(tag);
            }
            if (pseudoLanguage && tag != "Xbox") {
                EXPECT_TRUE(isPseudo(tag)) << "not from the catalogue: " << tag;
            }
        }
    }
    std::set<std::string> every;
    for (const DiscEntry& e : l.picker.found) {
        every.insert(discRowTagText(*e.identity, e.kept, language));
    }
    EXPECT_EQ(tagsShown, every) << "each tag drawn whole on some frame";
}

TEST_F(Languages, EveryPickerTagIsDrawnWholeInEveryLanguageAndThePseudoLanguage)
{
    l.picker.open = true;
    l.picker.foundDone = true;
    l.picker.found = everyTag();
    for (int32_t language = -1; language < kLanguageCount; ++language) {
        const bool pseudoLanguage = language < 0;
        SCOPED_TRACE(pseudoLanguage ? "pseudo" : kLanguages[language].code);
        setTranslationHook(pseudoLanguage ? pseudoTranslation : nullptr);
        l.choices[displayLanguage] = pseudoLanguage ? kEnglish + 1 : language + 1;
        expectEveryTagWhole(app, pseudoLanguage);
    }
}

// The sidebar's first tab and the row label under the selection, as drawn.
std::string drawnTabName(OffscreenLauncher& app)
{
    for (const Placed& d : placedTexts(app)) {
        if (d.x == app.launcher.hits.tabRects[0].x + 10 &&
            d.y == app.launcher.hits.tabRects[0].y + 9) {
            return d.text;
        }
    }
    return {};
}

TEST_F(Languages, TheLanguageRowSwitchesEveryTextAtTheNextFrame)
{
    l.tab = kGameTab;
    l.contentFocus = true;
    l.list.focus = kLanguagePos;
    app.frames(1);
    EXPECT_EQ(drawnTabName(app), "Game");

    app.pushKey(SDLK_RIGHT); // Auto to English
    app.pushKey(SDLK_RIGHT); // to Deutsch
    app.frames(1);
    EXPECT_EQ(l.choices[displayLanguage], 2);
    EXPECT_EQ(drawnTabName(app), "Spiel");

    // The left arrow steps back, the right one on.
    const SDL_FRect left = l.hits.chipRects[kLanguagePos][0];
    const SDL_FRect right = l.hits.chipRects[kLanguagePos][1];
    app.pushClick(right.x + 4, right.y + 4);
    app.frames(1);
    EXPECT_EQ(drawnTabName(app), "Jeu");
    app.pushClick(left.x + 4, left.y + 4);
    app.pushClick(left.x + 4, left.y + 4);
    app.frames(1);
    EXPECT_EQ(drawnTabName(app), "Game");

    VirtualPad pad;
    ASSERT_NE(pad.id, 0u) << SDL_GetError();
    app.frames(1);
    for (int i = 0; i < 3; ++i) {
        pad.button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
        app.frames(1);
        pad.button(SDL_GAMEPAD_BUTTON_DPAD_RIGHT, false);
        app.frames(1);
    }
    EXPECT_EQ(drawnTabName(app), "Juego");
    // From the last language the row goes round to Auto, which names what
    // the system asked for.
    l.choices[displayLanguage] = kLanguageCount;
    app.pushKey(SDLK_RIGHT);
    app.frames(1);
    EXPECT_EQ(l.choices[displayLanguage], 0);
    bool autoShown = false;
    for (const Placed& d : placedTexts(app)) {
        autoShown = autoShown || d.text == "Auto (English)";
    }
    EXPECT_TRUE(autoShown);
}

} // namespace
