#include "platform/Application.h"

#include "platform/Form.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

TApplication* Application = nullptr;

namespace {

// Qt's application with the platform's event dispatch: a failure in any
// event handler is reported in the error box and the loop goes on; Qt never
// sees an exception. A locale change reaches the settings-change relay.
class TQtApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (Application) Application->ShowException(e);
            return false;
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LocaleChange && Application && Application->OnSettingChange)
            Application->OnSettingChange();
        return QApplication::event(event);
    }
};

#if defined(_WIN32)
// WM_WININICHANGE (also WM_SETTINGCHANGE): the thread locale goes back to the
// user's default, then the relay runs.
class TSettingChangeFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "windows_generic_MSG" && static_cast<MSG*>(message)->message == WM_WININICHANGE) {
            SetThreadLocale(LOCALE_USER_DEFAULT);
            if (Application && Application->OnSettingChange) Application->OnSettingChange();
        }
        return false;
    }
};
#endif

// While Qt connects to the display its messages are held back. Should the
// connection fail, Qt ends with a fatal message (and a core dump); instead
// the program names the problem in one line and exits with code 1.
std::vector<std::pair<QtMsgType, QString>>* gHeldMessages = nullptr;

void StartUpMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "%s: cannot open a window: no display could be reached "
                     "(check DISPLAY or WAYLAND_DISPLAY)\n",
                     Application ? Application->Title().toLocal8Bit().constData() : "quenlith");
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (gHeldMessages) gHeldMessages->emplace_back(type, message);
}

} // namespace

TApplication::TApplication(int argc, char** argv) {
    QtArgv.push_back(argc > 0 && argv && argv[0] ? argv[0] : const_cast<char*>("quenlith"));
    QtArgv.push_back(nullptr);
    ProgramTitle = TitleFromPath(QString::fromLocal8Bit(QtArgv[0]));
    Application = this;
}

TApplication::~TApplication() {
    while (!Forms.empty()) Forms.pop_back();
    Qt.reset();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    if (Qt) return;
    std::vector<std::pair<QtMsgType, QString>> held;
    gHeldMessages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(StartUpMessageHandler);
    Qt = std::make_unique<TQtApplication>(QtArgc, QtArgv.data());
    qInstallMessageHandler(previous);
    gHeldMessages = nullptr;
    for (const auto& [type, message] : held) qt_message_output(type, QMessageLogContext(), message);

    // Closing the main window ends the run, whatever else is open.
    Qt->setQuitOnLastWindowClosed(false);
#if defined(_WIN32)
    static TSettingChangeFilter filter;
    Qt->installNativeEventFilter(&filter);
#endif
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    if (!Main) Main = form.get();
    Forms.push_back(std::move(form));
}

void TApplication::Run() {
    if (!Main || IsTerminated) return;
    Main->show();
    QApplication::exec();
}

void TApplication::Terminate() {
    IsTerminated = true;
    QCoreApplication::exit(0);
}

QString TApplication::TitleFromPath(const QString& path) {
    QString name = QFileInfo(path).fileName();
    name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    return name.left(1) + name.mid(1).toLower();
}

QString TApplication::ErrorText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

void TApplication::ShowException(const std::exception& e) {
    const QString text = ErrorText(QString::fromUtf8(e.what()));
    if (!Qt) { // no window can be shown yet
        std::fprintf(stderr, "%s: %s\n", ProgramTitle.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return;
    }
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok);
    box.exec();
}
