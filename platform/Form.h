// The form base: a top-level window built from a form definition.
//
// What the definitions rely on beyond Qt's own widgets:
// - the dynamic property "BorderStyle" "bsDialog" gives a fixed-size dialog
//   frame with a close box and system menu, without minimise and maximise
//   buttons (the default is a sizeable window with all of them);
// - the dynamic properties "Position" ("poDesigned", the default, or
//   "poScreenCenter"), "Left" and "Top" place the window the first time it
//   is shown; a designed place is moved just enough to keep the window on
//   the screen's available area;
// - a dialog (BorderStyle bsDialog) is transient for the main window, and
//   showing it again restores it where a window manager minimised it;
//   assistive technology (AT-SPI, UI Automation) meets it as a dialog named
//   by its caption;
// - Enter that no control takes clicks the focused button, or else the
//   form's default button; Escape does nothing;
// - F10 puts the menu bar, where the form has one, in keyboard mode, as a
//   tap of Alt does, and the item the keys are on shows it;
// - a default button shows when it has the focus, apart from its look as the
//   default button;
// - a button's "ModalResult" property is set as the form's modal result when
//   the definition connects the button's click to ButtonModalResult();
// - closing the main window ends the run; closing any other window hides it.
#pragma once

#include <QMainWindow>

#include <exception>
#include <functional>
#include <optional>

class TApplication;

class TForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm(TApplication* Owner);

    void Close() { close(); }
    // The Visible property: showing a visible window changes nothing, but
    // for one that is minimised, which comes back where it was.
    void SetVisible(bool visible);
    int ModalResult() const { return Result; }

    void setVisible(bool visible) override;

    // Runs inside every dispatch, before the handler's body: lets a test
    // make any handler fail. Empty in the program.
    static inline std::function<void()> BeforeEachHandler;

public slots:
    void ButtonModalResult();

protected:
    // Runs the body of an event handler. A failure inside it is reported by
    // the application's error box and the program goes on.
    template <class THandlerBody>
    void Dispatch(THandlerBody&& body) {
        try {
            if (BeforeEachHandler) BeforeEachHandler();
            body();
        } catch (const std::exception& e) {
            Report(e);
        }
    }

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static void Report(const std::exception& e);
    void PlaceForFirstShowing();
    QPoint FirstFramePosition() const;
    QMargins FrameMargins() const;
    QPoint CentredFramePosition() const;

    int Result = 0;
    bool ShownBefore = false;
    // Where the window's client area was placed before its frame was known.
    std::optional<QPoint> PlacedAt;
    // How long after the first showing the placement waits for a window
    // manager to report the frame.
    static constexpr int FrameWaitMilliseconds = 2000;
    bool FrameWaitStarted = false;
};
