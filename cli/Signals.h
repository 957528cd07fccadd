// `ictag` ended by SIGINT, SIGTERM or SIGHUP: the reader's port is given
// back and the command says what it was doing (see platform/StopSignals.h).
#pragma once

#include "reader/SerialCom.h"

namespace ictag::cli {

// `program` ("ictag write") must outlive the process: a string literal.
void ReleasePortOnStopSignals(CSerialCom& port, const char* program);

}  // namespace ictag::cli
