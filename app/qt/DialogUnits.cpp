/*
 * Measures a font into BaseUnits, then scales resource coordinates by them into pixels. The font
 * measured has to be the one the dialog is shown in, or its texts and their places no longer
 * match.
 */
#include "app/qt/DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>

namespace ictag {
namespace {

// Rounds a * b / c to the nearest integer, as the dialog manager does.
int MulDiv(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    // Adding half the divisor away from zero makes the truncating division round: 7 * 6 / 4 = 10.5
    // gives 11, and -10.5 gives -11. This needs a positive c.
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

constexpr int kDialogFontPixels = 11;

}  // namespace

BaseUnits BaseUnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Adding 26, half of 52, rounds the average: 300 pixels of letters give 326 / 52 = 6.
    return BaseUnits{(letters + 26) / 52, metrics.height()};
}

int DuToPixelsX(const BaseUnits& base, int units) { return MulDiv(units, base.horizontal, 4); }
int DuToPixelsY(const BaseUnits& base, int units) { return MulDiv(units, base.vertical, 8); }

QRect DuToPixels(const BaseUnits& base, const DialogRect& place) {
    // Position and size are rounded separately, so edges can shift by a pixel: at base 6, x = 1
    // and w = 1 give 2 + 2 = 4, but 2 units give 3.
    return QRect(DuToPixelsX(base, place.x), DuToPixelsY(base, place.y), DuToPixelsX(base, place.w),
                 DuToPixelsY(base, place.h));
}

QRect FitTextPlace(const QRect& place, int need, bool alignRight, int leftBound, int rightBound) {
    const PixelRect p = FitTextPlace(PixelRect{place.x(), place.y(), place.width(), place.height()}, need, alignRight,
                                     leftBound, rightBound);
    return QRect(p.x, p.y, p.w, p.h);
}

QStringList DialogFontFamilies() {
    return {QStringLiteral("VL PGothic"),      QStringLiteral("VL Gothic"), QStringLiteral("IPAPGothic"),
            QStringLiteral("IPAexGothic"),     QStringLiteral("IPAGothic"), QStringLiteral("TakaoPGothic"),
            QStringLiteral("Noto Sans CJK JP")};
}

QFont DialogFont() {
    const QStringList installed = QFontDatabase::families();
    QFont font;
    for (const QString& family : DialogFontFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            font.setFamilies({family});
            break;
        }
    }
    font.setPixelSize(kDialogFontPixels);
    return font;
}

}  // namespace ictag
