// What the desktop's file dialog for the disc image is given: its title in
// the launcher's language, and the folder it opens in.
#include <gtest/gtest.h>

#include <string>

#include "app/disc_choice.h"
#include "core/language.h"
#include "core/launcher.h"
#include "tasks/disc_search.h"
#include "test_support.h"

namespace {

// "@" in a case stands for the fixture's base folder.
std::string at(const std::string& base, const std::string& text)
{
    // Only the first "@" is replaced, and text without one comes back unchanged, so "" stays empty
    // and "/disc2.iso" stays at the root.
    std::string out = text;
    if (const size_t mark = out.find('@'); mark != std::string::npos) {
        out.replace(mark, 1, base);
    }
    return out;
}

struct StartFolderCase {
    const char* what;
    const char* isoPath;
    const char* home;
    const char* userDirs; // the user-dirs file, "" for none
    const char* folder;   // where the dialog opens, "" for its own choice
};

// Each expected folder that isn't empty ends in a slash. Several rows rely on a path being absent:
// gone, no-home, home/Gone and bare-home/Downloads must not be created by the test below.
const StartFolderCase kStartFolders[] = {
    {"the chosen disc's folder", "@/discs/disc2.iso", "@/home", "@/dirs-fetched", "@/discs/"},
    {"a disc in the top folder", "/disc2.iso", "@/home", "", "/"},
    {"the disc's folder is gone: Downloads as the user-dirs file names it", "@/gone/disc2.iso",
     "@/home", "@/dirs-fetched", "@/home/Fetched/"},
    {"the disc's folder is a file", "@/a-file/disc2.iso", "@/home", "@/dirs-fetched",
     "@/home/Fetched/"},
    {"a relative disc path", "disc2.iso", "@/home", "@/dirs-fetched", "@/home/Fetched/"},
    {"no disc: Downloads", "", "@/home", "@/dirs-fetched", "@/home/Fetched/"},
    {"no user-dirs file: ~/Downloads", "", "@/home", "", "@/home/Downloads/"},
    {"the named Downloads folder is missing: home", "", "@/home", "@/dirs-gone", "@/home/"},
    {"no Downloads at all: home", "", "@/bare-home", "", "@/bare-home/"},
    {"no home", "", "", "", ""},
    {"a home that is not there", "", "@/no-home", "", ""},
};

TEST(IsoDialog, OpensInTheDiscsFolderElseDownloadsElseHome)
{
    TempDir base;
    makeDirs(base.path + "/discs");
    makeDirs(base.path + "/home/Downloads");
    // Fetched exists beside Downloads, so the result shows whether the user-dirs file or the plain
    // ~/Downloads fallback chose the folder.
    makeDirs(base.path + "/home/Fetched");
    makeDirs(base.path + "/bare-home");
    // A plain file where a disc's parent folder would be: the path exists but can't be opened as a
    // folder.
    writeFile(base.path + "/a-file", "");
    // The download entry comes after a comment and another entry, and $HOME is literal text here:
    // with home at base/home, "$HOME/Fetched" must come out as base/home/Fetched/.
    writeFile(base.path + "/dirs-fetched", "# written by xdg-user-dirs-update\n"
                                           "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                           "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    // Names a folder that isn't made. The case expects home itself, even though home/Downloads
    // exists.
    writeFile(base.path + "/dirs-gone", "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n");

    for (const StartFolderCase& c : kStartFolders) {
        // A fresh launcher for each case keeps one disc path from leaking into the next.
        Launcher launcher;
        launcher.isoPath = at(base.path, c.isoPath);
        PlaceSources sources;
        sources.home = at(base.path, c.home);
        sources.userDirsFile = at(base.path, c.userDirs);
        const IsoDialogSetup setup = isoDialogSetup(launcher, sources, 5000);
        EXPECT_EQ(setup.startFolder, at(base.path, c.folder)) << c.what;
    }
}

TEST(IsoDialog, TitleIsInTheLaunchersLanguage)
{
    const struct {
        const char* code;
        const char* title;
    } kTitles[] = {
        {"en", "Choose your Disc 2 image"},
        {"de", "Wähle dein Image von Disc 2"},
        {"fr", "Choisis ton image du disque 2"},
    };
    for (const auto& t : kTitles) {
        Launcher launcher;
        // The stored choice is the language's index plus one, because 0 means Auto: Deutsch, at
        // index 1, is stored as 2.
        launcher.choices[displayLanguage] = languageWithCode(t.code) + 1;
        EXPECT_EQ(isoDialogSetup(launcher, PlaceSources{}, 5000).title, t.title) << t.code;
    }
}

} // namespace
