#include "platform/Form.h"

#include "platform/Application.h"

#include <QCloseEvent>
#include <QGuiApplication>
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
        // A dialog belongs to the main window (transient for it), so that
        // window managers treat it as one: kept above it, no task-bar entry.
        TForm* const main = Application ? Application->MainForm() : nullptr;
        if (main && main != this && main->isVisible() && (windowFlags() & Qt::WindowType_Mask) == Qt::Dialog) {
            create();
            windowHandle()->setTransientParent(main->windowHandle());
        }
    }
    QMainWindow::setVisible(visible);
}

void TForm::SetVisible(bool visible) {
    // A window minimised by a window manager that offers that even for a
    // dialog comes back where it was: the user has no other way to reach it.
    if (visible && isVisible() && isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        return;
    }
    setVisible(visible);
}

// Centred on the screen by the window's outer size, or at the design
// position. Later showings keep wherever the window was last.
void TForm::PlaceForFirstShowing() {
    if (property("Position").toString() == QLatin1String("poScreenCenter")) {
        create();
        move(CentredFramePosition());
        // Where the window manager tells the frame only once the window is
        // mapped (as X11 window managers do), the window is centred again
        // by its real outer size as soon as that is known, unless the user
        // has moved it meanwhile.
        if (windowHandle() && windowHandle()->frameMargins().isNull()) {
            CentredAt = geometry().topLeft();
            windowHandle()->installEventFilter(this);
        }
    } else if (property("Left").isValid() && property("Top").isValid()) {
        // The design position, moved just enough to keep the whole window on
        // the available part of the screen where it would not fit there
        // (a small screen, a large scale factor).
        const QPoint designed(property("Left").toInt(), property("Top").toInt());
        const QScreen* screen = QGuiApplication::screenAt(designed);
        if (!screen) screen = this->screen();
        if (!screen) {
            move(designed);
            return;
        }
        create();
        const QSize outer = size().grownBy(FrameMargins());
        const QRect area = screen->availableGeometry();
        const auto fit = [](int place, int extent, int first, int span) {
            return std::max(first, std::min(place, first + span - extent));
        };
        move(fit(designed.x(), outer.width(), area.x(), area.width()),
             fit(designed.y(), outer.height(), area.y(), area.height()));
    }
}

// The frame around the client area, as far as the window system has told it.
QMargins TForm::FrameMargins() const { return windowHandle() ? windowHandle()->frameMargins() : QMargins(); }

// Where the outer frame's top-left corner goes for the window to be
// centred on its screen.
QPoint TForm::CentredFramePosition() const {
    const QScreen* screen = this->screen();
    if (!screen) return pos();
    const QSize outer = size().grownBy(FrameMargins());
    const QRect area = screen->geometry();
    return {area.x() + std::max(0, (area.width() - outer.width()) / 2),
            area.y() + std::max(0, (area.height() - outer.height()) / 2)};
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    QWindow* const window = windowHandle();
    if (watched == window && CentredAt && window->isExposed() && !window->frameMargins().isNull()) {
        window->removeEventFilter(this);
        // The client area's place inside the frame the window manager
        // reports: exact whatever gravity it applies to a move of the frame.
        const QMargins frame = window->frameMargins();
        if (geometry().topLeft() == *CentredAt)
            window->setPosition(CentredFramePosition() + QPoint(frame.left(), frame.top()));
        CentredAt.reset();
    }
    return QMainWindow::eventFilter(watched, event);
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
