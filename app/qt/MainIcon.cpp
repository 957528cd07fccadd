/*
 * Builds one icon from two embedded pictures, for 32 and 16 pixel uses.
 */
#include "app/qt/MainIcon.h"

namespace ictag {

QIcon MainIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/ictag-dirora-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/icons/ictag-dirora-16.png"), QSize(16, 16));
    return icon;
}

}  // namespace ictag
