// The program's own start-up (quenlith::StartProgram, as its entry runs
// it), ended as soon as its main window has painted.
#include "FirstPaint.h"
#include "app/StartUp.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {
// Installed from Qt's application constructor, as the start-up makes it.
void QuitOnFirstPaint() { qApp->installEventFilter(new TQuitOnFirstPaint); }
} // namespace

int main(int argc, char** argv) {
    qAddPreRoutine(QuitOnFirstPaint);
    return quenlith::StartProgram(argc, argv, Form1, AboutBox);
}
