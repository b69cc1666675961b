// The program's own start-up (quenlith::StartProgram, as its entry runs it)
// with a scripted user, for the ways a run ends, the start-up failures and
// the memory test. Prints what it saw; exits 0 when the run went as it
// should, 1 when not, 3 when the loop never ended.
//
//   app-scenario exit-button | close-box | exit-with-about-open |
//                about-close-keeps-running | failing-<form>[-<exception>] |
//                floating-point-environment | qt-texts-in-chinese |
//                every-handler | planted-<fault>
//
// The script is queued from Qt's application constructor (a pre-routine),
// so it runs once the message loop of the start-up has begun.
//
// every-handler goes through every handler of the program, in rounds:
// presses of Start by mouse and by Space, typing, a double-click on a
// value, a selection copied, the About box opened and closed each way, a
// locale change; the columns are set back to their headers at the end of
// each round, and under Valgrind the heap in use is printed after it, for
// the memory test to judge growth; then Exit.
//
// The planted ones are every-handler with a fault planted for the memory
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

#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define QUENLITH_HAS_MEMCHECK 1
#endif

#ifdef QUENLITH_PLANTED_FAULTS
extern "C" void PlantedLibraryLeak(); // planted_leak.cpp, a shared library
#endif

namespace {

std::string gScenario;
int gFailed = 0;

bool Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    gFailed += ok ? 0 : 1;
    return ok;
}

std::array<TMemo*, 6> Memos() {
    return {Form1->Memo1, Form1->Memo2, Form1->Memo3, Form1->Memo4, Form1->Memo5, Form1->Memo6};
}

#ifdef QUENLITH_PLANTED_FAULTS
// Faults of the kinds the memory test exists for, planted in this
// program's code. Each goes through the library code a program's own code
// goes through (inlined standard headers, the C library, Qt), so that the
// test must judge a record by its whole stack, not by its innermost frame.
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

__attribute__((noinline)) void LeakALocale() {
    [[maybe_unused]] locale_t volatile lost = newlocale(LC_NUMERIC_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    lost = static_cast<locale_t>(nullptr);
}

__attribute__((noinline)) void PlantLocaleLeak() { LeakALocale(); }

// The settings-change relay reads the separator again and loses a locale
// object every time.
__attribute__((noinline)) void PlantSettingChangeLocaleLeak() {
    Application->OnSettingChange = [] {
        quenlith::LoadDecimalSeparator();
        LeakALocale();
    };
}

// Each column keeps an object of its own for every line appended to it:
// nothing is lost, but memory grows with every press.
__attribute__((noinline)) void PlantObjectPerLine() {
    for (TMemo* memo : Memos())
        QObject::connect(memo->document(), &QTextDocument::contentsChange, memo, [memo](int, int, int added) {
            if (added > 0) new QObject(memo);
        });
}

// A double-click on a column loses a copy of its text cursor.
class TCursorLosingFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick)
            if (auto* memo = qobject_cast<TMemo*>(watched->parent())) {
                [[maybe_unused]] QTextCursor* volatile lost = new QTextCursor(memo->textCursor());
                lost = nullptr;
            }
        return false;
    }
};

