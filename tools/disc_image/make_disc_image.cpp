// make_disc_image OUT [--offset N] [--xbe] [--title HEX] [--disc N/COUNT]
//                 [--name TEXT] [--certificate-disc N] [--fault NAME]
//                 [--size BYTES] [--file NAME:BYTES[:SEED[:SECTOR]]]...
// Writes a small Xbox disc image (see disc_image.h): the demo game root's
// Disc 2 and the end-to-end tests' images are made with it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "disc_image.h"

namespace {

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading zero, so "010" is 8. errno is
// cleared first because strtoull sets it on overflow but does not reset it; the end checks refuse
// empty text and trailing characters.
bool number(const char* text, uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

// Returns the exit status for a bad command line, so main can return the call directly; a failed
// write exits with 1 instead.
int usage(const char* why)
{
    std::fprintf(stderr, "make_disc_image: %s\n", why);
    std::fprintf(stderr, "usage: make_disc_image OUT [--offset N] [--xbe] [--title HEX] "
                         "[--disc N/COUNT] [--name TEXT] [--certificate-disc N] "
                         "[--fault NAME] [--size BYTES] "
                         "[--file NAME:BYTES[:SEED[:SECTOR]]]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return usage("no output file");
    }
    DiscImagePlan plan;
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Handled before the check for a following value because this option takes none.
        if (option == "--xbe") {
            plan.executable = DiscImageExecutable::xbe;
            continue;
        }
        if (i + 1 >= argc) {
            return usage("an option without its value");
        }
        const char* value = argv[++i];
        uint64_t n = 0;
        // A malformed number makes this condition false, and the option then ends up in the last
        // branch with its value in the message.
        if (option == "--offset" && number(value, n)) {
            plan.partitionOffset = n;
        } else if (option == "--size" && number(value, n)) {
            plan.size = n;
        } else if (option == "--title") {
            uint64_t id = 0;
            // The added prefix makes plain digits hexadecimal: "5A440002" is read as 0x5A440002. A
            // value that already has 0x is refused, since parsing stops at the second x.
            if (!number((std::string("0x") + value).c_str(), id) || id > 0xFFFFFFFF) {
                return usage("--title takes eight hexadecimal digits");
            }
            plan.titleId = uint32_t(id);
        } else if (option == "--disc") {
            unsigned disc = 0;
            unsigned count = 0;
            // Both numbers must fit the single bytes that the plan holds for them.
            if (std::sscanf(value, "%u/%u", &disc, &count) != 2 || disc > 255 || count > 255) {
                return usage("--disc takes N/COUNT");
            }
            plan.discNumber = uint8_t(disc);
            plan.discCount = uint8_t(count);
        } else if (option == "--name") {
            plan.titleName = value;
        } else if (option == "--certificate-disc" && number(value, n)) {
            plan.certificateDisc = uint32_t(n);
        } else if (option == "--file") {
            DiscImageFile file;
            unsigned long long bytes = 0;
            unsigned long long seed = 0;
            unsigned long long sector = 0;
            char name[256] = {};
            // The width 255 leaves room for the terminating zero in `name`. Two converted fields
            // are enough: "big.bin:5000:7" leaves the sector at 0, which means the next free one.
            if (std::sscanf(value, "%255[^:]:%llu:%llu:%llu", name, &bytes, &seed, &sector) < 2 ||
                bytes > 0xFFFFFFFF || sector > 0xFFFFFFFF) {
                return usage("--file takes NAME:BYTES[:SEED[:SECTOR]]");
            }
            plan.files.push_back({name, uint32_t(bytes), seed, uint32_t(sector)});
        } else if (option == "--fault" && discImageFaultNamed(value)) {
            // The condition has already found this name, so the result holds a value; an unknown
            // name goes to the last branch.
            plan.fault = *discImageFaultNamed(value);
        } else {
            return usage(("cannot use " + std::string(option) + " " + value).c_str());
        }
    }
    std::string error;
    if (!writeDiscImage(argv[1], plan, error)) {
        std::fprintf(stderr, "make_disc_image: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
