#include "platform/Form.h"

#include "platform/Application.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDynamicPropertyChangeEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// Assistive technology meets a form with a dialog frame as a dialog, named
// by its caption, as it would a native dialog box; other forms keep Qt's
// own interfaces (a main window is a frame).
QAccessibleInterface* DialogFormAccessible(const QString&, QObject* object) {
    auto* const form = qobject_cast<TForm*>(object);
    if (form && form->property("BorderStyle").toString() == QLatin1String("bsDialog"))
        return new QAccessibleWidget(form, QAccessible::Dialog);
    return nullptr;
}

// Whether STYLE draws ELEMENT for WIDGET with OPTION any otherwise with the
// state FLAG added: where it does not, that state would not show.
bool Shows(QStyle* style, QStyle::ControlElement element, QStyleOption& option, QStyle::State flag,
           const QWidget* widget) {
    QImage without(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    QImage with(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    without.fill(Qt::transparent);
    with.fill(Qt::transparent);
    {
        QPainter painter(&without);
        style->drawControl(element, &option, &painter, widget);
    }
    option.state |= flag;
    {
        QPainter painter(&with);
        style->drawControl(element, &option, &painter, widget);
    }
    return with != without;
}

// The menu bar's keyboard mode (F10, a tap of Alt) exists in Qt only where
// the style offers Alt navigation of the menu bar, and shows only where the
// style draws the item the keys are on otherwise (Fusion, Qt's own style on
// Linux, and the one qt6ct and Qt's GTK theme use, draws it lit only while
// its menu is open). Where either is missing, the menu bar of a form gets
// the application's style with the hint given and that item drawn as it is
// while its menu is open.
class TMenuBarKeyboardStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && widget && widget->hasFocus() && (item->state & State_Selected)) {
            QStyleOptionMenuItem keyed(*item);
            keyed.state |= State_Sunken;
            QProxyStyle::drawControl(element, &keyed, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

void GiveMenuBarKeyboardMode(QMenuBar* bar) {
    if (!bar || bar->actions().isEmpty()) return;
    QStyleOptionMenuItem item;
    item.initFrom(bar);
    item.state |= QStyle::State_Enabled | QStyle::State_HasFocus;
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.text = bar->actions().first()->text();
    item.rect = QRect(QPoint(0, 0), bar->fontMetrics().size(Qt::TextShowMnemonic, item.text) + QSize(16, 8));
    if (bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar) &&
        Shows(bar->style(), QStyle::CE_MenuBarItem, item, QStyle::State_Selected, bar))
        return;
    QStyle* const base = QStyleFactory::create(QApplication::style()->name());
    auto* const style = base ? new TMenuBarKeyboardStyle(base) : new TMenuBarKeyboardStyle();
    style->setParent(bar);
    bar->setStyle(style);
}

// A default button with the focus must look otherwise than without it; a
// style that draws the two alike (Fusion gives both the same lit border)
// gets a dotted focus frame inside the button's border, in its text's
// colour.
class TDefaultButtonFocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button || !(button->features & QStyleOptionButton::DefaultButton) ||
            !(button->state & State_HasFocus))
            return;
        painter->save();
        painter->setPen(QPen(button->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(button->rect.adjusted(3, 3, -4, -4));
        painter->restore();
    }
};

void ShowDefaultButtonFocus(const QList<QPushButton*>& buttons) {
    for (QPushButton* button : buttons) {
        if (!button->isDefault()) continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.state &= ~QStyle::State_HasFocus;
        option.features = QStyleOptionButton::DefaultButton;
        option.text = button->text();
        option.rect = QRect(QPoint(0, 0), button->size());
        if (Shows(button->style(), QStyle::CE_PushButton, option, QStyle::State_HasFocus, button)) continue;
        QStyle* const base = QStyleFactory::create(QApplication::style()->name());
        auto* const style = base ? new TDefaultButtonFocusStyle(base) : new TDefaultButtonFocusStyle();
        style->setParent(button);
        button->setStyle(style);
    }
}

} // namespace

TForm::TForm(TApplication*) {
    static const bool factoryInstalled = (QAccessible::installFactory(DialogFormAccessible), true);
    (void)factoryInstalled;
}

void TForm::Report(const std::exception& e) {
    if (Application) Application->ShowException(e);
}

void TForm::setVisible(bool visible) {
    if (visible && !ShownBefore) {
        ShownBefore = true;
        GiveMenuBarKeyboardMode(qobject_cast<QMenuBar*>(menuWidget()));
        ShowDefaultButtonFocus(findChildren<QPushButton*>());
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
    const bool centred = property("Position").toString() == QLatin1String("poScreenCenter");
    if (!centred && !(property("Left").isValid() && property("Top").isValid())) return;
    create();
    move(FirstFramePosition());
    // Where the window manager tells the frame only once the window is
    // mapped (as X11 window managers do), the window is placed again by its
    // real outer size as soon as that is known, unless the user has moved
    // it meanwhile.
    if (windowHandle() && windowHandle()->frameMargins().isNull()) {
        PlacedAt = geometry().topLeft();
        windowHandle()->installEventFilter(this);
    }
}

// Where the outer frame's top-left corner goes the first time the window is
// shown: centred on the screen, or the design position, moved just enough
// to keep the whole window on the available part of the screen where it
// would not fit there (a small screen, a large scale factor).
QPoint TForm::FirstFramePosition() const {
    if (property("Position").toString() == QLatin1String("poScreenCenter")) return CentredFramePosition();
    const QPoint designed(property("Left").toInt(), property("Top").toInt());
    const QScreen* screen = QGuiApplication::screenAt(designed);
    if (!screen) screen = this->screen();
    if (!screen) return designed;
    const QSize outer = size().grownBy(FrameMargins());
    const QRect area = screen->availableGeometry();
    const auto fit = [](int place, int extent, int first, int span) {
        return std::max(first, std::min(place, first + span - extent));
    };
    return {fit(designed.x(), outer.width(), area.x(), area.width()),
            fit(designed.y(), outer.height(), area.y(), area.height())};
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
    if (watched == window && PlacedAt && window->isExposed()) {
        if (!window->frameMargins().isNull()) {
            window->removeEventFilter(this);
            // The client area's place inside the frame the window manager
            // reports: exact whatever gravity it applies to a move of the
            // frame.
            const QMargins frame = window->frameMargins();
            if (geometry().topLeft() == *PlacedAt)
                window->setPosition(FirstFramePosition() + QPoint(frame.left(), frame.top()));
            PlacedAt.reset();
        } else if (!FrameWaitStarted) {
            // A window manager that never reports a frame (or none at all):
            // the window stays placed by its client area, and the wait ends
            // a moment after the first showing.
            FrameWaitStarted = true;
            QTimer::singleShot(FrameWaitMilliseconds, this, [this] {
                if (!PlacedAt) return;
                if (windowHandle()) windowHandle()->removeEventFilter(this);
                PlacedAt.reset();
            });
        }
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
    // F10 puts the menu bar in keyboard mode, as a tap of Alt does: the
    // menu bar is given the same key sequence a keyboard gives for Alt, so
    // that its own handling (first item highlighted, arrows, Enter, Escape
    // back to the control that had the focus) is what the user gets.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier) {
        QMenuBar* bar = qobject_cast<QMenuBar*>(menuWidget());
        if (bar && bar->isVisible() && !bar->actions().isEmpty()) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
            QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
            QApplication::sendEvent(target, &override);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QAbstractButton* target = qobject_cast<QAbstractButton*>(focusWidget());
        if (!target) {
            const auto buttons = findChildren<QPushButton*>();
            const auto isDefault =
                std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDefault(); });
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
