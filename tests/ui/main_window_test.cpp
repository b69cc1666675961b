#include "UiTestSupport.h"
#include "engine/IterateText.h"
#include "engine/JacobiSweeps.h"
#include "platform/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QAbstractTextDocumentLayout>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <array>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

using namespace quenlith;
using quenlith::test::ExpectedBlock;
using quenlith::test::ExpectedWindow;
using quenlith::test::FormDiffersFromTable;
using quenlith::test::MemoLines;
using quenlith::test::TExpectedWindow;

namespace {

std::array<TMemo*, UnknownCount> Memos(TForm1* form) {
    return {form->Memo1, form->Memo2, form->Memo3, form->Memo4, form->Memo5, form->Memo6};
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // The state the start-up sequence leaves: both forms exist, the first
    // is the main window, the About box is hidden.
    void startUpState() {
        QVERIFY(Form1 && AboutBox);
        QVERIFY(Application->MainForm() == Form1);
        QVERIFY(!AboutBox->isVisible());
    }

    void initTestCase() {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }

    void init() {
        for (int i = 1; i <= UnknownCount; ++i) Memos(Form1)[i - 1]->setPlainText(QStringLiteral("x%1").arg(i));
        AboutBox->hide();
    }

    // The window as its definition builds it: every control at its place
    // with its text, as the tests' table gives them (the table, not the
    // form, is the truth here: a form that drifts from it fails below), and
    // what the form leaves to the controls' defaults as the window relies
    // on it.
    void layoutAndTexts() {
        TForm1 form(Application);
        const TExpectedWindow expected = ExpectedWindow(QStringLiteral("Form1"));
        QVERIFY2(!expected.Controls.isEmpty(), "the table of what the windows show cannot be read");
        QCOMPARE(form.windowTitle(), expected.Title);
        for (auto i = expected.Controls.begin(); i != expected.Controls.end(); ++i) {
            auto* w = form.findChild<QWidget*>(i.key());
            QVERIFY2(w, qPrintable(i.key()));
            QCOMPARE(w->geometry(), i.value().Place);
            if (auto* button = qobject_cast<QPushButton*>(w)) QCOMPARE(button->text(), i.value().Text);
            if (auto* memo = qobject_cast<TMemo*>(w)) {
                QCOMPARE(memo->toPlainText(), i.value().Text);
                QCOMPARE(memo->accessibleName(), i.value().Text);
            }
        }
        QCOMPARE(expected.Controls.size(), 8); // 开始, 退出 and the six columns
        QCOMPARE(form.MainMenu1->actions().size(), 1);
        QCOMPARE(form.MainMenu1->actions().first(), form.N1);
        QCOMPARE(form.N1->text(), expected.Menu.value(QStringLiteral("N1")));
        QVERIFY(form.N1->menu() == nullptr);
        QVERIFY(!form.Button1->isDefault() && !form.Button2->isDefault());
        for (int i = 1; i <= UnknownCount; ++i) {
            TMemo* memo = Memos(&form)[i - 1];
            QCOMPARE(memo->toPlainText(), QStringLiteral("x%1").arg(i)); // the header, one line
            QVERIFY(!memo->isReadOnly());
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QVERIFY(memo->tabChangesFocus());
        }
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.windowIcon().availableSizes().value(0), QSize(32, 32));
        // Sizeable, with minimise and maximise buttons.
        QVERIFY(form.minimumSize() != form.maximumSize());
    }

    // The form itself says what the table says.
    void formIsTheTable() {
        const QStringList differences = FormDiffersFromTable(QStringLiteral("Unit1.ui"), QStringLiteral("Form1"));
        QVERIFY2(differences.isEmpty(),
                 qPrintable(QStringLiteral("ui/Unit1.ui differs from tests/expected/windows.json: ") +
                            differences.join(QStringLiteral("; "))));
    }

