// The reader side of a test: a reader link on a scripted line, with the
// line's own virtual clock. A fixture holds one; a case of a table makes a
// fresh one.
#pragma once

#include "reader/ReaderLink.h"
#include "support/FakeLine.h"
#include "support/VirtualClock.h"

namespace ictag::test {

// No device yet: the test adds its devices, and discovery (or the test)
// opens one.
struct LinkRig {
    VirtualClock clock;
    FakeLine line{clock};
    ReaderLink link{line};
};

// `device` is there and open.
struct OpenLine : LinkRig {
    explicit OpenLine(const char* device = "/dev/ttyUSB0") {
        line.AddDevice(device);
        line.Open(device);
    }
};

}  // namespace ictag::test
