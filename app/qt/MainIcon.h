// Icon IDR_MAINFRAME for the Qt dialog, from the pictures in app/icons/.
#pragma once

#include <QIcon>

namespace ictag {

QIcon MainIcon();

}  // namespace ictag