    // The designed place where the window fits on the screen's available
    // area; otherwise moved just enough to fit (offscreen, the screen is
    // 800 by 600: too narrow for the window, and at twice the density too
    // low as well).
    void keptOnTheScreen() {
        TForm1 form(Application);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect area = form.screen()->availableGeometry();
        const QRect frame = form.frameGeometry();
        const auto placed = [](int designed, int place, int extent, int first, int span) {
            if (designed >= first && designed + extent <= first + span) return place == designed;
            if (extent >= span) return place == first;
            return place == first || place + extent == first + span;
        };
        const QPoint designed = quenlith::test::ExpectedPosition(QStringLiteral("Form1"));
        QVERIFY2(placed(designed.x(), frame.x(), frame.width(), area.x(), area.width()),
                 qPrintable(QDebug::toString(frame)));
        QVERIFY2(placed(designed.y(), frame.y(), frame.height(), area.y(), area.height()),
                 qPrintable(QDebug::toString(frame)));
    }

    // Focus starts on Start and Tab walks Start, Exit, x1 .. x6.
    void tabOrder() {
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Button1->setFocus();
        QWidget* expected[] = {Form1->Button2, Form1->Memo1, Form1->Memo2, Form1->Memo3,
                               Form1->Memo4,   Form1->Memo5, Form1->Memo6, Form1->Button1};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(!Form1->Memo1->toPlainText().contains(u'\t'));
    }

    void onePressAppendsThirteenLinesToEachColumn() {
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        for (int i = 1; i <= UnknownCount; ++i) {
            const QStringList lines = MemoLines(Memos(Form1)[i - 1]);
            QCOMPARE(lines.size(), 14);
            QCOMPARE(lines.first(), QStringLiteral("x%1").arg(i));
            QCOMPARE(lines.mid(1), ExpectedBlock(i, QChar(DecimalSeparator())));
        }
    }

