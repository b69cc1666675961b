// The window tests run on real widgets, with the application object and the
// two windows created as the program creates them. Each test class is an
// executable of its own (this main and one test file), so that each writes
// its own complete report.
#include "app/StartUp.h"
#include "platform/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

// Runs the one test class of this executable.
int RunTests(int argc, char** argv);

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    quenlith::InitializeApplication();
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    return RunTests(argc, argv) == 0 ? 0 : 1;
}
