/*
 * Sets up the About box and closes it on OK through Dispatch.
 */
#include "ui/Unit2.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(TApplication* Owner) : TForm(Owner) { setupUi(this); }

void TAboutBox::OKButtonClick() {
    Dispatch([this] { Close(); });
}