    // Every value of a press shows on one line of its column, also on a
    // screen of twice the density (the suite runs again with QT_SCALE_FACTOR=2).
    void everyValueFitsOnOneLine() {
        Form1->Button1->click();
        for (TMemo* memo : Memos(Form1)) {
            QTextDocument* document = memo->document();
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                document->documentLayout()->blockBoundingRect(block); // lays the block out
                QVERIFY2(block.layout()->lineCount() == 1, qPrintable(QStringLiteral("%1: \"%2\" takes %3 lines")
                                                                          .arg(memo->accessibleName(), block.text())
                                                                          .arg(block.layout()->lineCount())));
            }
        }
    }

    // Mouse, Space and Enter on the focused button all start; every block
    // repeats the first.
    void everyPressAddsTheSameBlock() {
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        Form1->Button1->setFocus();
        QTest::keyClick(Form1->Button1, Qt::Key_Space);
        QTest::keyClick(Form1->Button1, Qt::Key_Return);
        for (int i = 1; i <= UnknownCount; ++i) {
            const QStringList lines = MemoLines(Memos(Form1)[i - 1]);
            QCOMPARE(lines.size(), 1 + 3 * 13);
            for (int n = 0; n < 3; ++n)
                QCOMPARE(lines.mid(1 + 13 * n, 13), ExpectedBlock(i, QChar(DecimalSeparator())));
        }
        // Once the presses are handled, the newest line is in view: the caret
        // sits at the end, and the column has scrolled down to it.
        TMemo* memo = Form1->Memo6;
        QTRY_VERIFY(memo->textCursor().atEnd());
        QVERIFY(memo->verticalScrollBar()->value() > 0);
        QVERIFY(memo->viewport()->rect().contains(memo->cursorRect()));
    }

    // After each press, once it is handled, every column shows its newest
    // line: the caret at the end, and the line it is on inside the column.
    void newestLineInViewAfterEveryPress() {
        for (int press = 1; press <= 4; ++press) {
            Form1->Button1->click();
            for (TMemo* memo : Memos(Form1)) {
                QTRY_VERIFY2(memo->textCursor().atEnd() && memo->viewport()->rect().contains(memo->cursorRect()),
                             qPrintable(QStringLiteral("%1 after press %2: caret at %3 of %4, the line at %5 in %6")
                                            .arg(memo->accessibleName())
                                            .arg(press)
                                            .arg(memo->textCursor().position())
                                            .arg(memo->document()->characterCount() - 1)
                                            .arg(QDebug::toString(memo->cursorRect()))
                                            .arg(QDebug::toString(memo->viewport()->rect()))));
                if (press > 1) QVERIFY(memo->verticalScrollBar()->value() > 0); // more lines than the column shows
            }
        }
    }

    // What the user typed stays; each value lands on a line of its own.
    void userTextIsKept_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("kept"); // the text in front of the first value
        QTest::addColumn<bool>("endsWithLineBreak");
        QTest::newRow("typed line") << "x1\nnote" << "x1\nnote\n" << false;
        QTest::newRow("ends with a line break") << "x1\n" << "x1\n" << true;
        QTest::newRow("ends with an empty line") << "x1\n\n" << "x1\n\n" << true;
        QTest::newRow("emptied") << "" << "" << true;
    }
    void userTextIsKept() {
        QFETCH(QString, before);
        QFETCH(QString, kept);
        QFETCH(bool, endsWithLineBreak);
        Form1->Memo1->setPlainText(before);
        Form1->Button1->click();
        const QString values = ExpectedBlock(1, QChar(DecimalSeparator())).join(u'\n');
        QCOMPARE(Form1->Memo1->toPlainText(), kept + values + (endsWithLineBreak ? "\n" : ""));
    }

    // Ctrl+Z undoes the user's own typing since the last press, never a
    // value that Start appended, and the history does not outlive a press.
    void appendedValuesCannotBeUndone() {
        TMemo* memo = Form1->Memo1;
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, QStringLiteral(" typed"));
        QVERIFY(memo->document()->isUndoAvailable());
        Form1->Button1->click();
        const QString afterPress = memo->toPlainText();
        QVERIFY(!memo->document()->isUndoAvailable());
        for (int n = 0; n < 20; ++n) QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), afterPress);
        QCOMPARE(MemoLines(memo).mid(1), ExpectedBlock(1, QChar(DecimalSeparator())));

        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, QStringLiteral("note"));
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), afterPress);
    }

    // A change of the user's locale, announced while the program runs, is
    // used by the next press; the lines already shown keep their separator.
#if defined(_WIN32)
    // On Windows the announcement is WM_SETTINGCHANGE (WM_WININICHANGE) sent
    // to the program's window: the thread locale goes back to the user's
    // default and the separator is loaded once. The thread starts in German
    // here, the user's default (under Wine, the environment's locale) being
    // English.
    void separatorChangeBetweenPresses() {
        QVERIFY2(GetUserDefaultLCID() != MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT),
                 "the test needs a user locale other than German");
        SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
        LoadDecimalSeparator();
        Form1->Button1->click();

        int reloads = 0;
        const auto relay = Application->OnSettingChange;
        Application->OnSettingChange = [&] {
            ++reloads;
            relay();
        };
        SendMessageW(reinterpret_cast<HWND>(Form1->winId()), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
        Application->OnSettingChange = relay;
        QCOMPARE(reloads, 1);
        QCOMPARE(GetThreadLocale(), GetUserDefaultLCID());
        Form1->Button1->click();

        const QStringList lines = MemoLines(Form1->Memo1);
        QCOMPARE(lines.mid(1, 13), ExpectedBlock(1, u','));
        QCOMPARE(lines.mid(14, 13), ExpectedBlock(1, QChar(DecimalSeparator())));
        QCOMPARE(DecimalSeparator(), '.');
    }
