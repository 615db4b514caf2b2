// What the command line asks for: the two options, and a game root that is
// not a folder the launcher can use, said before anything starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "test_support.h"

namespace {

// A scratch working directory with a folder, a file and a folder named
// like an option in it.
struct CommandLineRoom {
    TempDir base;
    char* previous = SDL_GetCurrentDirectory();
    CommandLineRoom()
    {
        makeDirs(base.path + "/game");
        makeDirs(base.path + "/-dash");
        makeDirs(base.path + "/--help");
        writeFile(base.path + "/a-file", "not a folder\n");
        EXPECT_EQ(chdir(base.path.c_str()), 0);
    }
    ~CommandLineRoom()
    {
        EXPECT_EQ(chdir(previous), 0);
        SDL_free(previous);
    }
};

CommandLine commandLineOf(const std::vector<const char*>& args)
{
    std::vector<char*> argv{const_cast<char*>("launcher")};
    for (const char* arg : args) {
        argv.push_back(const_cast<char*>(arg));
    }
    argv.push_back(nullptr);
    return readCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

struct CommandLineCase {
    std::vector<const char*> args; // after the program name
    CommandLineAsk ask;
    std::string rootOrReason; // the game root of a run, else the reason
};

const CommandLineCase kCommandLines[] = {
    {{}, CommandLineAsk::run, "."},
    {{""}, CommandLineAsk::run, "."},
    {{"game"}, CommandLineAsk::run, "game"},
    {{"game", "--help"}, CommandLineAsk::run, "game"}, // later arguments are ignored
    {{"-dash"}, CommandLineAsk::run, "./-dash"},       // an existing folder stays a root
    {{"--help"}, CommandLineAsk::help, ""},            // even beside a folder of that name
    {{"--version"}, CommandLineAsk::version, ""},
    {{"--version", "game"}, CommandLineAsk::version, ""},
    {{"--bogus"}, CommandLineAsk::notAFolder, "No such file or directory"},
    {{"-h"}, CommandLineAsk::notAFolder, "No such file or directory"},
    {{"/no/such/folder"}, CommandLineAsk::notAFolder, "No such file or directory"},
    {{"a-file"}, CommandLineAsk::notAFolder, "Not a directory"},
    {{"a-file/game"}, CommandLineAsk::notAFolder, "Not a directory"},
    {{"missing", "--help"}, CommandLineAsk::notAFolder, "No such file or directory"},
};

TEST(CommandLine, OptionsRootsAndWhatIsNotAFolder)
{
    CommandLineRoom room;
    for (const CommandLineCase& c : kCommandLines) {
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        const CommandLine command = commandLineOf(c.args);
        EXPECT_EQ(command.ask, c.ask) << label;
        if (c.ask == CommandLineAsk::run) {
            EXPECT_EQ(command.gameRoot, c.rootOrReason) << label;
        } else if (c.ask == CommandLineAsk::notAFolder) {
            EXPECT_EQ(command.reason, c.rootOrReason) << label;
            EXPECT_EQ(command.given, c.args[0]) << label;
        }
    }
}

// Root reads every folder, so a folder the launcher could not read is one
// that nobody may not read.
TEST(CommandLine, AFolderThatCannotBeReadOrEnteredIsNotAFolder)
{
    TempDir base;
    ASSERT_EQ(chmod(base.path.c_str(), 0755), 0);
    const struct {
        const char* name;
        mode_t mode;
        const char* reason;
    } kFolders[] = {
        {"open", 0755, ""},
        {"closed", 0000, "Permission denied"},
        {"unlisted", 0311, "Permission denied"},  // entered, not read
        {"unentered", 0644, "Permission denied"}, // read, not entered
    };
    for (const auto& folder : kFolders) {
        const std::string path = base.path + "/" + folder.name;
        makeDirs(path);
        ASSERT_EQ(chmod(path.c_str(), folder.mode), 0);
        const std::string expected = folder.reason;
        EXPECT_TRUE(holdsAsNobody([&] { return notAFolderReason(path) == expected; }))
            << folder.name;
    }
}

} // namespace