__attribute__((noinline)) void PlantDoubleClickCursorLeak() {
    auto* const filter = new TCursorLosingFilter(Form1);
    for (TMemo* memo : Memos()) memo->viewport()->installEventFilter(filter);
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

// Each planted fault and what the memory test must find of it: the kind of
// record Memcheck gives it, "growth" for memory that stays reachable and
// grows with presses, or "library" for the leak inside the test's own
// library, which is seen and not blamed. tests/app/test_memcheck.py reads
// this table (its rows, one a line, as they stand here).
struct TPlantedFault {
    void (*Plant)();
    const char* Finding;
};
const std::map<std::string, TPlantedFault> PlantedFaults = {
    {"planted-own-leak", {PlantOwnLeak, "Leak_DefinitelyLost"}},
    {"planted-make-unique-leak", {PlantMakeUniqueLeak, "Leak_DefinitelyLost"}},
    {"planted-string-leak", {PlantStringLeak, "Leak_DefinitelyLost"}},
    {"planted-locale-leak", {PlantLocaleLeak, "Leak_DefinitelyLost"}},
    {"planted-setting-change-locale-leak", {PlantSettingChangeLocaleLeak, "Leak_DefinitelyLost"}},
    {"planted-object-per-line", {PlantObjectPerLine, "growth"}},
    {"planted-double-click-cursor-leak", {PlantDoubleClickCursorLeak, "Leak_DefinitelyLost"}},
    {"planted-memcpy-past-end", {PlantMemcpyPastEnd, "InvalidWrite"}},
    {"planted-mismatched-delete", {PlantMismatchedDelete, "MismatchedFree"}},
    {"planted-uninitialised-branch", {PlantUninitialisedBranch, "UninitCondition"}},
    {"planted-library-leak", {PlantedLibraryLeak, "library"}},
};
#endif

// The fault a scenario plants, if any (on Linux, where the memory test runs).
void (*PlantedFault(const std::string& scenario))() {
#ifdef QUENLITH_PLANTED_FAULTS
    const auto fault = PlantedFaults.find(scenario);
    return fault == PlantedFaults.end() ? nullptr : fault->second.Plant;
#else
    (void)scenario;
    return nullptr;
#endif
}

// The start-up failures: the form that fails to be built, and what it
// throws. The error box must show the message with a full stop.
struct TFailure {
    const char* Form; // "main-form" or "about-box"
    void (*Throw)();
    const char* Shown;
};

const std::map<std::string, TFailure> Failures = {
    {"failing-main-form", {"main-form", [] { throw Exception("主窗体无法创建"); }, "主窗体无法创建."}},
    {"failing-main-form-bad-alloc", {"main-form", [] { throw std::bad_alloc(); }, "std::bad_alloc."}},
    {"failing-main-form-std-exception",
     {"main-form", [] { throw std::runtime_error("no memory for the columns"); }, "no memory for the columns."}},
    {"failing-about-box", {"about-box", [] { throw Exception("关于窗体无法创建"); }, "关于窗体无法创建."}},
    {"failing-about-box-bad-alloc", {"about-box", [] { throw std::bad_alloc(); }, "std::bad_alloc."}},
};

std::unique_ptr<quenlith::test::TMessageBoxWatcher> gWatcher;
bool gMainFormWhenBoxShown = true;

// A form whose building fails as the scenario says. It watches for the
// error box from then on.
class TFormThatFails : public TForm {
public:
    explicit TFormThatFails(TApplication* owner) : TForm(owner) {
        gWatcher = std::make_unique<quenlith::test::TMessageBoxWatcher>();
        gWatcher->OnSeen = [] { gMainFormWhenBoxShown = Application->MainForm() != nullptr; };
        Failures.at(gScenario).Throw();
    }
};

int RunFailure(int argc, char** argv, const TFailure& failure) {
    int code = -1;
    if (std::strcmp(failure.Form, "main-form") == 0) {
        TFormThatFails* failing = reinterpret_cast<TFormThatFails*>(&code); // must be emptied
        code = quenlith::StartProgram(argc, argv, failing, AboutBox);
        Check(failing == nullptr, "the main window's reference is empty");
        Check(AboutBox == nullptr, "the About box was never created");
        Check(!gMainFormWhenBoxShown, "there was no main window when the box showed");
    } else {
        TFormThatFails* failing = reinterpret_cast<TFormThatFails*>(&code); // must be emptied
        code = quenlith::StartProgram(argc, argv, Form1, failing);
        Check(failing == nullptr, "the About box's reference is empty");
        Check(gMainFormWhenBoxShown, "the main window existed when the box showed");
    }
    const auto seen = gWatcher ? gWatcher->Seen : QList<quenlith::test::TMessageBoxWatcher::TSeen>{};
    gWatcher.reset();
    Check(seen.size() == 1, "one error box");
    Check(!seen.isEmpty() && seen[0].Text == QString::fromUtf8(failure.Shown),
          std::string("it shows the message with a full stop: ") + failure.Shown +
              (seen.isEmpty() ? std::string() : " (it showed " + seen[0].Text.toStdString() + ")"));
    Check(!seen.isEmpty() && seen[0].Icon == QMessageBox::Critical, "with the error icon");
    Check(!seen.isEmpty() && seen[0].VisibleTopLevels == 0, "no other window shown");
    Check(code == 1, "the start-up ends with exit code 1 (it returned " + std::to_string(code) + ")");
    return gFailed ? 1 : 0;
}

int VisibleTopLevels() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() ? 1 : 0;
    return n;
}

