#include "platform/Application.h"

#include "platform/Form.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <QRegularExpression>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

TApplication* Application = nullptr;

namespace {

// Qt's application. A locale change reaches the settings-change relay.
class TQtApplication : public QApplication {
public:
    using QApplication::QApplication;

    // The last resort for a failure in event code that is not the
    // program's: report it and go on, rather than end the run. It is no
    // guarantee: Qt's libraries are built without unwinding support for
    // exceptions, so one thrown inside Qt's own event code skips the
    // clean-ups of Qt's frames on its way here. Every handler of the
    // program's forms reports its failure through TForm::Dispatch instead,
    // before Qt sees it.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            if (Application) Application->ShowException(e);
            return false;
        }
    }

#if !defined(_WIN32)
protected:
    // On Windows the relay is the WM_WININICHANGE filter below, alone, so
    // that one announcement reloads the separator once.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LocaleChange && Application && Application->OnSettingChange)
            Application->OnSettingChange();
        return QApplication::event(event);
    }
#endif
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

// While Qt connects to the display its messages are held back, with their
// categories. Should no platform plugin start, Qt ends with a fatal message
// (and a core dump); instead the program names the cause, with the held
// messages that explain it, and exits with code 1.
std::vector<TStartUpMessage>* gHeldMessages = nullptr;

void ReportStartUpFailure(const QString& fatalText) {
    const QString title = Application ? Application->Title() : QStringLiteral("Quenlith");
    QString details;
    if (gHeldMessages)
        for (const TStartUpMessage& m : *gHeldMessages)
            details +=
                (m.Category.isEmpty() || m.Category == QLatin1String("default") ? QString()
                                                                                : m.Category + QStringLiteral(": ")) +
                m.Text + u'\n';
    const QString cause =
        TApplication::StartUpFailureCause(gHeldMessages ? *gHeldMessages : std::vector<TStartUpMessage>{}, fatalText);
    std::fprintf(stderr, "%s%s: cannot open a window: %s\n", details.toLocal8Bit().constData(),
                 title.toLocal8Bit().constData(), cause.toLocal8Bit().constData());
    std::fflush(stderr);
#if defined(_WIN32)
    // A GUI program has no console: the same text in a message box.
    const QString text = QStringLiteral("Cannot open a window: ") + cause +
                         (details.isEmpty() ? QString() : QStringLiteral("\n\n") + details);
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()),
                reinterpret_cast<const wchar_t*>(title.utf16()), MB_OK | MB_ICONERROR);
#endif
    std::_Exit(1);
}

void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) ReportStartUpFailure(message);
    if (!gHeldMessages) return;
    gHeldMessages->push_back({type, QString::fromLatin1(context.category ? context.category : ""), message});
#if defined(_WIN32)
    // On Windows Qt shows a box of its own before its fatal message when the
    // last platform plugin it was asked for fails; the program reports first,
    // naming the cause, so the user sees one box.
    if (TApplication::IsLastPlatformPluginFailure(message,
                                                  qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("windows"))))
        ReportStartUpFailure(QString());
#endif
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
    std::vector<TStartUpMessage> held;
    gHeldMessages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(StartUpMessageHandler);
    Qt = std::make_unique<TQtApplication>(QtArgc, QtArgv.data());
    qInstallMessageHandler(previous);
#if !defined(_WIN32)
    // Qt has set the process's locale from the environment. The libraries
    // beneath it read numbers in their own files (fontconfig its
    // configuration) with the C library's strtod, which aborts where the
    // numeric locale has no decimal point at all, a locale's bad data: there
    // numbers are read as in the C locale. The separator the program shows
    // is read apart, from the user's locale (LoadDecimalSeparator).
    if (std::localeconv()->decimal_point[0] == '\0') std::setlocale(LC_NUMERIC, "C");
#endif
#if defined(NDEBUG)
    // The program writes no log: in release builds Qt's debug, info and
    // warning chatter stays quiet; critical and fatal messages still reach
    // standard error.
    static QtMessageHandler qtDefault = nullptr;
    qtDefault = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if ((type == QtCriticalMsg || type == QtFatalMsg) && qtDefault) qtDefault(type, context, message);
    });
