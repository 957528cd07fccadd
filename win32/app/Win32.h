// <windows.h> for the dialog's files. The control ids come first: the
// header defines IDOK as a macro, which would rename the constant of the same
// value in platform/ControlIds.h. MessageBox, a macro there too, would rename
// Operator::MessageBox; the dialog calls MessageBoxW by its own name.
#pragma once

#include "platform/ControlIds.h"

#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef MessageBox
