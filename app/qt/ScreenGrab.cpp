// Saves the picture of one X window (by its id) or of the whole screen as a
// PNG. Used by scripts/screenshot under Xvfb; not installed.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ictag-screen-grab OUT.png [WINDOW-ID]\n");
        return 2;
    }
    WId window = argc > 2 ? static_cast<WId>(QString::fromLatin1(argv[2]).toULongLong(nullptr, 0)) : 0;
    QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "ictag-screen-grab: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
