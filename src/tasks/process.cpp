// Stand-in until the task issue lands.
#include "tasks/process.h"

#include "app/launcher.h"

SDL_Process* startLoggedScript(const std::string&, const std::string&, const std::string&, int32_t*)
{
    return nullptr;
}
SDL_Process* startCapturedScript(const std::string&, const std::string&, const std::string&)
{
    return nullptr;
}
bool pollProcess(SDL_Process*, int*)
{
    return false;
}
std::string collectOutput(SDL_Process*)
{
    return {};
}
void killAndReap(SDL_Process*) {}
void stopBuild(Launcher& launcher)
{
    launcher.progressLine.clear();
    launcher.exitArmed = false;
}
