// The course of a run, from start-up to the end of the message loop.
#pragma once

#include "engine/IterateText.h"
#include "platform/Application.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <exception>

namespace quenlith {

// Initialises the application object and relays the system's announcement
// of changed settings to a reload of the decimal separator. The windows name
// WenQuanYi Micro Hei, whose narrow figures keep every value on one line of
// its column; where it is missing, the closest CJK fonts stand in: Noto Sans
// CJK on Linux, Microsoft YaHei (Windows 7 on) and SimSun on Windows.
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

inline void InitializeApplication() {
    Application->Initialize();
    LoadQtTranslations();
    Application->OnSettingChange = LoadDecimalSeparator;
    QFont::insertSubstitutions(QStringLiteral("WenQuanYi Micro Hei"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                                  QStringLiteral("SimSun")});
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quenlith.Quenlith"));
    // The program's icon for every window (the About box has none of its own).
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/quenlith/quenlith.png")));
    WarnWithoutChineseFont();
}

// With the decimal separator loaded and the application object made:
// initialise it, create the main window, then the About box, and run the
// message loop. A failure on the way is shown in the error box and ends the
// run; the windows created so far go with the application object.
template <class TMainForm, class TSecondForm>
void RunApplication(TMainForm*& mainForm, TSecondForm*& secondForm) {
    try {
        InitializeApplication();
        Application->CreateForm(mainForm);
        Application->CreateForm(secondForm);
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
}

} // namespace quenlith
