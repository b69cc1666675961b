/*
 * Checks the application layer under the two forms: how a program path becomes a title, how error
 * texts are finished, how a failed Qt start is explained, and how exceptions end up in the error
 * box. The first group calls static functions of TApplication with rows of input and expected
 * output. The later tests drive live widgets through clicks and posted events, with a message box
 * watcher collecting what is shown. These share the global Application, Form1 and AboutBox and the
 * static TForm::BeforeEachHandler, so a test that changes them has to put them back.
 */
#include "UiTestSupport.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Form.h"
#include "platform/Memo.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

// A form whose handler fails.
class TFailingForm : public TForm {
public:
    // The base is built first, so `this` can already be the button's parent here; the form then
    // owns the button and deletes it.
    TFailingForm() : TForm(Application), Button(new QPushButton(QStringLiteral("go"), this)) {
        setCentralWidget(Button);
        // The throw sits inside the callable given to Dispatch, so the exception is raised within
        // the dispatch and not straight in the slot that Qt calls.
        connect(Button, &QPushButton::clicked, this, [this] { Dispatch([] { throw Exception("计算失败"); }); });
    }
    QPushButton* const Button;
};

// Event code of its own that fails, outside any form handler's dispatch.
class TFailingEventTarget : public QObject {
public:
    // Counts only events of type User + 1, the ones that do not throw, as proof that delivery
    // still works after a failure.
    int Delivered = 0;
    bool event(QEvent* e) override {
        // Thrown straight from event(), with no Dispatch around it, so only the code that delivers
        // the event can catch it.
        if (e->type() == QEvent::User) throw Exception("事件失败");
        if (e->type() == QEvent::Type(QEvent::User + 1)) ++Delivered;
        return QObject::event(e);
    }
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so the two
// names must change together. QFETCH finds a column by its name and type, which must match the
// addColumn call.
class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void title_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // The installed program's: the error box's title, as the tests'
        // table of what the windows show gives it.
        QTest::newRow("the installed program")
            << "/usr/bin/quenlith" << quenlith::test::ExpectedTable()[QStringLiteral("errorBoxTitle")].toString();
        // The folder and the extension go, the first letter stays a capital and the rest becomes
        // small: QUENLITH.EXE gives Quenlith.
        QTest::newRow("Windows path") << "C:/Program Files/Quenlith/QUENLITH.EXE" << "Quenlith";
        // The cut is at the first full stop, not the last: MyApp.v2.bin leaves MyApp, and the
        // lowering after the first letter makes it Myapp.
        QTest::newRow("cut at the first full stop") << "/opt/MyApp.v2.bin" << "Myapp";
        // A hyphen does not start a new capital, so the T of Tests is lowered too.
        QTest::newRow("no folder") << "Engine-Tests" << "Engine-tests";
    }
    void title() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TApplication::TitleFromPath(path), title);
    }

    // A full stop goes after a last character that sorts after ".".
    void errorText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Disk full" << "Disk full.";
        QTest::newRow("Chinese") << "计算失败" << "计算失败.";
        // A full stop does not sort after itself, so none is added and the text never ends in two.
        QTest::newRow("full stop") << "Done." << "Done.";
        // "!" is 0x21 and "." is 0x2E, so the rule leaves this text alone.
        QTest::newRow("exclamation sorts before") << "Stop!" << "Stop!";
        // "5" is 0x35, above 0x2E, so a digit gets the full stop just as a letter does.
        QTest::newRow("digit sorts after") << "Error 5" << "Error 5.";
        QTest::newRow("empty") << "" << "";
    }
    void errorText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::ErrorText(message), shown);
    }

    // The cause of a failed start, from what Qt said while starting (the
    // texts are Qt's own).
    void startUpFailureCause_data() {
        // The categories and messages columns are parallel lists: entry i of both describes one
        // message, so a row needs them equally long.
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("fatal");
        QTest::addColumn<QString>("cause");
        // Qt's general closing text, the same in the plugin rows, so the differing causes there
        // can come only from the held messages.
        const QString qtFatal =
            QStringLiteral("This application failed to start because no Qt platform plugin could be initialized. "
                           "Reinstalling the application may fix this problem.\n");
        // Both messages are held, and the display one decides. The second message alone gives the
        // "could not be loaded" cause, as a later row shows.
        QTest::newRow("no display")
            << QStringList{"qt.qpa.xcb", "qt.qpa.plugin"}
            << QStringList{"could not connect to display ",
                           "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."}
            << qtFatal << "no display could be reached (check DISPLAY or WAYLAND_DISPLAY)";
#if defined(_WIN32)
        // The plugins travel with the program.
        QTest::newRow("plugin not found")
            << QStringList{"qt.qpa.plugin"} << QStringList{"Could not find the Qt platform plugin \"windows\" in \"\""}
            << qtFatal << "the Qt platform plugin \"windows\" was not found; reinstalling the program may fix this";
#else
        // Each comes in a Debian package of its own.
        QTest::newRow("wayland not found")
            << QStringList{"qt.qpa.plugin"} << QStringList{"Could not find the Qt platform plugin \"wayland\" in \"\""}
            << qtFatal
            << "the Qt platform plugin \"wayland\" was not found; it comes with the Debian package qt6-wayland "
               "(apt-get install qt6-wayland)";
        QTest::newRow("xcb not found")
            << QStringList{"qt.qpa.plugin"} << QStringList{"Could not find the Qt platform plugin \"xcb\" in \"\""}
            << qtFatal
            << "the Qt platform plugin \"xcb\" was not found; it comes with the Debian package libqt6gui6 "
               "(apt-get install libqt6gui6)";
        // A misspelt name must not lead to advice to install a package.
        QTest::newRow("no such plugin")
            << QStringList{"qt.qpa.plugin"} << QStringList{"Could not find the Qt platform plugin \"xbc\" in \"\""}
            << qtFatal << "the Qt platform plugin \"xbc\" was not found; Qt has no platform plugin of that name";
#endif
        QTest::newRow("plugin found, not loadable")
            << QStringList{"qt.qpa.plugin"}
            << QStringList{"Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."} << qtFatal
            << "the Qt platform plugin \"xcb\" was found but could not be loaded";
        // No held message names a known cause, so the fatal text itself is the answer, without its
        // closing line break.
        QTest::newRow("anything else: Qt's own text")
            << QStringList{"default"} << QStringList{"something"} << "QFontDatabase: no fonts\n"
            << "QFontDatabase: no fonts";
        QTest::newRow("nothing said") << QStringList{} << QStringList{} << "" << "Qt could not start";
    }
    void startUpFailureCause() {
        QFETCH(QStringList, categories);
        QFETCH(QStringList, messages);
        QFETCH(QString, fatal);
        QFETCH(QString, cause);
        std::vector<TStartUpMessage> held;
        // The loop runs over messages and indexes categories with the same i, so a row with fewer
        // categories would read past the end.
        for (qsizetype i = 0; i < messages.size(); ++i) held.push_back({QtWarningMsg, categories[i], messages[i]});
        QCOMPARE(TApplication::StartUpFailureCause(held, fatal), cause);
    }

    // Only the failure of the last plugin asked for means that Qt will stop.
    void lastPlatformPluginFailure_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("last");
        const QString notFound = QStringLiteral("Could not find the Qt platform plugin \"windows\" in \"\"");
        QTest::newRow("the only one") << notFound << "windows" << true;
        // What follows the colon is arguments to the plugin and is no part of the name compared.
        QTest::newRow("with arguments") << notFound << "windows:darkmode=1" << true;
        // The semicolon separates plugins tried in order: after windows fails, offscreen is still
        // to come, so this failure is not final.
        QTest::newRow("another follows") << notFound << "windows;offscreen" << false;
        QTest::newRow("the last of two") << notFound << "offscreen;windows" << true;
        QTest::newRow("found, not loadable")
            << "Could not load the Qt platform plugin \"windows\" in \"\" even though it was found." << "windows"
            << true;
        // The text must be a plugin failure as well; the only plugin asked for does not make
        // another message count.
        QTest::newRow("another message") << "could not connect to display" << "windows" << false;
    }
    void lastPlatformPluginFailure() {
        QFETCH(QString, message);
        QFETCH(QString, requested);
        QFETCH(bool, last);
        QCOMPARE(TApplication::IsLastPlatformPluginFailure(message, requested), last);
    }

    // A failing handler is reported in the error box, and the program goes
    // on: the same form works again.
    void failureInAHandlerIsReported() {
        TFailingForm form;
        form.show();
        // The watcher must exist before the clicks, since the boxes appear while click() is
        // running.
        quenlith::test::TMessageBoxWatcher watcher;
        form.Button->click();
        form.Button->click();
        // One box for each click: the second shows that the first failure left the button's
        // connection and the dispatch working.
        QCOMPARE(watcher.Seen.size(), 2);
        // The full stop is not in the exception's message; it is added on the way to the box, by
        // the rule that errorText checks.
        QCOMPARE(watcher.Seen[0].Text, QStringLiteral("计算失败."));
        QCOMPARE(watcher.Seen[0].Title, Application->Title());
        QCOMPARE(watcher.Seen[0].Icon, QMessageBox::Critical);
        QVERIFY(form.isVisible());
    }

    // The last resort: a failure that bypasses the handlers' dispatch
    // reaches the application's event delivery, which reports it in one
    // error box, and the run goes on: later events are delivered.
    void failureOutsideTheHandlersIsReportedOnce() {
        TFailingEventTarget target;
        quenlith::test::TMessageBoxWatcher watcher;
        // postEvent takes ownership of the event, which must therefore be on the heap. It is
        // delivered only when the event loop runs, here inside QTRY_COMPARE.
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QTRY_COMPARE(watcher.Seen.size(), 1);
        QCOMPARE(watcher.Seen[0].Text, QStringLiteral("事件失败."));
        QCOMPARE(watcher.Seen[0].Icon, QMessageBox::Critical);
        QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
        QTRY_COMPARE(target.Delivered, 1);
        // Gives a second, late box time to appear; without the wait the count below could pass too
        // early.
        QTest::qWait(50);
        QCOMPARE(watcher.Seen.size(), 1);
    }

    // A double-click on a value selects all of it; elsewhere a word.
    void doubleClickSelectsAWholeValue_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("selected");
        QTest::newRow("after the separator") << "0.583333313465118" << 5 << "0.583333313465118";
        QTest::newRow("before the separator") << "0.583333313465118" << 0 << "0.583333313465118";
        QTest::newRow("comma") << "0,583333313465118" << 8 << "0,583333313465118";
        QTest::newRow("sign") << "-0.25" << 3 << "-0.25";
        // Position 17 is just before the minus sign of the exponent, so the selection must grow
        // both ways across E and the sign.
        QTest::newRow("exponent") << "9.99999974737875E-5" << 17 << "9.99999974737875E-5";
        QTest::newRow("whole number") << "100" << 1 << "100";
        // A digit in the text does not make it a value; x1 is selected as a word.
        QTest::newRow("header: a word") << "x1" << 1 << "x1";
        QTest::newRow("typed text: a word") << "see 0.25 here" << 1 << "see";
        // Position 6 is before the 2 of 0.25, and the selection must stop at the spaces on both
        // sides.
        QTest::newRow("a value among words") << "see 0.25 here" << 6 << "0.25";
    }
    void doubleClickSelectsAWholeValue() {
        QFETCH(QString, line);
        QFETCH(int, at);
        QFETCH(QString, selected);
        TMemo memo;
        memo.resize(300, 100);
        memo.setPlainText(line);
        memo.show();
        // The click point comes from the laid-out text, so the memo has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        QTextCursor cursor(memo.document());
        cursor.setPosition(at);
        // cursorRect is in viewport coordinates, which is why the click goes to the viewport. Two
        // pixels to the right move the point off the boundary and onto the character after the
        // position.
        const QPoint point = memo.cursorRect(cursor).center() + QPoint(2, 0);
        QTest::mouseDClick(memo.viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(memo.textCursor().selectedText(), selected);
    }

    // Every handler bound in the two form definitions runs through the
    // form's dispatch: a failure inside it is reported in the error box,
    // reaches neither Qt nor the loop, and the program goes on.
    void everyFormHandlerReportsThroughDispatch_data() {
        QTest::addColumn<QString>("handler");
        QTest::newRow("Button1Click") << "Button1Click";
        QTest::newRow("Button2Click") << "Button2Click";
        QTest::newRow("N1Click") << "N1Click";
        QTest::newRow("OKButtonClick") << "OKButtonClick";
    }
    void everyFormHandlerReportsThroughDispatch() {
        QFETCH(QString, handler);
        Form1->show();
        AboutBox->hide();
        const QString memoBefore = Form1->Memo1->toPlainText();
        quenlith::test::TMessageBoxWatcher watcher;
        // The hook is static and so applies to every form. Throwing from it makes any handler fail
        // without needing a fault in its body.
        TForm::BeforeEachHandler = [] { throw Exception("处理失败"); };
        // A failed QCOMPARE returns from the function at once, so the hook is cleared by a guard;
        // left set, it would make handlers fail in later tests.
        const auto restore = qScopeGuard([] {
            TForm::BeforeEachHandler = nullptr;
            Form1->hide();
        });
        // One of the four conditions holds for each row. A name that matches none would click
        // nothing, and the count of boxes below would fail.
        if (handler == "Button1Click") Form1->Button1->click();
        if (handler == "Button2Click") Form1->Button2->click();
        if (handler == "N1Click") Form1->N1->trigger();
        // click() needs the button enabled, not visible, so this works while AboutBox is hidden.
        if (handler == "OKButtonClick") AboutBox->OKButton->click();
        QCOMPARE(watcher.Seen.size(), 1);
        QCOMPARE(watcher.Seen[0].Text, QStringLiteral("处理失败."));
        // The handler's body did not run, and the run goes on.
        QCOMPARE(Form1->Memo1->toPlainText(), memoBefore);
        QVERIFY(Form1->isVisible());
        QVERIFY(!AboutBox->isVisible());
        QVERIFY(!Application->Terminated());
    }
};

// Returns what qExec returns, 0 when every test passed. Application, Form1 and AboutBox must exist
// before the call, since the tests use them without creating them.
int RunTests(int argc, char** argv) {
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "platform_test.moc"
