// The translations as the build made them from lang/*.po: one table per
// catalogue, its entries sorted by context, then English text (bytewise),
// so that a lookup is a binary search.
#pragma once

#include <cstddef>

struct CatalogueEntry {
    const char* context; // "" for none
    const char* english;
    const char* englishPlural; // nullptr for a text without a count
    const char* text;
    const char* textPlural; // the catalogue's second form, or nullptr
};

struct CatalogueTable {
    const char* code;
    const CatalogueEntry* entries;
    size_t count;
};

extern const CatalogueTable kCatalogueTables[];
extern const size_t kCatalogueTableCount;
