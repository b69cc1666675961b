// The peers: a bare Qt window of the same size, and (with the argument
// "text") the same window showing one line of Chinese text in the program's
// font, so that it pays for the font system as every window with text does.
// Each ends as soon as it has painted.
#include "FirstPaint.h"

#include <QLabel>

#include <cstring>

int main(int argc, char** argv) {
    const bool text = argc > 1 && std::strcmp(argv[1], "text") == 0;
    QApplication app(argc, argv);
    TQuitOnFirstPaint quit;
    app.installEventFilter(&quit);
    QWidget window;
    window.resize(808, 286);
    if (text) {
        auto* label = new QLabel(QStringLiteral("数值分析计算之Quenlith演示程序"), &window);
        label->setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 8));
    }
    window.show();
    return app.exec();
}
