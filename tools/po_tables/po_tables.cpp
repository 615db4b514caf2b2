// Makes the launcher's translation tables from its gettext catalogues, and
// refuses catalogues the launcher could not draw whole.
//
//   po_tables OUT.cpp TEMPLATE.pot CODE=FILE.po...
//
// Every catalogue must translate every key of the template (msgctxt and
// msgid), each with a text that is not empty, has the same {placeholders}
// as the English text, and holds only code points the debug font draws
// (0x20-0x7E and 0xA0-0xFF). A key the template does not have is refused
// too, so a stale entry cannot linger. Any fault is printed as
// "FILE:LINE: key "KEY": what" and the tool exits 1 without writing OUT.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// One message of a catalogue or template. The catalogue header is the entry whose English text is
// empty, and the checks and the generated tables pass over it.
struct PoEntry {
    int line = 0; // of its msgid
    std::string context;
    std::string english;
    std::string englishPlural;
    bool hasPlural = false;
    std::vector<std::string> texts; // msgstr, or msgstr[0], msgstr[1]
};

// Entries stay in file order. The key map made from the template points into this vector, so it
// must not change while that map is in use.
struct PoFile {
    std::string path;
    std::vector<PoEntry> entries;
};

// The faults found, each on its own line.
struct Faults {
    // Shared by the template and all catalogues; main generates the table when this is still empty
    // at the end.
    std::vector<std::string> lines;
    void add(const std::string& path, int line, const std::string& key, const std::string& what)
    {
        std::ostringstream s;
        s << path << ":" << line << ": ";
        if (!key.empty()) {
            s << "key \"" << key << "\": ";
        }
        s << what;
        lines.push_back(s.str());
    }
};

// For messages only. Lookups use the pair of context and English text, so a "|" inside either
// cannot make two keys look alike.
std::string keyName(const PoEntry& e)
{
    return e.context.empty() ? e.english : e.context + "|" + e.english;
}

// A quoted string of a .po line, its escapes undone; false when the line
// does not hold exactly one such string after `from`.
bool readQuoted(const std::string& line, size_t from, std::string& out)
{
    size_t pos = line.find_first_not_of(" \t", from);
    if (pos == std::string::npos || line[pos] != '"') {
        return false;
    }
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            // After the closing quote nothing but blanks may follow, so a second string on the
            // same line is refused.
            return line.find_first_not_of(" \t\r", pos + 1) == std::string::npos;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the escaped character, so an escaped quote does not end the string. A
        // backslash as the line's last character is refused.
        if (++pos >= line.size()) {
            return false;
        }
        switch (line[pos]) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        // Any other escape is an error rather than being copied as it stands, so it cannot reach
        // the table with a changed meaning.
        default:
            return false;
        }
    }
    return false;
}

// Which part of an entry a keyword line fills.
enum class Part { none, context, id, plural, text };

