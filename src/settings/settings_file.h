// The settings file: a flat JSON object read with a tolerant scanner and
// written by merging the launcher's keys into whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/file_replace.h"

struct LauncherSettings {
    int32_t height = 0;
    std::string displayMode = "borderless";
    int32_t msaa = 8;
    bool smaa = true;
    std::string sharpen = "off";
    bool ambientOcclusion = false;
    bool lightingPerPixel = false;
    std::string screen = "16:9";
    int32_t fps = 60;
    bool surround = false;
    bool hitVoices = true;
    std::string hitVoiceVolume = "normal";
    bool skipIntro = false;
    bool checkUpdates = true;
    bool unlockAll = true;
    bool randomCpuCostumes = false;
    bool freeCamera = false;
    bool dedicationCard = true;
    int32_t keyboardPort = 0;
    std::string textureDump = "off";
    std::string gameSource;
    // The player's language as the file has it: "auto", a language code, a
    // word this launcher does not know (kept as it is), or empty when the
    // file has no such key. Only "auto" and known codes are written.
    std::string language;

    bool operator==(const LauncherSettings&) const = default;
};

// One entry of the object as scanned: the key's bytes between its quotes
// (undecoded) and the value's text exactly as in the file.
struct JsonField {
    std::string key;
    std::string rawValue;
};

bool scanJsonObject(std::string_view text, std::vector<JsonField>& fields);
const JsonField* findField(const std::vector<JsonField>& fields, std::string_view key);
int32_t readInt(const std::vector<JsonField>& fields, std::string_view key, int32_t fallback);
bool readBool(const std::vector<JsonField>& fields, std::string_view key, bool fallback);
std::string readString(const std::vector<JsonField>& fields, std::string_view key,
                       const std::string& fallback);
void setField(std::vector<JsonField>& fields, std::string_view key, std::string rawValue);

// The launcher's keys of the settings file, in the order a file written from
// nothing has them.
std::vector<std::string_view> storedSettingKeys();
// The settings file as this launcher read it at start, and which of the
// launcher's keys it has changed since. Another launcher on the same game
// may have saved meanwhile: a key this one did not change keeps what the
// file holds at save time, wherever that differs from what was read.
struct SettingsBase {
    std::vector<JsonField> loadedFields; // no entries when there was no file
    std::vector<std::string> changedKeys;
};
// Merges the launcher's keys into a scanned list, in the order a file
// written from nothing has them; keys whose condition is false are left as
// the list has them. With a `base`, so are the keys this launcher did not
// change and another writer did.
void setLauncherFields(std::vector<JsonField>& fields, const LauncherSettings& settings,
                       const SettingsBase* base = nullptr);
// The file text for an entry list, byte for byte as the launcher writes it.
std::string formatSettingsFile(const std::vector<JsonField>& fields);
// Every key read from a scanned list, each with its own default.
LauncherSettings settingsFromFields(const std::vector<JsonField>& fields);

// Whether `text` is well-formed UTF-8 without control characters (C0, DEL
// and C1): what a JSON string holds as it is and the screen can show. A
// text value outside this is never written, and a disc image whose path is
// outside it is refused when chosen.
bool isStorableText(std::string_view text);

// The settings file of a game root: "<gameRoot>/private/launcher.json".
std::string settingsFilePath(const std::string& gameRoot);

// Larger settings files are not read (a real one is a few hundred bytes).
constexpr size_t kMaxSettingsFileBytes = size_t{16} << 20;

// What loading found. There is no `failure` when the file was read, is
// missing, or holds only white space; otherwise it says why the file
// cannot be used (it is then never overwritten) and the settings are the
// defaults.
struct SettingsLoad {
    LauncherSettings settings;
    std::optional<Failure> failure;
    std::vector<JsonField> fields; // the entries read (none unless the file scanned)
};
SettingsLoad loadSettingsFile(const std::string& path);
// The settings of loadSettingsFile, failure dropped.
LauncherSettings loadSettings(const std::string& path);
// What a save did: with no `failure` the file was replaced. A file that
// could not be read or does not scan is `unreadable` and left as it is;
// otherwise the failure is the step of writing the new file that failed
// (the old file then stays whole).
struct SettingsSave {
    std::optional<Failure> failure;
    bool unreadable = false;

    bool saved() const
    {
        return !failure.has_value();
    }
};
// Reads the file again, merges `settings` into it (keeping, with a `base`,
// what others changed meanwhile in keys this launcher did not change) and
// replaces it.
[[nodiscard]] SettingsSave saveSettings(const std::string& path, const LauncherSettings& settings,
                                        const SettingsBase* base = nullptr);

// The system calls whose order makes a save durable, replaceable so that
// tests can record and fail them. nullptr restores the system's own.
using SettingsFileCalls = FileReplaceCalls;
void setSettingsFileCalls(const SettingsFileCalls* calls);
