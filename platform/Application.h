// The application object: owns the windows, runs the message loop, reports
// failures. One instance per process, reached through the global Application.
#pragma once

#include <QString>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class TForm;

// A message Qt gave while it started.
struct TStartUpMessage {
    QtMsgType Type;
    QString Category;
    QString Text;
};

class TApplication {
public:
    // Keeps only the program's own name from the command line: the program
    // reads no arguments, and Qt is given none either.
    TApplication(int argc, char** argv);
    // Destroys the windows, newest first, then the Qt application.
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Brings up Qt's application object and the connection to the display.
    // When no window can be opened, not even an error box, the program names
    // the cause in one line on standard error (on Windows, which gives a GUI
    // program no console, in a message box), after the messages of Qt's that
    // explain it, and exits with code 1.
    void Initialize();

    // Why Qt could not start, from what it said while starting: no display,
    // a platform plugin not found or not loadable (named), or else Qt's own
    // fatal text.
    static QString StartUpFailureCause(const std::vector<TStartUpMessage>& held, const QString& fatalText);
    // What to do about a platform plugin that was not found.
    static QString MissingPluginAdvice(const QString& plugin);
    // Whether message reports that the last of the requested platform
    // plugins (QT_QPA_PLATFORM's form, "name[:args];...") failed.
    static bool IsLastPlatformPluginFailure(const QString& message, const QString& requested);

    // Builds a window from its class and fills the reference; the reference
    // stays empty if the building fails. The window stays hidden. The first
    // window created becomes the main window.
    template <class TFormClass>
    void CreateForm(TFormClass*& reference) {
        reference = nullptr;
        auto form = std::make_unique<TFormClass>(this);
        TFormClass* const created = form.get();
        // Stored first, published after: should storing fail, the form is
        // destroyed and nothing refers to it.
        Adopt(std::move(form));
        reference = created;
    }

    // Shows the main window and processes events until Terminate.
    void Run();
    // Ends the message loop (closing the main window calls it).
    void Terminate();
    bool Terminated() const { return IsTerminated; }

    // The standard error report: a modal box with the error icon and an OK
    // button, captioned with the title, showing the message (with a full
    // stop added when its last character comes after "."). Returns when the
    // user has dismissed it.
    void ShowException(const std::exception& e);

    // The executable's file name without its folder, cut at its first full
    // stop, every character after the first in lower case.
    QString Title() const { return ProgramTitle; }
    static QString TitleFromPath(const QString& path);
    static QString ErrorText(const QString& message);

    TForm* MainForm() const { return Main; }

    // Called when the system announces that its settings have changed.
    std::function<void()> OnSettingChange;

private:
    void Adopt(std::unique_ptr<TForm> form);

    int QtArgc = 1;
    std::vector<char*> QtArgv;
    QString ProgramTitle;
    std::unique_ptr<QApplication> Qt;
    std::vector<std::unique_ptr<TForm>> Forms;
    TForm* Main = nullptr;
    bool IsTerminated = false;
};

// The one application object of the process (set by its constructor).
extern TApplication* Application;
