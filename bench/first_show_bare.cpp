// The peer: a bare Qt window of the same size, ended as soon as it has painted.
#include "FirstPaint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TQuitOnFirstPaint quit;
    app.installEventFilter(&quit);
    QWidget window;
    window.resize(808, 286);
    window.show();
    return app.exec();
}
