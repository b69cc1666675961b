#include "platform/Form.h"

#include "platform/Application.h"

#include <QCloseEvent>
#include <QDynamicPropertyChangeEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

TForm::TForm(TApplication*) {}

void TForm::Report(const std::exception& e) {
    if (Application) Application->ShowException(e);
}

void TForm::setVisible(bool visible) {
    if (visible && !ShownBefore) {
        ShownBefore = true;
        PlaceForFirstShowing();
    }
    QMainWindow::setVisible(visible);
}

// Centred on the screen by the window's outer size, or at the design
// position. Later showings keep wherever the window was last.
void TForm::PlaceForFirstShowing() {
    if (property("Position").toString() == QLatin1String("poScreenCenter")) {
        const QScreen* screen = this->screen();
        if (!screen) return;
        // The outer size: the frame is known once the native window exists.
        create();
        const QSize outer = size().grownBy(windowHandle() ? windowHandle()->frameMargins() : QMargins());
        const QRect area = screen->geometry();
        move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
             area.y() + std::max(0, (area.height() - outer.height()) / 2));
    } else if (property("Left").isValid() && property("Top").isValid()) {
        move(property("Left").toInt(), property("Top").toInt());
    }
}

void TForm::ButtonModalResult() {
    if (const QObject* button = sender()) Result = button->property("ModalResult").toInt();
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "BorderStyle" &&
        property("BorderStyle").toString() == QLatin1String("bsDialog")) {
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    }
    return QMainWindow::event(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && Application && Application->MainForm() == this) Application->Terminate();
}

void TForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QAbstractButton* target = qobject_cast<QAbstractButton*>(focusWidget());
        if (!target) {
            const auto buttons = findChildren<QPushButton*>();
            const auto isDefault = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDefault(); });
            if (isDefault != buttons.end()) target = *isDefault;
        }
        if (target && target->isEnabled() && target->isVisible()) {
            target->click();
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}
