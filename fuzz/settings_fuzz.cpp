// libFuzzer target for the settings scanner and readers. Besides looking
// for crashes and undefined behaviour it checks two promises the saver
// relies on: a scanned list written out scans back to the same list, and
// a file written from what was loaded loads back the same settings.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_file.h"

namespace {

bool sameFields(const std::vector<JsonField>& a, const std::vector<JsonField>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].rawValue != b[i].rawValue) {
            return false;
        }
    }
    return true;
}

void exerciseReaders(const std::vector<JsonField>& fields)
{
    for (const JsonField& field : fields) {
        (void)readInt(fields, field.key, 0);
        (void)readBool(fields, field.key, false);
        (void)readString(fields, field.key, "");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<JsonField> fields;
    const bool complete = scanJsonObject(text, fields);
    exerciseReaders(fields);
    if (!complete) {
        return 0;
    }

    std::vector<JsonField> rescanned;
    if (!scanJsonObject(formatSettingsFile(fields), rescanned) || !sameFields(fields, rescanned)) {
        std::abort();
    }

    const LauncherSettings loaded = settingsFromFields(fields);
    setLauncherFields(fields, loaded);
    std::vector<JsonField> saved;
    if (!scanJsonObject(formatSettingsFile(fields), saved) ||
        !(settingsFromFields(saved) == loaded)) {
        std::abort();
    }
    return 0;
}
