// The window tests run on real widgets, with the application object and the
// two windows created as the program creates them.
#include "app/StartUp.h"
#include "platform/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int RunPlatformTests(int argc, char** argv);
int RunMainWindowTests(int argc, char** argv);
int RunAboutBoxTests(int argc, char** argv);

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    quenlith::InitializeApplication();
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    int failed = 0;
    failed += RunPlatformTests(argc, argv);
    failed += RunMainWindowTests(argc, argv);
    failed += RunAboutBoxTests(argc, argv);
    return failed == 0 ? 0 : 1;
}
