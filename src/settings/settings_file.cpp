// The settings file: a flat JSON object read with a tolerant scanner of our
// own and written by merging the launcher's keys into whatever the file
// already holds, so keys written by the game or other tools, their order and
// their exact value text survive every save. Nothing here needs SDL.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/failure.h"
#include "core/file_replace.h"
#include "core/language.h"
#include "core/utf8.h"

namespace {

// Why a settings file is left alone, as the reason line on standard error
// gives it (besides the system's own error texts).
constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = "larger than 16 MiB";
constexpr const char* kNotAnObject = "not a complete JSON object";

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t skipSpace(std::string_view text, size_t pos)
{
    while (pos < text.size() && isJsonSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

// From just after an opening quote, finds the closing quote. A backslash
// takes the next character along unexamined, so an escaped quote never
// ends the string.
bool findStringEnd(std::string_view text, size_t pos, size_t& end)
{
    while (pos < text.size()) {
        if (text[pos] == '\\') {
            pos += 2;
        } else if (text[pos] == '"') {
            end = pos;
            return true;
        } else {
            ++pos;
        }
    }
    return false;
}

// Finds the character that ends a value: a ",", "]" or "}" outside any
// string and any nested array or object.
bool findValueEnd(std::string_view text, size_t pos, size_t& end)
{
    int64_t depth = 0;
    bool inString = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (inString) {
            if (c == '\\') {
                pos += 2;
                continue;
            }
            if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) {
                end = pos;
                return true;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            end = pos;
            return true;
        }
        ++pos;
    }
    return false;
}

std::string_view trimTrailingSpace(std::string_view text)
{
    while (!text.empty() && isJsonSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// What the reader found at the settings path.
enum class ReadResult { ok, missing, failed };

struct FileText {
    ReadResult result = ReadResult::missing;
    std::string text;
    mode_t mode = 0;                // permission bits of the file read (ok only)
    std::optional<Failure> failure; // why it could not be read (failed only)
};

// Appends everything `fd` holds, up to one byte past the size limit (so an
// oversized file shows as such even when it grew after fstat).
std::optional<Failure> readAll(int fd, std::string& text)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return lastSystemFailure();
        }
        if (got == 0) {
            return std::nullopt;
        }
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > kMaxSettingsFileBytes) {
            return failureSaying(kTooLarge);
        }
    }
}

// Reads the settings file, through a link if it is one. Only a regular file
// of sane size counts: a device (a link to /dev/zero) would never end, a
// FIFO would block start-up, and neither may pass for a file the saver can
// replace. The open does not block, so a FIFO is seen for what it is.
FileText readSettingsText(const std::string& path)
{
    FileText file;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Nothing at the path (or a path through a plain file, where
        // nothing can be either): the first save creates it.
        if (errno == ENOENT || errno == ENOTDIR) {
            file.result = ReadResult::missing;
        } else {
            file.result = ReadResult::failed;
            file.failure = lastSystemFailure();
        }
        return file;
    }
    struct stat info {};
    file.result = ReadResult::failed;
    if (fstat(fd, &info) != 0) {
        file.failure = lastSystemFailure();
    } else if (!S_ISREG(info.st_mode)) {
        file.failure = failureSaying(kNotRegular);
    } else if (static_cast<uint64_t>(info.st_size) > kMaxSettingsFileBytes) {
        file.failure = failureSaying(kTooLarge);
    } else {
        file.failure = readAll(fd, file.text);
        if (!file.failure) {
            file.result = ReadResult::ok;
            file.mode = info.st_mode & 0777;
        }
    }
    close(fd);
    return file;
}

bool holdsOnlySpace(std::string_view text)
{
    return skipSpace(text, 0) == text.size();
}

std::string encodeInt(int32_t value)
{
    return std::to_string(value);
}

std::string encodeBool(bool value)
{
    return value ? "true" : "false";
}

std::string encodeText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

// after a bounded number of steps; the read then reports it.
std::string resolveLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(static_cast<size_t>(info.st_size) + 256, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
            return path;
        }
        target.resize(static_cast<size_t>(length));
        path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
    }
    return path;
}

} // namespace

bool isStorableText(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint = 0;
        const size_t length = utf8SequenceLength(text, i, &codePoint);
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        if (length == 0 || control) {
            return false;
        }
        i += length;
    }
    return true;
}

