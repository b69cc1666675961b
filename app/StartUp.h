// The course of a run, from start-up to the end of the message loop.
#pragma once

#include "engine/IterateText.h"
#include "platform/Application.h"
#include "platform/FloatingPoint.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <exception>

namespace quenlith {

// Qt's own texts (the columns' context menu, the buttons of the error box)
// in the user's language, from the translations beside the program (the
// Windows folder) or Qt's own; the window texts stay as the forms give them.
inline void LoadQtTranslations() {
    static QTranslator translator;
    const QStringList folders = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders)
        if (translator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(&translator);
            return;
        }
}

// Without any font that has Chinese characters the window texts show as
// boxes and every value wraps at the separator. Said once, on standard
// error, with the packages that supply such a font.
inline bool HasChineseFont() { return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(); }

inline void WarnWithoutChineseFont() {
    static bool said = false;
    if (!said && !HasChineseFont()) {
        said = true;
        std::fputs("quenlith: no font with Chinese characters is installed, so the window texts cannot be shown; "
                   "install one, for example the package fonts-wqy-microhei or fonts-noto-cjk\n",
                   stderr);
    }
}

// Initialises the application object and relays the system's announcement
// of changed settings to a reload of the decimal separator. The windows name
// WenQuanYi Micro Hei, whose narrow figures keep every value on one line of
// its column; where it is missing, the closest CJK fonts stand in: Noto Sans
// CJK on Linux, Microsoft YaHei (Windows 7 on) and SimSun on Windows.
inline void InitializeApplication() {
    Application->Initialize();
    LoadQtTranslations();
    Application->OnSettingChange = LoadDecimalSeparator;
    QFont::insertSubstitutions(
        QStringLiteral("WenQuanYi Micro Hei"),
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")});
    // What Qt draws in its own font (the error box, the columns' context
    // menu, and each column's text before the column has its form's font)
    // in the windows' font too: one font to load before the first paint.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 8));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quenlith.quenlith"));
    // The program's icon for every window (the About box has none of its own).
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/quenlith/quenlith.png")));
    WarnWithoutChineseFont();
}

// With the decimal separator loaded and the application object made:
// initialise it, create the main window, then the About box, and run the
// message loop. A failure on the way, of whatever exception class, is shown
// in the error box and ends the run; the windows created so far go with the
// application object. Returns the run's exit code: 0, or 1 after a failure
// (a run that never showed its window did not succeed).
template <class TMainForm, class TSecondForm>
int RunApplication(TMainForm*& mainForm, TSecondForm*& secondForm) {
    try {
        InitializeApplication();
        Application->CreateForm(mainForm);
        Application->CreateForm(secondForm);
        Application->Run();
        return 0;
    } catch (const std::exception& e) {
        Application->ShowException(e);
        return 1;
    }
}

// The whole run, as the program's entry makes it: the floating-point
// environment before anything else, the decimal separator before any window
// exists, the application object, then RunApplication. The application
// object and its windows go when it returns.
template <class TMainForm, class TSecondForm>
int StartProgram(int argc, char** argv, TMainForm*& mainForm, TSecondForm*& secondForm) {
    SetFloatingPointEnvironment();
    LoadDecimalSeparator();
    TApplication application(argc, argv);
    return RunApplication(mainForm, secondForm);
}

} // namespace quenlith
