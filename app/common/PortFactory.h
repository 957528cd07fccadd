// The serial port that the dialog owns in the program (tests hand the dialog
// a line of their own instead).
#pragma once

#include <memory>

#include "reader/SerialLine.h"

namespace ictag {

std::unique_ptr<SerialLine> MakeReaderPort();

}  // namespace ictag
