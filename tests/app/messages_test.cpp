// Every message the launcher can show, made by the code that makes it with
// the worst case it can take (a 255-byte file name, the widest sizes, the
// longest place or tab name, a log line of one long word), is drawn into
// the footer of every screen it can appear on, with every hint, in every
// language and in the tests' pseudo-language 40% longer than English, and
// must reach the player whole: no word cut, nothing left out, nothing
// outside the footer bar or under the hint.
#include <functional>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/disc_choice.h"
#include "core/language.h"
#include "core/text_cells.h"
#include "pseudo_language.h"
#include "screens/log_viewer.h"
#include "screens/screens.h"
#include "screens/tabs.h"
#include "settings/catalogue.h"
#include "tasks/build.h"
#include "tasks/disc_check_job.h"
#include "tasks/disc_texts.h"
#include "tasks/disk_space.h"
#include "tasks/process.h"
#include "tasks/update.h"
#include "ui/footer.h"
#include "ui/layout.h"
#include "ui/text_fit.h"
#include "ui_test_helpers.h"

namespace {

// The language the cases are worded in (an index of kLanguages).
int32_t gLanguage = kEnglish;

std::string shown(const Message& message)
{
    return wordMessage(message, gLanguage);
}

// The screens a message can be seen on.
enum Screens : unsigned {
    kTabs = 1,      // any tab (the sidebar's buttons and the rows act here)
    kPicker = 2,    // the disc picker
    kLogViewer = 4, // the build log viewer
    kEvery = kTabs | kPicker | kLogViewer,
};

// A file name of 255 bytes with no space to break at, and one of short
// words; both end in the extension that must survive.
const std::string kLongName = repeat("Spiel_f\xc3\xbcr_Disc_2-", 15) + "abcdefghijklmn.iso";
const std::string kSpacedName = repeat("Disc 2 fr ", 25) + "1.iso";
// A version as long as a release line could plausibly be.
const std::string kLongVersion = "v12.345.6789-release-candidate-2026-12-21";
// A system error as long as SDL's longest.
const std::string kLongError = "posix_spawn() failed: No such file or directory";
// A log line that is one long word: a path the build could not open.
const std::string kLongLogWord =
    "/home/player/Games/" + repeat("very-long-folder-name/", 8) + "recomp_program_runner.o";

struct MessageCase {
    const char* name;
    std::function<std::string(Launcher&, const std::string& root)> make;
    unsigned screens;
};

std::string discSentence(Launcher& l, const std::string& root, const std::string& name, bool built)
{
    l.isoPath = root + "/" + name;
    l.gameBuilt = built;
    const std::string text = discStatusText(l);
    l.isoPath.clear();
    l.gameBuilt = false;
    return text;
}

// What the reader can say of an image, each at its widest: the longest
// title name a certificate holds, the largest disc numbers.
struct IdentityCase {
    const char* name;
    DiscIdentity identity;
    const char* expectedTitle; // the port's title id, empty: none
};

DiscIdentity xexDisc(uint8_t number, uint8_t count, uint32_t title = 0x5A440002)
{
    DiscIdentity d;
    d.kind = DiscKind::xbox;
    d.executable = DiscExecutable::xex;
    d.hasTitleId = true;
    d.titleId = title;
    d.discNumber = number;
    d.discCount = count;
    return d;
}

DiscIdentity xbeDisc()
{
    DiscIdentity d;
    d.kind = DiscKind::xbox;
    d.layout = DiscLayout::xboxDump;
    d.executable = DiscExecutable::xbe;
    d.hasTitleId = true;
    d.titleId = 0xFFFFFFFF;
    d.titleName = repeat("\xc3\x9c", 40); // 40 UTF-16 characters, all wide in UTF-8
    d.hasCertificateDisc = true;
    d.certificateDisc = 0xFFFFFFFF;
    return d;
}

DiscIdentity ofKind(DiscKind kind)
{
    DiscIdentity d;
    d.kind = kind;
    if (kind == DiscKind::unreadable) {
        d.failure = failureSaying("Permission denied");
    }
    return d;
}

const IdentityCase kIdentities[] = {
    {"Disc 2 of 2", xexDisc(2, 2), ""},
    {"Disc 255 of 255", xexDisc(255, 255), ""},
    {"Disc 1 of 2", xexDisc(1, 2), ""},
    {"another title", xexDisc(2, 2, 0x4D530004), "5A440002"},
    {"disc number unknown", xexDisc(0, 0), ""},
    {"original Xbox, longest title name", xbeDisc(), ""},
    {"not an Xbox image", ofKind(DiscKind::notXbox), ""},
    {"cut off", ofKind(DiscKind::cutOff), ""},
    {"unreadable", ofKind(DiscKind::unreadable), ""},
};

// The disc sentence for a long-named image the reader described.
std::string identifiedSentence(Launcher& l, const std::string& root, const IdentityCase& c,
                               bool built)
{
    l.isoIdentity = c.identity;
    l.expectedTitleId = c.expectedTitle;
    const std::string text = discSentence(l, root, kLongName, built);
    l.isoIdentity.reset();
    l.expectedTitleId.clear();
    return text;
}

// A path as long as a manifest may list, of names with no space to break
// at: what a damaged image's sentence names.
const std::string kLongDiscPath = repeat(std::string(200, 'd') + "/", 3) + "intro_movie.bik";

// The disc check's states, each at its widest: the largest figures, a
// damaged file with the longest path, an unreadable image's longest reason.
struct CheckState {
    const char* name;
    void (*set)(DiscCheckRun& run);
};

void runningAt(DiscCheckRun& run, uint64_t leftMs)
{
    run.job = std::make_shared<DiscCheckJob>(); // never started: the state alone counts
    run.checking = true;
    run.total = 100;
    run.done = 99;
    run.rateFrom = 0;
    run.doneFrom = 0;
    run.readAt = leftMs == 0 ? 0 : 99 * leftMs;
}

void answered(DiscCheckRun& run, DiscCheckKind kind, DiscFileFault fault)
{
    DiscCheckOutcome outcome;
    outcome.checked = true;
    outcome.answer.kind = kind;
    outcome.answer.file = kLongDiscPath;
    outcome.answer.fault = fault;
    outcome.answer.problem = DiscCheckProblem::tooLarge;
    run.outcome = outcome;
}

const CheckState kCheckStates[] = {
    {"checking, no time left yet", [](DiscCheckRun& r) { runningAt(r, 0); }},
    {"checking, hours left", [](DiscCheckRun& r) { runningAt(r, 99 * 3600 * 1000); }},
    {"checking, drive silent",
     [](DiscCheckRun& r) {
         runningAt(r, 0);
         r.silent = true;
     }},
    {"verified",
     [](DiscCheckRun& r) { answered(r, DiscCheckKind::verified, DiscFileFault::none); }},
    {"damaged, differs",
     [](DiscCheckRun& r) { answered(r, DiscCheckKind::damaged, DiscFileFault::differs); }},
    {"damaged, missing",
     [](DiscCheckRun& r) { answered(r, DiscCheckKind::damaged, DiscFileFault::missing); }},
    {"damaged, wrong size",
     [](DiscCheckRun& r) { answered(r, DiscCheckKind::damaged, DiscFileFault::wrongSize); }},
    {"damaged, cut off",
     [](DiscCheckRun& r) { answered(r, DiscCheckKind::damaged, DiscFileFault::cutOff); }},
    {"unknown release",
     [](DiscCheckRun& r) { answered(r, DiscCheckKind::unknownRelease, DiscFileFault::none); }},
    {"could not be checked",
     [](DiscCheckRun& r) { answered(r, DiscCheckKind::unreadable, DiscFileFault::none); }},
};

// The disc sentence of a long-named
// image with the longest title name, in the check's state `c`.
std::string checkedText(Launcher& l, const std::string& root, const CheckState& c)
{
    l.isoPath = root + "/" + kLongName;
    DiscIdentity identity;
    identity.kind = DiscKind::xbox;
    identity.executable = DiscExecutable::xbe;
    identity.hasTitleId = true;
    identity.titleId = 0xFFFFFFFF;
    identity.titleName = repeat("\xc3\x9c", 40);
    identity.hasCertificateDisc = true;
    identity.certificateDisc = 0xFFFFFFFF;
    l.isoIdentity = identity;
    l.discCheck = std::make_shared<DiscCheckRun>();
    l.discCheck->path = l.isoPath;
    c.set(*l.discCheck);
    const std::string text = discStatusText(l);
    l.discCheck.reset();
    l.isoIdentity.reset();
    l.isoPath.clear();
    return text;
}

// The failure a build with `lastLine` as its log's end reports.
std::string failureWith(Launcher& l, const std::string& root, const std::string& lastLine)
{
    writeFile(root + "/private/build.log", "step 1\n" + lastLine + "\n");
    return shown(buildFailureMessage(l.gameRoot));
}

std::vector<MessageCase> allMessages()
{
    std::vector<MessageCase> m = {
        // The Game tab and what its rows and the sidebar's button answer.
        {"no disc, not built", [](Launcher& l, const std::string&) { return discStatusText(l); },
         kTabs},
        {"long disc name, not built",
         [](Launcher& l, const std::string& r) { return discSentence(l, r, kLongName, false); },
         kTabs},
        {"long disc name, built",
         [](Launcher& l, const std::string& r) { return discSentence(l, r, kLongName, true); },
         kTabs},
        {"spaced disc name, built",
         [](Launcher& l, const std::string& r) { return discSentence(l, r, kSpacedName, true); },
         kTabs},
        {"low space, widest sizes",
         [](Launcher&, const std::string&) {
             return shown(lowSpaceRefusal(999'949'000'000ull, 999'949'000'000ull));
         },
         kTabs},
        {"low space, disc sizes",
         [](Launcher&, const std::string&) {
             return shown(lowSpaceRefusal(999'900'000ull, 7'900'000'000ull));
         },
         kTabs},
        {"missing build script",
         [](Launcher&, const std::string& r) {
             return shown(buildScriptProblem(r + "/nowhere", "build_steamdeck.sh"));
         },
         kTabs},
        {"build script not executable",
         [](Launcher&, const std::string& r) {
             writeFile(r + "/build_steamdeck.sh", "#!/bin/sh\n", 0644);
             return shown(buildScriptProblem(r, "build_steamdeck.sh"));
         },
         kTabs},
        {"build start failed",
         [](Launcher&, const std::string&) { return shown(buildStartFailedMessage(kLongError)); },
         kTabs},
        {"confirm reset",
         [](Launcher&, const std::string&) { return shown(confirmResetMessage("Gameplay")); },
         kTabs},
        {"defaults restored",
         [](Launcher&, const std::string&) { return shown(defaultsRestoredMessage("Gameplay")); },
         kTabs},
        {"update script missing",
         [](Launcher&, const std::string& r) {
             return shown(scriptProblem(r + "/" + kUpdateScriptName, kUpdateScriptName, false)
                              .value_or(Message{}));
         },
         kTabs},
        {"no python",
         [](Launcher&, const std::string&) { return shown(said(MessageId::noPython)); }, kTabs},
        {"update cannot run",
         [](Launcher&, const std::string&) { return shown(cannotRunUpdateMessage(kLongError)); },
         kTabs},
        {"update status, source checkout",
         [](Launcher& l, const std::string&) { return updateStatusText(l); }, kTabs},

        // Answers to keys that work on every screen, and task news that
        // arrives whatever is shown.
        {"wait for build",
         [](Launcher&, const std::string&) { return shown(said(MessageId::waitForBuild)); },
         kEvery},
        {"wait for update",
         [](Launcher&, const std::string&) { return shown(said(MessageId::waitForUpdate)); },
         kEvery},
        {"wait for task",
         [](Launcher&, const std::string&) { return shown(said(MessageId::waitForTask)); }, kEvery},
        {"build first",
         [](Launcher& l, const std::string&) {
             return std::string(refusalWords(startRefusal(l), gLanguage));
         },
         kEvery},
        {"settings block the start",
         [](Launcher& l, const std::string&) {
             l.gameBuilt = true;
             l.settingsUnreadable = true;
             const std::string text = refusalWords(startRefusal(l), gLanguage);
             l.gameBuilt = false;
             l.settingsUnreadable = false;
             return text;
         },
         kEvery},
        {"settings unreadable",
         [](Launcher&, const std::string&) { return shown(said(MessageId::settingsUnreadable)); },
         kEvery},
        {"exit armed",
         [](Launcher&, const std::string&) { return shown(said(MessageId::exitArmed)); }, kEvery},
        {"another build",
         [](Launcher&, const std::string&) { return shown(said(MessageId::buildRunsElsewhere)); },
         kEvery},
        {"build done", [](Launcher&, const std::string&) { return shown(buildDoneMessage()); },
         kEvery},
        {"build failed, long word",
         [](Launcher& l, const std::string& r) { return failureWith(l, r, kLongLogWord); }, kEvery},
        {"build failed, coloured line",
         [](Launcher& l, const std::string& r) {
             return failureWith(l, r, "\x1b[31merror:\x1b[0m\tdisc unreadable");
         },
         kEvery},
        {"build failed, empty log",
         [](Launcher& l, const std::string& r) { return failureWith(l, r, ""); }, kEvery},
        {"update failed, exit code",
         [](Launcher&, const std::string&) { return shown(updateFailedMessage("", 255)); }, kEvery},
        {"update failed, long word",
         [](Launcher&, const std::string&) { return shown(updateFailedMessage(kLongLogWord, 1)); },
         kEvery},
        {"updated",
         [](Launcher&, const std::string&) { return shown(updatedMessage(kLongVersion)); }, kEvery},
        {"version available",
         [](Launcher&, const std::string&) { return shown(versionAvailableMessage(kLongVersion)); },
         kEvery},
        {"latest version",
         [](Launcher&, const std::string&) { return shown(said(MessageId::latestVersion)); },
         kEvery},
        {"rename the disc",
         [](Launcher&, const std::string&) { return shown(said(MessageId::renameDisc)); }, kEvery},
        {"not a disc",
         [](Launcher&, const std::string&) { return shown(said(MessageId::notADisc)); }, kEvery},
        {"no dialog",
         [](Launcher&, const std::string&) { return shown(said(MessageId::noDialog)); }, kEvery},
        {"dialog open",
         [](Launcher&, const std::string&) { return shown(said(MessageId::dialogOpen)); }, kEvery},
        {"checking a long name",
         [](Launcher&, const std::string&) { return shown(checkingDiscMessage(kLongName)); },
         kEvery},
        {"waiting for a drive",
         [](Launcher&, const std::string&) { return shown(waitingForDriveMessage(kLongName)); },
         kEvery},
        {"drive not answering",
         [](Launcher&, const std::string&) { return shown(driveNotAnsweringMessage(kSpacedName)); },
         kEvery},
        {"disc gone",
         [](Launcher&, const std::string&) { return shown(discGoneMessage(kLongName)); }, kEvery},
        {"nothing to copy",
         [](Launcher&, const std::string&) { return shown(said(MessageId::nothingToCopy)); },
         kEvery},
        {"clipboard failed",
         [](Launcher&, const std::string&) { return shown(clipboardFailedMessage(kLongError)); },
         kEvery},
        {"copied", [](Launcher&, const std::string&) { return shown(copiedLinesMessage(200)); },
         kEvery},
    };
    // What the reader says of the chosen image, in the disc sentence, and
    // the first Build press's warning on a doubtful one.
    for (const IdentityCase& c : kIdentities) {
        for (const bool built : {false, true}) {
            m.push_back({c.name,
                         [&c, built](Launcher& l, const std::string& r) {
                             return identifiedSentence(l, r, c, built);
                         },
                         kTabs});
        }
        if (!isEmpty(discWarningText(c.identity, c.expectedTitle))) {
            m.push_back({c.name,
                         [&c](Launcher&, const std::string&) {
                             return shown(discWarningText(c.identity, c.expectedTitle));
                         },
                         kTabs});
        }
    }
    // The disc check's sentence in each state, and what it answers a first
    // Build press.
    for (const CheckState& c : kCheckStates) {
        m.push_back({c.name,
                     [&c](Launcher& l, const std::string& r) { return checkedText(l, r, c); },
                     kTabs});
        DiscCheckRun run;
        c.set(run);
        if (const std::string warning = words(discCheckWarning(run, kLongName)); !warning.empty()) {
            m.push_back(
                {c.name, [warning](Launcher&, const std::string&) { return warning; }, kTabs});
        }
    }
    // What every row and every tab does, as the footer describes them.
    for (const SettingDef& def : kSettingDefs) {
        if (def.description[0] == '\0') {
            continue; // the disc row shows the disc sentence, above
        }
        m.push_back({def.label,
                     [&def](Launcher&, const std::string&) {
                         return std::string(translate(gLanguage, def.description));
                     },
                     kTabs});
    }
    for (const TabDef& def : kTabDefs) {
        m.push_back({def.label,
                     [&def](Launcher&, const std::string&) {
                         return std::string(translate(gLanguage, def.description));
                     },
                     kTabs});
    }
    return m;
}

struct Device {
    const char* name;
    bool usingGamepad;
    bool playStation;
};
constexpr Device kDevices[] = {
    {"keyboard", false, false}, {"Xbox pad", true, false}, {"PlayStation pad", true, true}};

struct MessageTest : ScreenTest {
    std::vector<Drawn> drawn; // the texts of the last frame painted
    void TearDown() override
    {
        setTextObserver(nullptr);
        setTranslationHook(nullptr);
        gLanguage = kEnglish;
    }

    // Paints a frame with `message` as the status and returns the lines the
    // footer drew on its left, top to bottom.
    std::vector<Drawn> footerLines(const std::string& message)
    {
        l.statusMessage = shownAs(message);
        drawn = drawnTexts(app);
        EXPECT_TRUE(footerShowsStatus(l));
        std::vector<Drawn> lines;
        for (const Drawn& d : drawn) {
            if (d.x == kListLeft && d.y >= kFooterBar.y) {
                lines.push_back(d);
            }
        }
        return lines;
    }

    // Where a description line must end: left of what stands level with
    // it, the hint (the texts in the bar that end at the list's right edge:
    // its one line, either of its two, or the bar's last line when it
    // stands on its own) and the Log button beside a build failure.
    float descriptionEnd(const Drawn& line) const
    {
        const auto beside = [&line](float y, float h) { return line.y < y + h && y < line.y + 8; };
        float end = kListRight;
        for (const Drawn& d : drawn) {
            if (d.y > kFooterBar.y && d.x > kListLeft && d.x + textWidth(d.text) == kListRight &&
                beside(d.y, 8)) {
                end = std::min(end, d.x);
            }
        }
        const SDL_FRect& log = l.hits.logRect;
        if (log.w > 0 && beside(log.y, log.h)) {
            end = std::min(end, log.x);
        }
        return end;
    }
};

// The lines read as the message: joined with a space, or with nothing
// after a line that ends in "/".
std::string joined(const std::vector<Drawn>& lines)
{
    std::string text;
    for (const Drawn& d : lines) {
        if (!text.empty() && text.back() != '/') {
            text += ' ';
        }
        text += d.text;
    }
    return text;
}

// `text` with every run of spaces as one space.
std::string oneSpaced(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c != ' ' || out.empty() || out.back() != ' ') {
            out += c;
        }
    }
    return out;
}

// The message as it may be shown: only names may be shortened in their
// middle (kNameGap stands for what was left out), so the shown pieces
// between the gaps are the message's start, its end and, in order, parts
// between them; nothing is cut off at the end.
::testing::AssertionResult readsAs(const std::string& shownText, const std::string& messageText)
{
    std::string shown = oneSpaced(shownText);
    std::string message = oneSpaced(messageText);
    // "Checking NAME..." ends in dots of its own.
    if (message.ends_with(kNameGap) && shown.ends_with(kNameGap)) {
        shown.resize(shown.size() - kNameGap.size());
        message.resize(message.size() - kNameGap.size());
    }
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t gap = shown.find(kNameGap); gap != std::string::npos;
         gap = shown.find(kNameGap, start)) {
        pieces.push_back(shown.substr(start, gap - start));
        start = gap + kNameGap.size();
    }
    pieces.push_back(shown.substr(start));
    bool fits = message.starts_with(pieces.front()) && message.ends_with(pieces.back()) &&
                (pieces.size() == 1 ? shown == message : !pieces.back().empty());
    size_t at = 0;
    for (const std::string& piece : pieces) {
        const size_t found = message.find(piece, at);
        fits = fits && found != std::string::npos;
        at = found == std::string::npos ? at : found + piece.size();
    }
    if (fits) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "shown \"" << shown << "\"\n for \"" << message << "\"";
}