namespace {

// The stored forms whose file text is not the member's own.
std::string lightingText(const LauncherSettings& s)
{
    return encodeText(s.lightingPerPixel ? "per-pixel" : "original");
}
void readLighting(const std::vector<JsonField>& fields, LauncherSettings& s)
{
    s.lightingPerPixel = readString(fields, "lighting", "original") == "per-pixel";
}
std::string widescreenText(const LauncherSettings& s)
{
    return encodeBool(s.screen != "4:3");
}
// A file that says it is not widescreen means 4:3, whatever its screen says.
void readScreen(const std::vector<JsonField>& fields, LauncherSettings& s)
{
    s.screen = readBool(fields, "widescreen", true) ? readString(fields, "screen", "16:9") : "4:3";
}
// Only the three modes the game knows; anything else is borderless.
void readDisplayMode(const std::vector<JsonField>& fields, LauncherSettings& s)
{
    s.displayMode = readString(fields, "displayMode", LauncherSettings{}.displayMode);
    if (s.displayMode != "windowed" && s.displayMode != "fullscreen") {
        s.displayMode = "borderless";
    }
}
// Ports 0 to 3; the file's own number outside them is port 0.
std::string keyboardPortText(const LauncherSettings& s)
{
    return encodeInt(s.keyboardPort & 3);
}
void readKeyboardPort(const std::vector<JsonField>& fields, LauncherSettings& s)
{
    s.keyboardPort = readInt(fields, "keyboardPort", LauncherSettings{}.keyboardPort);
    if (s.keyboardPort < 0 || s.keyboardPort > 3) {
        s.keyboardPort = 0;
    }
}
// With hit voices off the volume is left as the file has it, so turning
// them back on later finds the old volume.
bool hitVoicesOn(const LauncherSettings& s)
{
    return s.hitVoices;
}
bool hasGameSource(const LauncherSettings& s)
{
    return !s.gameSource.empty();
}

// A language the launcher chose; a missing key or a word it does not know
// is left as the file has it.
bool isLanguageChoice(const LauncherSettings& s)
{
    return s.language == "auto" || languageWithCode(s.language) >= 0;
}

// One key of the settings file: its spelling, the member it is read into
// and written from (by the member's type: a number, a flag or a text), and
// for the keys whose file form differs from the member, their own writer
// and reader. The rows are in the order a file written from nothing has
// its keys; a key whose `written` condition is false is left as the file
// has it.
struct StoredKey {
    const char* key;
    int32_t LauncherSettings::*number = nullptr;
    bool LauncherSettings::*flag = nullptr;
    std::string LauncherSettings::*text = nullptr;
    bool (*written)(const LauncherSettings&) = nullptr;
    std::string (*write)(const LauncherSettings&) = nullptr;
    void (*read)(const std::vector<JsonField>&, LauncherSettings&) = nullptr;
};

using S = LauncherSettings;
const StoredKey kStoredKeys[] = {
    {"height", &S::height},
    {"displayMode", nullptr, nullptr, &S::displayMode, nullptr, nullptr, readDisplayMode},
    {"msaa", &S::msaa},
    {"smaa", nullptr, &S::smaa},
    {"sharpen", nullptr, nullptr, &S::sharpen},
    {"ambientOcclusion", nullptr, &S::ambientOcclusion},
    {"lighting", nullptr, nullptr, nullptr, nullptr, lightingText, readLighting},
    // Read together with "screen".
    {"widescreen", nullptr, nullptr, nullptr, nullptr, widescreenText, nullptr},
    {"screen", nullptr, nullptr, &S::screen, nullptr, nullptr, readScreen},
    {"fps", &S::fps},
    {"skipIntro", nullptr, &S::skipIntro},
    {"checkUpdates", nullptr, &S::checkUpdates},
    {"unlockAll", nullptr, &S::unlockAll},
    {"surround", nullptr, &S::surround},
    {"hitVoices", nullptr, &S::hitVoices},
    {"hitVoiceVolume", nullptr, nullptr, &S::hitVoiceVolume, hitVoicesOn},
    {"freeCamera", nullptr, &S::freeCamera},
    {"randomCpuCostumes", nullptr, &S::randomCpuCostumes},
    {"dedicationCard", nullptr, &S::dedicationCard},
    {"textureDump", nullptr, nullptr, &S::textureDump},
    {"keyboardPort", nullptr, nullptr, nullptr, nullptr, keyboardPortText, readKeyboardPort},
    {"game_source", nullptr, nullptr, &S::gameSource, hasGameSource},
    {"language", nullptr, nullptr, &S::language, isLanguageChoice},
};

std::string storedText(const StoredKey& k, const LauncherSettings& s)
{
    if (k.write != nullptr) {
        return k.write(s);
    }
    if (k.number != nullptr) {
        return encodeInt(s.*k.number);
    }
    return k.flag != nullptr ? encodeBool(s.*k.flag) : encodeText(s.*k.text);
}

void readStored(const StoredKey& k, const std::vector<JsonField>& fields, LauncherSettings& s)
{
    const LauncherSettings defaults;
    if (k.read != nullptr) {
        k.read(fields, s);
    } else if (k.number != nullptr) {
        s.*k.number = readInt(fields, k.key, defaults.*k.number);
    } else if (k.flag != nullptr) {
        s.*k.flag = readBool(fields, k.key, defaults.*k.flag);
    } else if (k.text != nullptr) {
        s.*k.text = readString(fields, k.key, defaults.*k.text);
    }
}

} // namespace

