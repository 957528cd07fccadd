// Everything that lives across the dialog's commands, in one object that the
// program creates once: the operator's form record and the reader's state
// (customer ID, shared reply buffer, writable stored frame, retry flag).
#pragma once

#include "reader/ReaderState.h"
#include "tag/TagForm.h"

namespace ictag {

struct DiroraState {
    TagForm form{};
    ReaderState reader{};
};

}  // namespace ictag
