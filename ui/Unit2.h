// The About box: product, version, notice, contact, and the coefficients of
// the system. Modeless; OK and the close box hide it.
#pragma once

#include "platform/Form.h"
#include "ui_Unit2.h"

class TAboutBox : public TForm, public Ui::TAboutBox {
    Q_OBJECT

public:
    explicit TAboutBox(TApplication* Owner);

public slots:
    void OKButtonClick(); // bound in the form definition, after the modal result is set
};

extern TAboutBox* AboutBox;