// Reads line by line, with `part` recording the last keyword seen and `target` the string it
// filled. It stops at the first malformed line, so a file yields at most one syntax fault.
bool parsePo(const std::string& path, PoFile& file, Faults& faults)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        faults.add(path, 0, "", "cannot be read");
        return false;
    }
    file.path = path;
    PoEntry entry;
    bool open = false; // an entry has begun
    Part part = Part::none;
    // Where a continuation line appends. It points into `entry` or its texts, so it must be reset
    // whenever the entry is replaced.
    std::string* target = nullptr;
    // Stores the open entry, if there is one, and returns to the starting state. With nothing open
    // it adds no entry, so several blank lines in a row do no harm.
    const auto finish = [&] {
        if (open) {
            file.entries.push_back(entry);
        }
        entry = PoEntry{};
        open = false;
        part = Part::none;
        target = nullptr;
    };
    std::string line;
    int number = 0;
    const size_t faultsBefore = faults.lines.size();
    while (std::getline(in, line)) {
        ++number;
        // getline removes just the line feed, so a file with CRLF line ends would otherwise keep a
        // carriage return on each line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            finish();
            continue;
        }
        // Skipped without ending the entry. Obsolete entries, which gettext marks with "#~",
        // disappear here too.
        if (line[first] == '#') {
            continue;
        }
        std::string value;
        // A line that starts with a quote continues the previous string: msgid "" followed by
        // "Save " and "game" gives "Save game". Without a keyword before it there is nothing to
        // extend.
        if (line[first] == '"') {
            if (target == nullptr || !readQuoted(line, first, value)) {
                faults.add(path, number, open ? keyName(entry) : "", "malformed line");
                return false;
            }
            *target += value;
            continue;
        }
        const size_t wordEnd = line.find_first_of(" \t", first);
        const std::string word = line.substr(first, wordEnd - first);
        if (wordEnd == std::string::npos || !readQuoted(line, wordEnd, value)) {
            faults.add(path, number, open ? keyName(entry) : "", "malformed line");
            return false;
        }
        // A new msgctxt or msgid after a msgstr starts the next entry even
        // without a blank line between them.
        if ((word == "msgctxt" || word == "msgid") && part == Part::text) {
            finish();
        }
        // The accepted order is an optional msgctxt, then msgid, then either msgstr or
        // msgid_plural with msgstr[0] and msgstr[1]. A third form such as msgstr[2] matches no
        // case and is refused.
        const bool inOrder = (word == "msgctxt" && part == Part::none) ||
                             (word == "msgid" && (part == Part::none || part == Part::context)) ||
                             (word == "msgid_plural" && part == Part::id) ||
                             (word == "msgstr" && part == Part::id) ||
                             (word == "msgstr[0]" && part == Part::plural) ||
                             (word == "msgstr[1]" && part == Part::text && entry.hasPlural &&
                              entry.texts.size() == 1);
        if (!inOrder) {
            faults.add(path, number, open ? keyName(entry) : "",
                       "malformed line: \"" + word + "\" out of place");
            return false;
        }
        open = true;
        if (word == "msgctxt") {
            part = Part::context;
            entry.context = value;
            target = &entry.context;
        } else if (word == "msgid") {
            part = Part::id;
            entry.line = number;
            entry.english = value;
            target = &entry.english;
        } else if (word == "msgid_plural") {
            part = Part::plural;
            entry.hasPlural = true;
            entry.englishPlural = value;
            target = &entry.englishPlural;
        } else {
            part = Part::text;
            entry.texts.push_back(value);
            // Taken after push_back, which may move the strings already in the vector.
            target = &entry.texts.back();
        }
    }
    if (open && part != Part::text) {
        faults.add(path, number, keyName(entry), "malformed entry: it has no msgstr");
        return false;
    }
    finish();
    // Compared with the count at the start because `faults` may already hold entries from files
    // read earlier.
    return faults.lines.size() == faultsBefore;
}

// The code points of `text`, or the offset of its first byte that does not
// start a valid UTF-8 sequence.
bool decodeUtf8(const std::string& text, std::vector<unsigned>& points, size_t& bad)
{
    points.clear();
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: 110 for two bytes, 1110 for three, 11110 for
        // four. Continuation bytes and other values give 0 and are refused below.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            bad = i;
            return false;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // For C3 A9 that is 3, and adding the six bits 0x29 gives U+00E9.
        unsigned cp = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c >> 6) != 2) {
                bad = i;
                return false;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses code points written with more bytes than they need, such as C0 80 for 0, as well
        // as surrogates and values past U+10FFFF.
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            bad = i;
            return false;
        }
        points.push_back(cp);
        i += n;
    }
    return true;
}

// The gap from 0x7F to 0x9F and everything below 0x20 are left out. A newline or tab, which the
// parser accepts as an escape, is therefore refused here.
bool drawable(unsigned cp)
{
    return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF);
}

// Reports the first problem in a text and stops, so a text in an unsupported script gives one
// fault rather than one per character.
void checkDrawable(const std::string& path, int line, const std::string& key,
                   const std::string& text, Faults& faults)
{
    std::vector<unsigned> points;
    size_t bad = 0;
    if (!decodeUtf8(text, points, bad)) {
        faults.add(path, line, key, "byte " + std::to_string(bad) + " is not UTF-8");
        return;
    }
    for (const unsigned cp : points) {
        if (!drawable(cp)) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", cp);
            faults.add(path, line, key,
                       std::string("code point ") + name +
                           " is not one the font draws (0x20-0x7E, 0xA0-0xFF)");
            return;
        }
    }
}

