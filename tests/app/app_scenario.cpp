// One run of the program's start-up sequence with a scripted user, for the
// ways a run ends and the start-up failure. Prints what it saw; exits 0 when
// the run went as it should, 1 when not, 3 when the loop never ended.
//
//   app-scenario exit-button | close-box | exit-with-about-open |
//                about-close-keeps-running | failing-main-form | failing-about-box |
//                presses-then-exit | qt-texts-in-chinese |
//                planted-library-leak | planted-<fault>
//
// The planted ones are presses-then-exit with a fault planted for the memory
// test to judge: a leak inside a shared library of the test's own (as a
// system library may lose memory inside itself), or one of the faults in
// PlantedFaults, in this program's code.
//
// The watchdog gives the message loop QUENLITH_WATCHDOG_SECONDS (10 unless
// set) from its start, so that a slow start-up, as under Valgrind, is not
// counted.
#include "../ui/UiTestSupport.h"
#include "app/StartUp.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#ifdef QUENLITH_PLANTED_FAULTS
extern "C" void PlantedLibraryLeak(); // planted_leak.cpp, a shared library
#endif

namespace {

#ifdef QUENLITH_PLANTED_FAULTS
// Faults of the kinds the memory test exists for, planted in this
// program's code. Each goes through the library code a program's own code
// goes through (inlined standard headers, the C library), so that the test
// must judge a record by its whole stack, not by its innermost frame.
__attribute__((noinline)) void PlantOwnLeak() {
    [[maybe_unused]] int* volatile lost = new int[16];
    lost = nullptr;
}

__attribute__((noinline)) void PlantMakeUniqueLeak() {
    [[maybe_unused]] int* volatile lost = std::make_unique<int[]>(16).release();
    lost = nullptr;
}

// A string that is never destroyed: its storage is freed, its heap text is
// lost.
__attribute__((noinline)) void PlantStringLeak() {
    union Holder {
        Holder() {}
        ~Holder() {}
        std::string Text;
    };
    Holder* volatile holder = new Holder;
    new (&holder->Text) std::string(100, 'x');
    delete holder;
}

__attribute__((noinline)) void PlantLocaleLeak() {
    [[maybe_unused]] locale_t volatile lost = newlocale(LC_NUMERIC_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    lost = static_cast<locale_t>(nullptr);
}

__attribute__((noinline)) void PlantMemcpyPastEnd() {
    static const char source[32] = "thirty-one characters of source";
    volatile std::size_t length = sizeof source;
    char* volatile target = new char[16];
    // Through a pointer the compiler cannot see through, so that it keeps
    // a copy whose result nothing reads.
    void* (*volatile copy)(void*, const void*, std::size_t) = std::memcpy;
    copy(target, source, length);
    delete[] target;
}

__attribute__((noinline)) void PlantMismatchedDelete() {
    int* volatile many = new int[4];
    delete many;
}

__attribute__((noinline)) void PlantUninitialisedBranch() {
    int* volatile value = new int;
    if (*value == 42) std::puts("forty-two");
    delete value;
}

const std::map<std::string, void (*)()> PlantedFaults = {
    {"planted-own-leak", PlantOwnLeak},
    {"planted-make-unique-leak", PlantMakeUniqueLeak},
    {"planted-string-leak", PlantStringLeak},
    {"planted-locale-leak", PlantLocaleLeak},
    {"planted-memcpy-past-end", PlantMemcpyPastEnd},
    {"planted-mismatched-delete", PlantMismatchedDelete},
    {"planted-uninitialised-branch", PlantUninitialisedBranch},
    {"planted-library-leak", PlantedLibraryLeak},
};
#endif

// The fault a scenario plants, if any (on Linux, where the memory test runs).
void (*PlantedFault(const std::string& scenario))() {
#ifdef QUENLITH_PLANTED_FAULTS
    const auto fault = PlantedFaults.find(scenario);
    return fault == PlantedFaults.end() ? nullptr : fault->second;
#else
    (void)scenario;
    return nullptr;
#endif
}

class TFormThatFails : public TForm {
public:
    explicit TFormThatFails(TApplication* owner) : TForm(owner) { throw Exception("主窗体无法创建"); }
};

class TAboutBoxThatFails : public TForm {
public:
    explicit TAboutBoxThatFails(TApplication* owner) : TForm(owner) { throw Exception("关于窗体无法创建"); }
};

int Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    return ok ? 0 : 1;
}

// The start-up failure's report: one error box, showing the message with a
// full stop, and no other window shown.
int CheckOneErrorBox(const quenlith::test::TMessageBoxWatcher& watcher, const QString& shown) {
    int failed = Check(watcher.Seen.size() == 1, "one error box");
    failed += Check(!watcher.Seen.isEmpty() && watcher.Seen[0].Text == shown, "it shows the message with a full stop");
    failed += Check(!watcher.Seen.isEmpty() && watcher.Seen[0].VisibleTopLevels == 0, "no other window shown");
    return failed;
}

int VisibleTopLevels() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    TApplication application(argc, argv);
    quenlith::InitializeApplication();
    const char* watchdog = std::getenv("QUENLITH_WATCHDOG_SECONDS");
    const int seconds = watchdog && std::atoi(watchdog) > 0 ? std::atoi(watchdog) : 10;
    QTimer::singleShot(0, [seconds] {
        QTimer::singleShot(seconds * 1000, [] {
            std::puts("FAILED: the message loop did not end");
            std::_Exit(3);
        });
    });

