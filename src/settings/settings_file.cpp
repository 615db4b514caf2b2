// Stand-in until the settings file lands: the defaults, nothing read or
// written. Replaced by the settings-file issue.
#include "settings/settings_file.h"

bool scanJsonObject(std::string_view, std::vector<JsonField>&)
{
    return false;
}
const JsonField* findField(const std::vector<JsonField>&, std::string_view)
{
    return nullptr;
}
int32_t readInt(const std::vector<JsonField>&, std::string_view, int32_t fallback)
{
    return fallback;
}
bool readBool(const std::vector<JsonField>&, std::string_view, bool fallback)
{
    return fallback;
}
std::string readString(const std::vector<JsonField>&, std::string_view, const std::string& fallback)
{
    return fallback;
}
void setField(std::vector<JsonField>&, std::string_view, std::string) {}
LauncherSettings loadSettings(const std::string&)
{
    return {};
}
bool saveSettings(const std::string&, const LauncherSettings&)
{
    return true;
}