// The floating-point environment of a process that did not start as the
// program's start-up leaves it: rounding toward zero, and on x86 the x87
// unit at 53 bits (as Windows starts a process) and SSE toward zero too.
void SpoilFloatingPointEnvironment() {
    std::fesetround(FE_TOWARDZERO);
#if defined(__i386__) || defined(__x86_64__)
    std::uint16_t control = 0x0E7F;
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

void CheckFloatingPointEnvironment() {
    Check(std::fegetround() == FE_TONEAREST, "rounding to nearest");
#if defined(__i386__) || defined(__x86_64__)
    std::uint16_t control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    char shown[64];
    std::snprintf(shown, sizeof shown, " (control word %04X)", control);
    Check((control & 0x0F3F) == 0x033F, std::string("the x87 unit at 64 bits, to nearest, exceptions masked") + shown);
#endif
}

// The values one press appended, read back from every column.
void CheckColumnsHold(int presses) {
    for (int i = 1; i <= 6; ++i) {
        const QStringList lines = quenlith::test::MemoLines(Memos()[i - 1]);
        const QStringList block = quenlith::test::ExpectedBlock(i, QChar(quenlith::DecimalSeparator()));
        bool same = !block.isEmpty() && lines.size() == 1 + 13 * presses;
        for (int n = 0; same && n < presses; ++n) same = lines.mid(1 + 13 * n, 13) == block;
        Check(same, "column x" + std::to_string(i) + " holds its header and the texts of " + std::to_string(presses) +
                        (presses == 1 ? " press" : " presses"));
    }
}

// The heap in use as Memcheck counts it (lost, possibly lost, reachable
// and suppressed), or -1 when not under Memcheck.
long long HeapInUse() {
#ifdef QUENLITH_HAS_MEMCHECK
    if (!RUNNING_ON_VALGRIND) return -1;
    VALGRIND_DO_QUICK_LEAK_CHECK;
    unsigned long leaked = 0, dubious = 0, reachable = 0, suppressed = 0;
    VALGRIND_COUNT_LEAKS(leaked, dubious, reachable, suppressed);
    return static_cast<long long>(leaked + dubious + reachable + suppressed);
#else
    return -1;
#endif
}

void CloseAboutBox(const char* how) {
    Form1->N1->trigger();
    QApplication::processEvents();
    if (!Check(AboutBox->isVisible(), std::string("About shows the box (to be closed by ") + how + ")")) return;
    if (std::strcmp(how, "OK by mouse") == 0) {
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    } else if (std::strcmp(how, "Space on OK") == 0) {
        AboutBox->OKButton->setFocus();
        QTest::keyClick(AboutBox->OKButton, Qt::Key_Space);
    } else if (std::strcmp(how, "Enter in the address field") == 0) {
        AboutBox->Edit1->setFocus();
        QTest::keyClick(AboutBox->Edit1, Qt::Key_Return);
    } else {
        AboutBox->windowHandle()->close(); // the window system's close request
    }
    QApplication::processEvents();
    Check(!AboutBox->isVisible(), std::string(how) + " hides the box");
}

// One round through every handler of the program. Presses by mouse and by
// Space; typing in a column; a double-click on a value; Ctrl+A and Ctrl+C;
// About closed in each of its four ways; a settings change.
void EveryHandlerOnce() {
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    Form1->Button1->setFocus();
    QTest::keyClick(Form1->Button1, Qt::Key_Space);
    QApplication::processEvents(); // the columns show their ends
    CheckColumnsHold(2);

    QTest::keyClicks(Form1->Memo3, "typed");
    QTest::keyClick(Form1->Memo3, Qt::Key_Return);

    TMemo* const memo = Form1->Memo1;
    const QTextBlock last = memo->document()->lastBlock();
    QTextCursor at(last);
    const QPoint point = memo->cursorRect(at).center() + QPoint(4, 0);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    Check(memo->textCursor().selectedText() == last.text(),
          "a double-click on the last value selects it (" + memo->textCursor().selectedText().toStdString() + ")");

    QTest::keyClick(Form1->Memo2, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Form1->Memo2, Qt::Key_C, Qt::ControlModifier);
    Check(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("x2\n")), "Ctrl+A and Ctrl+C copy column x2");

    for (const char* how : {"OK by mouse", "Space on OK", "Enter in the address field", "the close box"})
        CloseAboutBox(how);

    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}

void ResetColumns() {
    for (int i = 1; i <= 6; ++i) Memos()[i - 1]->setPlainText(QStringLiteral("x%1").arg(i));
    QApplication::processEvents();
}