#endif
    gHeldMessages = nullptr;
    for (const TStartUpMessage& m : held) {
        const QByteArray category = m.Category.toLatin1();
        QMessageLogContext context(nullptr, 0, nullptr, category.isEmpty() ? nullptr : category.constData());
        qt_message_output(m.Type, context, m.Text);
    }

    // Closing the main window ends the run, whatever else is open.
    Qt->setQuitOnLastWindowClosed(false);
#if defined(_WIN32)
    static TSettingChangeFilter filter;
    Qt->installNativeEventFilter(&filter);
#endif
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    TForm* const adopted = form.get();
    Forms.push_back(std::move(form));
    if (!Main) Main = adopted;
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

namespace {
const QRegularExpression& PluginNotFound() {
    static const QRegularExpression pattern(QStringLiteral("^Could not find the Qt platform plugin \"([^\"]*)\""));
    return pattern;
}
const QRegularExpression& PluginNotLoaded() {
    static const QRegularExpression pattern(QStringLiteral("^Could not load the Qt platform plugin \"([^\"]*)\""));
    return pattern;
}
} // namespace

// What brings a missing platform plugin back. On Windows the plugins travel
// with the program; on Linux each comes in a Debian package of its own.
QString TApplication::MissingPluginAdvice(const QString& plugin) {
#if defined(_WIN32)
    (void)plugin;
    return QStringLiteral("reinstalling the program may fix this");
#else
    static const std::pair<const char*, const char*> packages[] = {
        {"xcb", "libqt6gui6"},           {"offscreen", "libqt6gui6"},        {"minimal", "libqt6gui6"},
        {"linuxfb", "libqt6gui6"},       {"vkkhrdisplay", "libqt6gui6"},     {"eglfs", "libqt6opengl6"},
        {"minimalegl", "libqt6opengl6"}, {"vnc", "qt6-qpa-plugins"},         {"wayland", "qt6-wayland"},
        {"wayland-egl", "qt6-wayland"},  {"wayland-generic", "qt6-wayland"},
    };
    const QString name = plugin.toLower();
    for (const auto& [platform, package] : packages)
        if (name == QLatin1String(platform))
            return QStringLiteral("it comes with the Debian package %1 (apt-get install %1)")
                .arg(QLatin1String(package));
    return QStringLiteral("Qt has no platform plugin of that name");
#endif
}

QString TApplication::StartUpFailureCause(const std::vector<TStartUpMessage>& held, const QString& fatalText) {
    bool noDisplay = false;
    QString missing, unloadable;
    for (const TStartUpMessage& m : held) {
        if ((m.Category == QLatin1String("qt.qpa.xcb") &&
             m.Text.startsWith(QLatin1String("could not connect to display"))) ||
            (m.Category.startsWith(QLatin1String("qt.qpa.wayland")) &&
             m.Text.contains(QLatin1String("Failed to create wl_display"))))
            noDisplay = true;
        if (const auto match = PluginNotFound().match(m.Text); match.hasMatch()) missing = match.captured(1);
        if (const auto match = PluginNotLoaded().match(m.Text); match.hasMatch()) unloadable = match.captured(1);
    }
    if (noDisplay) return QStringLiteral("no display could be reached (check DISPLAY or WAYLAND_DISPLAY)");
    if (!unloadable.isEmpty())
        return QStringLiteral("the Qt platform plugin \"%1\" was found but could not be loaded").arg(unloadable);
    if (!missing.isEmpty())
        return QStringLiteral("the Qt platform plugin \"%1\" was not found; %2")
            .arg(missing, MissingPluginAdvice(missing));
    const QString own = fatalText.trimmed();
    return own.isEmpty() ? QStringLiteral("Qt could not start") : own;
}

bool TApplication::IsLastPlatformPluginFailure(const QString& message, const QString& requested) {
    const QStringList names = requested.split(u';', Qt::SkipEmptyParts);
    if (names.isEmpty()) return false;
    const QString last = names.back().section(u':', 0, 0).toLower();
    for (const QRegularExpression* pattern : {&PluginNotFound(), &PluginNotLoaded()})
        if (const auto match = pattern->match(message); match.hasMatch()) return match.captured(1) == last;
    return false;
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