std::vector<std::string_view> storedSettingKeys()
{
    std::vector<std::string_view> keys;
    for (const StoredKey& k : kStoredKeys) {
        keys.push_back(k.key);
    }
    return keys;
}

namespace {

// Whether another writer changed `key` since `base` was read: the file
// holds it now, and held it with other text then, or not at all. A key the
// file lacks now is written as from nothing.
bool changedElsewhere(const std::vector<JsonField>& fields, const SettingsBase& base,
                      std::string_view key)
{
    const JsonField* now = findField(fields, key);
    if (now == nullptr) {
        return false;
    }
    const JsonField* then = findField(base.loadedFields, key);
    return then == nullptr || then->rawValue != now->rawValue;
}

bool changedHere(const SettingsBase& base, std::string_view key)
{
    return std::find(base.changedKeys.begin(), base.changedKeys.end(), key) !=
           base.changedKeys.end();
}

} // namespace

void setLauncherFields(std::vector<JsonField>& fields, const LauncherSettings& s,
                       const SettingsBase* base)
{
    for (const StoredKey& k : kStoredKeys) {
        // Two launchers that changed the same key: the later save wins.
        if (base != nullptr && !changedHere(*base, k.key) &&
            changedElsewhere(fields, *base, k.key)) {
            continue;
        }
        // A text that a JSON string cannot hold as it is is not written;
        // its key stays as the file has it.
        const bool storable = k.text == nullptr || isStorableText(s.*k.text);
        if ((k.written == nullptr || k.written(s)) && storable) {
            setField(fields, k.key, storedText(k, s));
        }
    }
}

bool scanJsonObject(std::string_view text, std::vector<JsonField>& fields)
{
    size_t pos = skipSpace(text, 0);
    if (pos >= text.size() || text[pos] != '{') {
        return false;
    }
    ++pos;
    for (;;) {
        pos = skipSpace(text, pos);
        if (pos >= text.size()) {
            return false;
        }
        if (text[pos] == '}') {
            return true;
        }
        if (text[pos] != '"') {
            return false;
        }
        const size_t keyStart = pos + 1;
        size_t keyEnd = 0;
        if (!findStringEnd(text, keyStart, keyEnd)) {
            return false;
        }
        pos = skipSpace(text, keyEnd + 1);
        if (pos >= text.size() || text[pos] != ':') {
            return false;
        }
        pos = skipSpace(text, pos + 1);
        if (pos >= text.size()) {
            return false;
        }
        size_t valueEnd = 0;
        if (!findValueEnd(text, pos, valueEnd)) {
            return false;
        }
        const std::string_view value = trimTrailingSpace(text.substr(pos, valueEnd - pos));
        // A key without a value ("a": }) is no object: written back it
        // would be invalid JSON.
        if (value.empty()) {
            return false;
        }
        fields.push_back(
            {std::string(text.substr(keyStart, keyEnd - keyStart)), std::string(value)});
        if (text[valueEnd] == '}') {
            return true;
        }
        // A "]" at depth 0 ends the value just like a comma.
        pos = valueEnd + 1;
    }
}

const JsonField* findField(const std::vector<JsonField>& fields, std::string_view key)
{
    for (const JsonField& field : fields) {
        if (field.key == key) {
            return &field;
        }
    }
    return nullptr;
}

