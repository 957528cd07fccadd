// Dialog units, the measure in which the windows' resources place their
// controls, turned into pixels from the dialog's font: the horizontal base
// unit is the average width of the 52 letters A-Z and a-z, the vertical one
// the font's height; a horizontal unit is a quarter of the first, a vertical
// unit an eighth of the second.
#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>

#include "app/common/DialogResources.h"
#include "app/common/TextFit.h"

namespace ictag {

struct BaseUnits {
    int horizontal = 0;  // pixels
    int vertical = 0;    // pixels
};

BaseUnits BaseUnitsOf(const QFont& font);

int DuToPixelsX(const BaseUnits& base, int units);
int DuToPixelsY(const BaseUnits& base, int units);
QRect DuToPixels(const BaseUnits& base, const DialogRect& place);

// FitTextPlace (app/TextFit.h) on a QRect.
QRect FitTextPlace(const QRect& place, int need, bool alignRight, int leftBound, int rightBound);

// Japanese Gothic UI fonts, in the order of preference.
QStringList DialogFontFamilies();
// The font of the dialogs: the first installed family of
// DialogFontFamilies(), 11 pixels high (8 points at 96 dpi); the
// application's default family when none is installed.
QFont DialogFont();

}  // namespace ictag
