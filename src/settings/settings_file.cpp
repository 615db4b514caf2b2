// The settings file: a flat JSON object read with a tolerant scanner of our
// own and written by merging the launcher's keys into whatever the file
// already holds, so keys written by the game or other tools, their order and
// their exact value text survive every save. Nothing here needs SDL.
#include "settings/settings_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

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

enum class ReadResult { ok, cannotOpen, readError };

ReadResult readWholeFile(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return ReadResult::cannotOpen;
    }
    char buffer[16384];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    // A read that stops early (a directory, an I/O error) must not pass for
    // a short file: the saver would replace what it could not see.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? ReadResult::readError : ReadResult::ok;
}

bool holdsOnlySpace(std::string_view text)
{
    return skipSpace(text, 0) == text.size();
}

// Whether the file system says, for certain, that nothing is at `path`.
bool reportedMissing(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return status.type() == std::filesystem::file_type::not_found;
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

bool writeWholeFile(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes reach the disk only here; a full disk may show first
    // at the close.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::remove(path.c_str());
    }
    return ok;
}

} // namespace

void setLauncherFields(std::vector<JsonField>& fields, const LauncherSettings& s)
{
    setField(fields, "height", encodeInt(s.height));
    setField(fields, "displayMode", encodeText(s.displayMode));
    setField(fields, "msaa", encodeInt(s.msaa));
    setField(fields, "smaa", encodeBool(s.smaa));
    setField(fields, "sharpen", encodeText(s.sharpen));
    setField(fields, "ambientOcclusion", encodeBool(s.ambientOcclusion));
    setField(fields, "lighting", encodeText(s.lightingPerPixel ? "per-pixel" : "original"));
    setField(fields, "widescreen", encodeBool(s.screen != "4:3"));
    setField(fields, "screen", encodeText(s.screen));
    setField(fields, "fps", encodeInt(s.fps));
    setField(fields, "skipIntro", encodeBool(s.skipIntro));
    setField(fields, "checkUpdates", encodeBool(s.checkUpdates));
    setField(fields, "unlockAll", encodeBool(s.unlockAll));
    setField(fields, "surround", encodeBool(s.surround));
    setField(fields, "hitVoices", encodeBool(s.hitVoices));
    // With hit voices off the volume is left as the file has it, so turning
    // them back on later finds the old volume.
    if (s.hitVoices) {
        setField(fields, "hitVoiceVolume", encodeText(s.hitVoiceVolume));
    }
    setField(fields, "freeCamera", encodeBool(s.freeCamera));
    setField(fields, "randomCpuCostumes", encodeBool(s.randomCpuCostumes));
    setField(fields, "dedicationCard", encodeBool(s.dedicationCard));
    setField(fields, "textureDump", encodeText(s.textureDump));
    setField(fields, "keyboardPort", encodeInt(s.keyboardPort & 3));
    if (!s.gameSource.empty()) {
        setField(fields, "game_source", encodeText(s.gameSource));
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
        fields.push_back({std::string(text.substr(keyStart, keyEnd - keyStart)),
                          std::string(trimTrailingSpace(text.substr(pos, valueEnd - pos)))});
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
    const LauncherSettings d;
    LauncherSettings s;
    s.height = readInt(fields, "height", d.height);
    s.displayMode = readString(fields, "displayMode", d.displayMode);
    if (s.displayMode != "windowed" && s.displayMode != "fullscreen") {
        s.displayMode = "borderless";
    }
    s.msaa = readInt(fields, "msaa", d.msaa);
    s.smaa = readBool(fields, "smaa", d.smaa);
    s.sharpen = readString(fields, "sharpen", d.sharpen);
    s.ambientOcclusion = readBool(fields, "ambientOcclusion", d.ambientOcclusion);
    s.lightingPerPixel = readString(fields, "lighting", "original") == "per-pixel";
    s.screen = readBool(fields, "widescreen", true) ? readString(fields, "screen", "16:9") : "4:3";
    s.fps = readInt(fields, "fps", d.fps);
    s.surround = readBool(fields, "surround", d.surround);
    s.hitVoices = readBool(fields, "hitVoices", d.hitVoices);
    s.hitVoiceVolume = readString(fields, "hitVoiceVolume", d.hitVoiceVolume);
    s.skipIntro = readBool(fields, "skipIntro", d.skipIntro);
    s.checkUpdates = readBool(fields, "checkUpdates", d.checkUpdates);
    s.unlockAll = readBool(fields, "unlockAll", d.unlockAll);
    s.randomCpuCostumes = readBool(fields, "randomCpuCostumes", d.randomCpuCostumes);
    s.freeCamera = readBool(fields, "freeCamera", d.freeCamera);
    s.dedicationCard = readBool(fields, "dedicationCard", d.dedicationCard);
    s.keyboardPort = readInt(fields, "keyboardPort", d.keyboardPort);
    if (s.keyboardPort < 0 || s.keyboardPort > 3) {
        s.keyboardPort = 0;
    }
    s.textureDump = readString(fields, "textureDump", d.textureDump);
    s.gameSource = readString(fields, "game_source", d.gameSource);
    return s;
}

LauncherSettings loadSettings(const std::string& path)
{
    std::string text;
    if (readWholeFile(path, text) != ReadResult::ok) {
        return {};
    }
    std::vector<JsonField> fields;
    if (!scanJsonObject(text, fields)) {
        return {};
    }
    return settingsFromFields(fields);
}

bool saveSettings(const std::string& path, const LauncherSettings& settings)
{
    std::vector<JsonField> fields;
    std::string text;
    switch (readWholeFile(path, text)) {
    case ReadResult::ok:
        // A file we cannot make sense of may hold the player's or the
        // game's data; it is never replaced.
        if (!holdsOnlySpace(text) && !scanJsonObject(text, fields)) {
            return false;
        }
        break;
    case ReadResult::cannotOpen:
        if (!reportedMissing(path)) {
            return false;
        }
        break;
    case ReadResult::readError:
        return false;
    }
    setLauncherFields(fields, settings);

    // Written beside the file and renamed over it, so a failure at any
    // point leaves either the old file or the new one, never half of one.
    const std::string tempPath = path + ".tmp";
    if (!writeWholeFile(tempPath, formatSettingsFile(fields))) {
        return false;
    }
    if (std::rename(tempPath.c_str(), path.c_str()) != 0) {
        std::remove(tempPath.c_str());
        return false;
    }
    return true;
}
