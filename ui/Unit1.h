// The main window: six result columns, Start, Exit, and About on the menu bar.
#pragma once

#include "platform/Form.h"
#include "ui_Unit1.h"

class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(TApplication* Owner);

    // Event handlers, bound in the form definition. Each may read its sender
    // through QObject::sender(); none does.
public slots:
    void Button1Click(); // Start: appends iterates 1 to 13 of x1..x6 to Memo1..Memo6
    void Button2Click(); // Exit: closes the window, which ends the run
    void N1Click();      // About: shows the About box without blocking
};

extern TForm1* Form1;
