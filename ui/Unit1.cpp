#include "ui/Unit1.h"

#include "engine/JacobiSweeps.h"
#include "engine/PressTexts.h"
#include "ui/Unit2.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TApplication* Owner) : TForm(Owner) { setupUi(this); }

void TForm1::Button1Click() {
    Dispatch([this] {
        // The whole computation ends before the first line is appended.
        const quenlith::TIterateTable table = quenlith::RunJacobiSweeps();
        TMemo* const memos[quenlith::UnknownCount] = {Memo1, Memo2, Memo3, Memo4, Memo5, Memo6};
        // Row by row: x1..x6 of iterate 1, then of iterate 2, and so on.
        quenlith::ForEachPressText(
            table, [&](int i, const quenlith::TIterateText& text) { memos[i - 1]->Lines->Add(text.View()); });
    });
}

void TForm1::Button2Click() {
    Dispatch([this] { Close(); });
}

void TForm1::N1Click() {
    Dispatch([] { AboutBox->SetVisible(true); });
}
