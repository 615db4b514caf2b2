// Stand-in until the task issue lands.
#include "tasks/build.h"

#include "app/launcher.h"

void startBuild(Launcher& launcher)
{
    launcher.statusMessage = "Cannot start the build: not available yet";
}
void pollBuild(Launcher&) {}
void cancelBuild(Launcher& launcher)
{
    launcher.statusMessage = "Build cancelled";
}
std::string readBuildLogTail(const Launcher&)
{
    return {};
}
std::string discStatusText(const Launcher&)
{
    return {};
}