// The {name} placeholders of a text, as a sorted list (a name may repeat).
std::vector<std::string> placeholders(const std::string& text)
{
    std::vector<std::string> names;
    // The search resumes one character after each opening brace, so braces may overlap: "{a{b}"
    // gives both "{a{b}" and "{b}". An opening brace with no closing one after it ends the search.
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const size_t close = text.find('}', open);
        if (close == std::string::npos) {
            break;
        }
        names.push_back(text.substr(open, close - open + 1));
    }
    // Sorting lets a translation reorder its placeholders, while a missing, extra or repeated one
    // still makes the lists differ.
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : " ") + n;
    }
    return out.empty() ? "none" : out;
}

using Key = std::pair<std::string, std::string>; // context, English

// Fills `keys` with pointers into pot.entries, so `pot` must outlive the map unchanged. For a key
// listed twice, the first entry stays in the map.
void checkTemplate(const PoFile& pot, std::map<Key, const PoEntry*>& keys, Faults& faults)
{
    for (const PoEntry& e : pot.entries) {
        if (e.english.empty()) {
            continue; // the header
        }
        if (!keys.emplace(Key{e.context, e.english}, &e).second) {
            faults.add(pot.path, e.line, keyName(e), "listed twice");
        }
        checkDrawable(pot.path, e.line, keyName(e), e.english, faults);
        if (e.hasPlural) {
            checkDrawable(pot.path, e.line, keyName(e), e.englishPlural, faults);
        }
    }
}

// Checks each translation against the template, then looks for template keys that were not met. It
// carries on after a fault, so one run reports as many problems as it can.
void checkCatalogue(const PoFile& po, const std::map<Key, const PoEntry*>& keys, Faults& faults)
{
    std::set<Key> seen;
    for (const PoEntry& e : po.entries) {
        if (e.english.empty()) {
            continue;
        }
        const std::string key = keyName(e);
        const auto wanted = keys.find(Key{e.context, e.english});
        if (wanted == keys.end()) {
            faults.add(po.path, e.line, key, "not in the template");
            continue;
        }
        // Marked as seen before the remaining checks, so a key with a faulty translation is not
        // reported as missing as well.
        if (!seen.insert(wanted->first).second) {
            faults.add(po.path, e.line, key, "translated twice");
            continue;
        }
        const PoEntry& english = *wanted->second;
        // Texts are compared with the English by position, so an entry whose forms do not match is
        // not examined further.
        if (english.hasPlural != e.hasPlural || (e.hasPlural && e.texts.size() != 2)) {
            faults.add(po.path, e.line, key,
                       english.hasPlural ? "needs msgid_plural, msgstr[0] and msgstr[1]"
                                         : "has plural forms the English text does not");
            continue;
        }
        for (size_t i = 0; i < e.texts.size(); ++i) {
            const std::string& text = e.texts[i];
            if (text.empty()) {
                faults.add(po.path, e.line, key, "empty translation");
                // Goes on to the next form, so an empty text does not also draw a placeholder
                // fault.
                continue;
            }
            // The first text is compared with the singular and the second with the plural, so
            // their placeholders may differ from each other.
            const std::string& source = i == 0 ? english.english : english.englishPlural;
            if (placeholders(text) != placeholders(source)) {
                faults.add(po.path, e.line, key,
                           "placeholders " + joined(placeholders(text)) +
                               " differ from English's " + joined(placeholders(source)));
            }
            checkDrawable(po.path, e.line, key, text, faults);
        }
    }
    for (const auto& [k, english] : keys) {
        if (!seen.contains(k)) {
            faults.add(po.path, 0, keyName(*english),
                       "missing (template line " + std::to_string(english->line) + ")");
        }
    }
}