int32_t readInt(const std::vector<JsonField>& fields, std::string_view key, int32_t fallback)
{
    const JsonField* field = findField(fields, key);
    if (field == nullptr) {
        return fallback;
    }
    std::string_view raw = field->rawValue;
    bool negative = false;
    if (!raw.empty() && (raw.front() == '-' || raw.front() == '+')) {
        negative = raw.front() == '-';
        raw.remove_prefix(1);
    }
    if (raw.empty()) {
        return fallback;
    }
    // Accumulated as a magnitude; one past INT32_MAX is still allowed so
    // that the most negative value parses.
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    for (const char c : raw) {
        if (c < '0' || c > '9') {
            return fallback;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit) {
            return fallback;
        }
    }
    if (!negative && magnitude == kLimit) {
        return fallback;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

bool readBool(const std::vector<JsonField>& fields, std::string_view key, bool fallback)
{
    const JsonField* field = findField(fields, key);
    if (field == nullptr) {
        return fallback;
    }
    if (field->rawValue == "true") {
        return true;
    }
    if (field->rawValue == "false") {
        return false;
    }
    return fallback;
}

std::string readString(const std::vector<JsonField>& fields, std::string_view key,
                       const std::string& fallback)
{
    const JsonField* field = findField(fields, key);
    if (field == nullptr) {
        return fallback;
    }
    const std::string_view raw = field->rawValue;
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') {
        return fallback;
    }
    const std::string_view inner = raw.substr(1, raw.size() - 2);
    std::string text;
    text.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\\') {
            text += inner[i];
            continue;
        }
        // Only the escapes the writer can produce (and "\/") are decoded;
        // anything else would need a real JSON decoder, so the whole value
        // falls back rather than being half understood.
        if (i + 1 == inner.size()) {
            return fallback;
        }
        const char next = inner[i + 1];
        if (next != '"' && next != '/' && next != '\\') {
            return fallback;
        }
        text += next;
        ++i;
    }
    return text;
}

void setField(std::vector<JsonField>& fields, std::string_view key, std::string rawValue)
{
    for (JsonField& field : fields) {
        if (field.key == key) {
            field.rawValue = std::move(rawValue);
            return;
        }
    }
    fields.push_back({std::string(key), std::move(rawValue)});
}

std::string formatSettingsFile(const std::vector<JsonField>& fields)
{
    std::string out = "{\n";
    for (size_t i = 0; i < fields.size(); ++i) {
        out += i == 0 ? "  " : ",\n  ";
        out += '"';
        out += fields[i].key;
        out += "\": ";
        out += fields[i].rawValue;
    }
    out += "\n}\n";
    return out;
}

LauncherSettings settingsFromFields(const std::vector<JsonField>& fields)
{
    LauncherSettings s;
    for (const StoredKey& k : kStoredKeys) {
        readStored(k, fields, s);
    }
    return s;
}

std::string settingsFilePath(const std::string& gameRoot)
{
    return gameRoot + "/private/launcher.json";
}

SettingsLoad loadSettingsFile(const std::string& path)
{
    SettingsLoad load;
    const FileText file = readSettingsText(path);
    if (file.result == ReadResult::failed) {
        load.failure = file.failure;
        return load;
    }
    std::vector<JsonField> fields;
    if (file.result == ReadResult::missing || !scanJsonObject(file.text, fields)) {
        // Nothing but white space is a file the save may fill.
        if (file.result == ReadResult::ok && !holdsOnlySpace(file.text)) {
            load.failure = failureSaying(kNotAnObject);
        }
        return load;
    }
    load.settings = settingsFromFields(fields);
    load.fields = std::move(fields);
    return load;
}

LauncherSettings loadSettings(const std::string& path)
{
    return loadSettingsFile(path).settings;
}

SettingsSave saveSettings(const std::string& path, const LauncherSettings& settings,
                          const SettingsBase* base)
{
    const std::string target = resolveLinks(path);
    const FileText file = readSettingsText(target);
    std::vector<JsonField> fields;
    SettingsSave save;
    // A file we cannot read or make sense of may hold the player's or the
    // game's data; it is never replaced.
    if (file.failure) {
        save.failure = file.failure;
    } else if (file.result == ReadResult::ok && !holdsOnlySpace(file.text) &&
               !scanJsonObject(file.text, fields)) {
        save.failure = failureSaying(kNotAnObject);
    }
    if (save.failure) {
        save.unreadable = true;
        return save;
    }
    setLauncherFields(fields, settings, base);
    save.failure = replaceFile(target, formatSettingsFile(fields),
                               file.result == ReadResult::ok ? std::optional<mode_t>(file.mode)
                                                             : std::nullopt);
    return save;
}

void setSettingsFileCalls(const SettingsFileCalls* calls)
{
    setFileReplaceCalls(calls);
}