#else
    void separatorChangeBetweenPresses() {
        const char* locales = std::getenv("QUENLITH_TEST_LOCALES");
        QVERIFY2(locales, "QUENLITH_TEST_LOCALES names no folder of compiled locales");
        qputenv("LOCPATH", locales);
        QEvent change(QEvent::LocaleChange);
        qputenv("LC_ALL", "en_US.UTF-8");
        QCoreApplication::sendEvent(qApp, &change);
        Form1->Button1->click();
        qputenv("LC_ALL", "de_DE.UTF-8");
        QCoreApplication::sendEvent(qApp, &change);
        Form1->Button1->click();
        qunsetenv("LC_ALL");
        qunsetenv("LOCPATH");
        QCoreApplication::sendEvent(qApp, &change);

        const QStringList lines = MemoLines(Form1->Memo1);
        QCOMPARE(lines.mid(1, 13), ExpectedBlock(1, u'.'));
        QCOMPARE(lines.mid(14, 13), ExpectedBlock(1, u','));
        QVERIFY(lines.at(14).startsWith(QStringLiteral("0,")));
    }
#endif

    // F10 highlights the menu bar's first item, as Alt does; Enter then
    // opens the About box, and Escape instead gives the focus back.
    void f10OpensTheMenuBar() {
        QMenuBar* bar = Form1->MainMenu1;
        Form1->Button1->setFocus();
        QTest::keyClick(Form1->Button1, Qt::Key_F10);
        QCOMPARE(bar->activeAction(), Form1->N1);
        QVERIFY(bar->hasFocus());
        QTest::keyClick(bar, Qt::Key_Escape);
        QVERIFY(!bar->activeAction());
        QVERIFY(Form1->Button1->hasFocus());
        QCOMPARE(MemoLines(Form1->Memo1).size(), 1); // Start was not pressed

        Form1->Memo3->setFocus();
        QTest::keyClick(Form1->Memo3, Qt::Key_F10);
        QCOMPARE(bar->activeAction(), Form1->N1);
        QTest::keyClick(bar, Qt::Key_Return);
        QVERIFY(AboutBox->isVisible());
        QCOMPARE(MemoLines(Form1->Memo3).size(), 1); // the Enter went to the menu, not the column
        AboutBox->hide();
    }

    // F10 does not depend on the style's own answer on Alt navigation of
    // the menu bar: under Fusion, Windows, and a style that has none.
    void f10WorksWhateverTheStyle_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("Fusion") << "Fusion";
        QTest::newRow("Windows") << "Windows";
        QTest::newRow("no Alt navigation") << "none";
    }
    void f10WorksWhateverTheStyle() {
        QFETCH(QString, style);
        class TNoAltNavigation : public QProxyStyle {
        public:
            using QProxyStyle::QProxyStyle;
            int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* data) const override {
                return hint == SH_MenuBar_AltKeyNavigation ? 0 : QProxyStyle::styleHint(hint, option, widget, data);
            }
        };
        const QString previous = QApplication::style()->name();
        QStyle* const chosen =
            style == "none" ? new TNoAltNavigation(QStyleFactory::create("Fusion")) : QStyleFactory::create(style);
        QVERIFY(chosen);
        QApplication::setStyle(chosen);
        if (style == "none") QVERIFY(!QApplication::style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation));
        {
            TForm1 form(Application);
            form.show();
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            form.Button1->setFocus();
            QTest::keyClick(form.Button1, Qt::Key_F10);
            QCOMPARE(form.MainMenu1->activeAction(), form.N1);
            QVERIFY(form.MainMenu1->hasFocus());
            QTest::keyClick(form.MainMenu1, Qt::Key_Return);
            QVERIFY(AboutBox->isVisible());
            QCOMPARE(MemoLines(form.Memo1).size(), 1);
            AboutBox->hide();
            form.hide();
        }
        QApplication::setStyle(QStyleFactory::create(previous));
    }

    void startWorksWhileTheAboutBoxIsOpen() {
        Form1->N1->trigger();
        QVERIFY(AboutBox->isVisible());
        Form1->Button1->click();
        QCOMPARE(MemoLines(Form1->Memo6).size(), 14);
        QVERIFY(AboutBox->isVisible());
    }
};

int RunTests(int argc, char** argv) {
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
