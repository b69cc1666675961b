// Quenlith: the Jacobi iteration on a fixed system of six equations.
// (On Windows, Qt's entry-point library supplies WinMain, which calls main.)
#include "app/StartUp.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int main(int argc, char** argv) { return quenlith::StartProgram(argc, argv, Form1, AboutBox); }
