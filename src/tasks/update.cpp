// Stand-in until the task issue lands.
#include "tasks/update.h"

#include "app/launcher.h"

void startUpdate(Launcher&, bool) {}
void pollUpdate(Launcher&) {}
std::string updateStatusText(const Launcher&)
{
    return {};
}
void stopUpdate(Launcher&) {}
