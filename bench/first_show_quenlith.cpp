// The program's own start-up, ended as soon as its main window has painted.
#include "FirstPaint.h"
#include "app/StartUp.h"
#include "platform/FloatingPoint.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) {
    quenlith::SetFloatingPointEnvironment();
    quenlith::LoadDecimalSeparator();
    TApplication application(argc, argv);
    quenlith::InitializeApplication();
    TQuitOnFirstPaint quit;
    qApp->installEventFilter(&quit);
    quenlith::RunApplication(Form1, AboutBox);
    return 0;
}