// A C++ string literal of `text`, every byte outside printable ASCII (and
// the quote, the backslash and '?', against trigraphs) as an octal escape.
std::string literal(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The cast to unsigned char matters here: a plain char may be negative for UTF-8 bytes,
        // and the octal output would then be wrong.
        if (b < 0x20 || b > 0x7E || c == '"' || c == '\\' || c == '?') {
            char esc[8];
            // Always three digits, the most an octal escape can take, so a digit that follows in
            // the text is not absorbed. U+00E9 becomes \303\251.
            std::snprintf(esc, sizeof esc, "\\%03o", b);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Turns a code into an identifier: "pt-BR" gives kTable_pt_BR. Codes must still differ after this
// replacement, since each names an array in the same namespace.
std::string tableName(const std::string& code)
{
    std::string name = "kTable_";
    for (const char c : code) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// Writes one array per catalogue, then the list that ties each code to its array and length. It
// runs after all checks have passed.
std::string generate(const std::vector<std::pair<std::string, PoFile>>& catalogues)
{
    std::ostringstream out;
    out << "// Made by po_tables from lang/*.po; edit the catalogues, not this file.\n"
        << "#include \"core/catalogue_tables.h\"\n\nnamespace {\n";
    for (const auto& [code, po] : catalogues) {
        std::vector<const PoEntry*> sorted;
        for (const PoEntry& e : po.entries) {
            if (!e.english.empty()) {
                sorted.push_back(&e);
            }
        }
        // Orders by context and then by English text, comparing bytes, so the output does not
        // depend on the order of entries in the .po file. The pointers refer into `catalogues`,
        // which stays unchanged here.
        std::sort(sorted.begin(), sorted.end(), [](const PoEntry* a, const PoEntry* b) {
            return std::tie(a->context, a->english) < std::tie(b->context, b->english);
        });
        out << "const CatalogueEntry " << tableName(code) << "[] = {\n";
        for (const PoEntry* e : sorted) {
            out << "    {" << literal(e->context) << ", " << literal(e->english) << ", "
                << (e->hasPlural ? literal(e->englishPlural) : "nullptr") << ", "
                << literal(e->texts[0]) << ", " << (e->hasPlural ? literal(e->texts[1]) : "nullptr")
                << "},\n";
        }
        // C++ does not allow an array without elements, so an empty catalogue gets one blank row;
        // the count written further down is still 0.
        if (sorted.empty()) {
            out << "    {\"\", \"\", nullptr, \"\", nullptr},\n";
        }
        out << "};\n";
    }
    out << "} // namespace\n\nconst CatalogueTable kCatalogueTables[] = {\n";
    for (const auto& [code, po] : catalogues) {
        // The count is taken from the entries and skips the header, so it matches the rows written
        // above and leaves out the blank filler row.
        out << "    {" << literal(code) << ", " << tableName(code) << ", " << [&] {
            size_t n = 0;
            for (const PoEntry& e : po.entries) {
                n += e.english.empty() ? 0 : 1;
            }
            return n;
        }() << "},\n";
    }
    // With no catalogue given, the list also needs a filler row, while the table count stays 0.
    if (catalogues.empty()) {
        out << "    {\"\", nullptr, 0},\n";
    }
    out << "};\nconst size_t kCatalogueTableCount = " << catalogues.size() << ";\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: po_tables OUT.cpp TEMPLATE.pot CODE=FILE.po...\n";
        return 2;
    }
    Faults faults;
    PoFile pot;
    std::map<Key, const PoEntry*> keys;
    // Without a readable template there is nothing to compare with, so this failure ends the run
    // at once. A failed parse has added a fault, so front() has a line to return.
    if (!parsePo(argv[2], pot, faults)) {
        std::cerr << faults.lines.front() << "\n";
        return 1;
    }
    // Faults found here do not stop the run; they are printed together with those of the
    // catalogues.
    checkTemplate(pot, keys, faults);
    std::vector<std::pair<std::string, PoFile>> catalogues;
    catalogues.reserve(static_cast<size_t>(argc));
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // Splits at the first equals sign, so the path may contain more of them: "de=a=b.po" means
        // code "de" and path "a=b.po".
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "po_tables: \"" << arg << "\" is not CODE=FILE.po\n";
            return 2;
        }
        PoFile po;
        // A catalogue that does not parse is not compared with the template, which would report
        // false missing keys. The next ones are still read.
        if (parsePo(arg.substr(eq + 1), po, faults)) {
            checkCatalogue(po, keys, faults);
        }
        catalogues.emplace_back(arg.substr(0, eq), std::move(po));
    }
    if (!faults.lines.empty()) {
        for (const std::string& line : faults.lines) {
            std::cerr << line << "\n";
        }
        // Leaves before anything is written, so an existing output file stays as it was.
        return 1;
    }
    const std::string text = generate(catalogues);
    // Written beside and renamed, so a failed write leaves no half table.
    const std::string out = argv[1];
    const std::string part = out + ".part";
    {
        // The inner block closes the stream before the rename.
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file << text;
        // Flushing pushes buffered text out, so a write error such as a full disk shows up before
        // the old table is replaced.
        if (!file.flush()) {
            std::cerr << out << ": cannot be written\n";
            return 1;
        }
    }
    if (std::rename(part.c_str(), out.c_str()) != 0) {
        std::cerr << out << ": cannot be written\n";
        return 1;
    }
    return 0;
}