void PrintHeapInUse(const char* after, int round) {
    if (const long long bytes = HeapInUse(); bytes >= 0)
        std::printf("heap in use after %s %d: %lld bytes\n", after, round, bytes);
}

// Three rounds through every handler, then three rounds of presses alone,
// each ending with the columns set back to their headers, so that what
// the heap still holds after a round is all but the columns' text.
void EveryHandler(const std::string& scenario) {
    if (const auto plant = PlantedFault(scenario)) plant();
    for (int round = 1; round <= 3; ++round) {
        EveryHandlerOnce();
        ResetColumns();
        PrintHeapInUse("round", round);
    }
    for (int round = 1; round <= 3; ++round) {
        for (int n = 0; n < 3; ++n) Form1->Button1->click();
        QApplication::processEvents();
        CheckColumnsHold(3);
        ResetColumns();
        PrintHeapInUse("presses", round);
    }
    Form1->Button2->click();
}

void Script() {
    const std::string& scenario = gScenario;
    Check(Form1->isVisible() && !AboutBox->isVisible() && VisibleTopLevels() == 1,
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
        QTimer::singleShot(50, [] {
            Check(!Application->Terminated() && Form1->isVisible() && !AboutBox->isVisible(),
                  "closing the About box leaves the program running");
            Form1->Close();
        });
    } else if (scenario == "floating-point-environment") {
        CheckFloatingPointEnvironment();
        Form1->Button1->click();
        CheckColumnsHold(1);
        Form1->Button2->click();
    } else if (scenario == "qt-texts-in-chinese") {
        // Run with the user's language Chinese: Qt's own texts follow it.
        std::unique_ptr<QMenu> menu(Form1->Memo1->createStandardContextMenu());
        const QString undo = menu->actions().value(0) ? menu->actions().value(0)->text() : QString();
        const QString ok =
            QMessageBox(QMessageBox::Critical, QString(), QString(), QMessageBox::Ok).button(QMessageBox::Ok)->text();
        const auto chinese = [](const QString& text) {
            return std::any_of(text.begin(), text.end(),
                               [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
        };
        Check(chinese(undo), "the columns' context menu is Chinese: " + undo.toStdString());
        Check(chinese(ok), "the error box's button is Chinese: " + ok.toStdString());
        Check(Form1->Button1->text() ==
                  quenlith::test::ExpectedWindow(QStringLiteral("Form1")).Controls["Button1"].Text,
              "the window texts are the form's");
        Form1->Button2->click();
    } else if (scenario == "desktop-entry") {
        // On Wayland a desktop matches the windows to their entry by the
        // app id, which Qt takes from the desktop file name: the entry's
        // name, less .desktop.
        const QString entry = QFileInfo(QStringLiteral(QUENLITH_DESKTOP_ENTRY)).completeBaseName();
        Check(QGuiApplication::desktopFileName() == entry, "the windows' app id " +
                                                               QGuiApplication::desktopFileName().toStdString() +
                                                               " is the entry's name " + entry.toStdString());
        Form1->Button2->click();
    } else if (scenario == "every-handler" || PlantedFault(scenario)) {
        EveryHandler(scenario);
    } else {
        std::printf("unknown scenario '%s'\n", scenario.c_str());
        std::_Exit(2);
    }
}

// Queued from Qt's application constructor: the script and the watchdog
// run once the start-up's message loop runs.
void QueueScript() {
    const char* watchdog = std::getenv("QUENLITH_WATCHDOG_SECONDS");
    const int seconds = watchdog && std::atoi(watchdog) > 0 ? std::atoi(watchdog) : 10;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [seconds] {
            QTimer::singleShot(seconds * 1000, [] {
                std::puts("FAILED: the message loop did not end");
                std::fflush(stdout);
                std::_Exit(3);
            });
            Script();
        },
        Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv) {
    gScenario = argc > 1 ? argv[1] : "";
    if (const auto failure = Failures.find(gScenario); failure != Failures.end())
        return RunFailure(argc, argv, failure->second);
    if (gScenario == "floating-point-environment") SpoilFloatingPointEnvironment();
    qAddPreRoutine(QueueScript);
    const int code = quenlith::StartProgram(argc, argv, Form1, AboutBox);
    Check(code == 0, "the run ends with exit code 0 (it returned " + std::to_string(code) + ")");
    return gFailed ? 1 : 0;
}
