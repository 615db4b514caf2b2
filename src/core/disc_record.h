// What a disc image is: the record the disc reader (tasks/disc_identity.h)
// fills in and the launcher keeps for the chosen image and the picker's
// rows. Plain data, standard library only.
#pragma once

#include <optional>

#include "core/failure.h"

#include <cstdint>
#include <string>

// Where the game partition starts, in the order the places are tried.
enum class DiscLayout : uint8_t {
    plain,         // at byte 0: an image of the game partition alone (.xiso)
    xboxDump,      // at 0x18300000: a whole original Xbox disc
    x360Dump,      // at 0xFD90000: a whole Xbox 360 disc
    x360LaterDump, // at 0x2080000: a whole Xbox 360 disc of the later layout
};

struct DiscLayoutDef {
    DiscLayout layout;
    uint64_t partitionOffset;
};

// Every layout, in the order they are tried.
constexpr DiscLayoutDef kDiscLayouts[] = {
    {DiscLayout::plain, 0},                 // game partition alone
    {DiscLayout::xboxDump, 0x18300000},     // original Xbox, video partition first
    {DiscLayout::x360Dump, 0xFD90000},      // Xbox 360, first layout
    {DiscLayout::x360LaterDump, 0x2080000}, // Xbox 360, later layout
};

enum class DiscKind : uint8_t {
    unreadable, // the file could not be opened or read: nothing is known of it
    notXbox,    // no Xbox volume descriptor at any known place
    cutOff,     // an Xbox image whose descriptor, root directory or a file it
                // lists runs past the end of the file
    xbox,       // an Xbox image, complete as far as its root directory says
};

// The game's executable found in the root directory.
enum class DiscExecutable : uint8_t {
    none, // neither default.xex nor default.xbe could be read
    xex,  // default.xex (Xbox 360): title id, disc number and count
    xbe,  // default.xbe (original Xbox): title id and name, certificate disc number
};

struct DiscIdentity {
    DiscKind kind = DiscKind::unreadable;
    DiscLayout layout = DiscLayout::plain; // for cutOff and xbox
    DiscExecutable executable = DiscExecutable::none;
    uint64_t fileBytes = 0;
    bool hasTitleId = false;
    uint32_t titleId = 0;
    // From default.xbe, as UTF-8; empty when unknown.
    std::string titleName;
    // From default.xex; 0 for both when the image does not say.
    uint8_t discNumber = 0;
    uint8_t discCount = 0;
    // From default.xbe's certificate. What it means within a set is not
    // certain, so it is shown but never warned on.
    bool hasCertificateDisc = false;
    uint32_t certificateDisc = 0;
    // Why an unreadable image could not be read (the system's words).
    std::optional<Failure> failure;
};

// Why a Build press should ask twice before building from this image.
enum class DiscWarning : uint8_t {
    none,       // a Disc 2, an image that does not say which disc, or an unreadable one
    notXbox,    // no Xbox descriptor
    cutOff,     // the image ends too early
    otherDisc,  // default.xex names a disc other than 2
    otherTitle, // the port expects another title id
};
