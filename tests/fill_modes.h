// The ways the column queue can fill the frame, for the tests that hold
// each against the plain column primitive: with the widest vector
// operations the processor has (64 bytes where it has AVX-512 with VBMI),
// with the 16-byte ones at most, and a byte at a time.
#pragma once

#include "render/column_drawing.h"

struct FillMode {
    const char* name;
    bool narrowOnly, bytesOnly;
};

inline constexpr FillMode FillModes[] = {
    {"the widest vectors at hand", false, false},
    {"16-byte vectors at most", true, false},
    {"a byte at a time", false, true},
};

// Fills in mode m for as long as it lives.
class FillingAs {
public:
    explicit FillingAs(const FillMode& m) {
        FillNarrowOnly = m.narrowOnly;
        FillBytesOnly = m.bytesOnly;
    }
    ~FillingAs() {
        FillNarrowOnly = false;
        FillBytesOnly = false;
    }
    FillingAs(const FillingAs&) = delete;
    FillingAs& operator=(const FillingAs&) = delete;
};