// A language of kLanguages, or the pseudo-language.
constexpr int32_t kPseudoLanguage = -1;

struct MessageInLanguage : MessageTest, ::testing::WithParamInterface<int32_t> {};

TEST_P(MessageInLanguage, EveryMessageReachesThePlayerWholeOnEveryScreenWithEveryHint)
{
    if (GetParam() == kPseudoLanguage) {
        setTranslationHook(pseudoTranslation);
    }
    gLanguage = GetParam() == kPseudoLanguage ? kEnglish : GetParam();
    l.choices[displayLanguage] = gLanguage + 1;
    const std::vector<MessageCase> messages = allMessages();
    for (const Device& device : kDevices) {
        SCOPED_TRACE(device.name);
        SDL_JoystickID pad = 0;
        if (device.playStation) {
            pad = attachVirtualPad(0x054c, 0x0ce6, nullptr);
            app.frames(1); // the loop opens it
        }
        for (const unsigned screen : {kTabs, kPicker, kLogViewer}) {
            SCOPED_TRACE(screen == kTabs ? "tabs" : screen == kPicker ? "picker" : "log viewer");
            for (const MessageCase& message : messages) {
                if ((message.screens & screen) == 0) {
                    continue;
                }
                SCOPED_TRACE(message.name);
                const std::string text = message.make(l, root.path);
                ASSERT_FALSE(text.empty());
                l.usingGamepad = device.usingGamepad;
                l.picker.open = screen == kPicker;
                l.logViewer.open = screen == kLogViewer;
                const std::vector<Drawn> lines = footerLines(text);
                ASSERT_FALSE(lines.empty());
                EXPECT_LE(lines.size(), kFooterLines);
                EXPECT_TRUE(readsAs(joined(lines), text));
                for (const Drawn& line : lines) {
                    EXPECT_GE(line.y, kFooterBar.y + 2) << line.text;
                    EXPECT_LE(line.y + 8, kFooterBar.y + kFooterBar.h - 2) << line.text;
                    EXPECT_LE(line.x + textWidth(line.text), descriptionEnd(line) - 8) << line.text;
                }
                l.picker.open = false;
                l.logViewer.open = false;
            }
        }
        if (pad != 0) {
            SDL_DetachVirtualJoystick(pad);
            app.frames(1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MessageInLanguage,
                         ::testing::Range(kPseudoLanguage, kLanguageCount),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == kPseudoLanguage ? std::string("pseudo")
                                    : std::string(kLanguages[info.param].code) == "pt-BR"
                                        ? std::string("ptBR")
                                        : std::string(kLanguages[info.param].code);
                         });

} // namespace