    if (scenario == "failing-main-form") {
        TFormThatFails* failing = reinterpret_cast<TFormThatFails*>(&application); // must be emptied
        quenlith::test::TMessageBoxWatcher watcher;
        quenlith::RunApplication(failing, AboutBox);
        int failed = CheckOneErrorBox(watcher, QStringLiteral("主窗体无法创建."));
        failed += Check(failing == nullptr, "the reference is empty");
        failed += Check(AboutBox == nullptr, "the About box was never created");
        failed += Check(Application->MainForm() == nullptr, "there is no main window");
        return failed ? 1 : 0;
    }

    if (scenario == "qt-texts-in-chinese") {
        // Run with the user's language Chinese: Qt's own texts follow it.
        Application->CreateForm(Form1);
        std::unique_ptr<QMenu> menu(Form1->Memo1->createStandardContextMenu());
        const QString undo = menu->actions().value(0) ? menu->actions().value(0)->text() : QString();
        const QString ok = QMessageBox(QMessageBox::Critical, QString(), QString(), QMessageBox::Ok)
                               .button(QMessageBox::Ok)->text();
        const auto chinese = [](const QString& text) {
            return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
        };
        int failed = Check(chinese(undo), qPrintable(QStringLiteral("the columns' context menu is Chinese: ") + undo));
        failed += Check(chinese(ok), qPrintable(QStringLiteral("the error box's button is Chinese: ") + ok));
        failed += Check(Form1->Button1->text() == QStringLiteral("开始"), "the window texts are the form's");
        return failed ? 1 : 0;
    }

    if (scenario == "failing-about-box") {
        // The main window exists already; it is never shown.
        TAboutBoxThatFails* failing = reinterpret_cast<TAboutBoxThatFails*>(&application); // must be emptied
        quenlith::test::TMessageBoxWatcher watcher;
        quenlith::RunApplication(Form1, failing);
        int failed = CheckOneErrorBox(watcher, QStringLiteral("关于窗体无法创建."));
        failed += Check(failing == nullptr, "the About box's reference is empty");
        failed += Check(Form1 != nullptr && Application->MainForm() == Form1 && !Form1->isVisible(),
                        "the main window exists, hidden, and was never shown");
        return failed ? 1 : 0; // the program's exit code stays 0: main returns it after the report
    }

    int failed = 0;
    QTimer::singleShot(0, [&] {
        failed += Check(Form1->isVisible() && !AboutBox->isVisible() && VisibleTopLevels() == 1,
                        "only the main window is visible after start-up");
        if (scenario == "exit-button") {
            Form1->Button2->click();
        } else if (scenario == "close-box") {
            Form1->windowHandle()->close(); // the window system's close request: close box, system menu
        } else if (scenario == "exit-with-about-open") {
            Form1->N1->trigger();
            Form1->Button2->click();
        } else if (scenario == "about-close-keeps-running") {
            Form1->N1->trigger();
            AboutBox->windowHandle()->close();
            QTimer::singleShot(50, [&] {
                failed += Check(!Application->Terminated() && Form1->isVisible() && !AboutBox->isVisible(),
                                "closing the About box leaves the program running");
                Form1->Close();
            });
        } else if (scenario == "presses-then-exit" || PlantedFault(scenario)) {
            if (const auto plant = PlantedFault(scenario)) plant();
            for (int n = 0; n < 3; ++n) Form1->Button1->click();
            Form1->N1->trigger();
            AboutBox->OKButton->click();
            failed += Check(quenlith::test::MemoLines(Form1->Memo1).size() == 1 + 3 * 13, "three presses");
            Form1->Button2->click();
        } else {
            std::printf("unknown scenario '%s'\n", scenario.c_str());
            std::_Exit(2);
        }
    });
    quenlith::RunApplication(Form1, AboutBox);
    failed += Check(Application->Terminated(), "the message loop ended");
    return failed ? 1 : 0;
}
