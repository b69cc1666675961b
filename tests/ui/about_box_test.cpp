#include "UiTestSupport.h"
#include "engine/JacobiSweeps.h"
#include "platform/Application.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// The byte count of a text in code page 936, with its lines joined by CR as
// the program's original form definition stores them.
qsizetype Cp936Size(const QString& text) {
    const QString withCr = QString(text).replace(u'\n', u'\r');
#if defined(_WIN32)
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(936, 0, reinterpret_cast<const wchar_t*>(withCr.utf16()),
                                         static_cast<int>(withCr.size()), nullptr, 0, nullptr, &usedDefault);
    return size > 0 && !usedDefault ? size : -1;
#else
    QByteArray utf8 = withCr.toUtf8();
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    QByteArray out(utf8.size() * 2, '\0');
    char* in = utf8.data();
    char* to = out.data();
    size_t inLeft = static_cast<size_t>(utf8.size()), outLeft = static_cast<size_t>(out.size());
    const size_t status = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    return status == static_cast<size_t>(-1) ? -1 : out.size() - static_cast<qsizetype>(outLeft);
#endif
}

void ShowAndActivate(TAboutBox* box) {
    box->SetVisible(true);
    box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box));
    // A box transient for the main window counts as active with it: wait
    // until the widgets know which window has the focus.
    QTRY_COMPARE(QApplication::activeWindow(), box);
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

private slots:
    void init() {
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    void cleanup() { AboutBox->hide(); }

    // The box's texts as the tests' table gives them.
    void texts() {
        TAboutBox box(Application);
        const quenlith::test::TExpectedWindow expected = quenlith::test::ExpectedWindow(QStringLiteral("AboutBox"));
        QVERIFY2(!expected.Controls.isEmpty(), "the table of what the windows show cannot be read");
        QCOMPARE(box.windowTitle(), expected.Title);
        for (QLabel* label : {box.ProductName, box.Version, box.Copyright, box.Comments, box.Label2})
            QCOMPARE(label->text(), expected.Controls[label->objectName()].Text);
        QCOMPARE(box.OKButton->text(), expected.Controls["OKButton"].Text);
        QCOMPARE(box.Edit1->text(), expected.Controls["Edit1"].Text);
        // The coefficients: eight lines, the heading first and three blanks
        // last, in the 222 bytes of code page 936 the box was made with
        // (their numbers are checked against the system below).
        const QStringList comments = box.Comments->text().split(u'\n');
        QCOMPARE(comments.size(), 8);
        QCOMPARE(comments.last(), QStringLiteral("   "));
        QCOMPARE(Cp936Size(box.Comments->text()), 222);
        QCOMPARE(box.Label2->text().split(u'\n').size(), 4);
        // No placeholder address in a shipped program: empty until the
        // project has one that reaches someone.
        QCOMPARE(box.Edit1->text(), QString());
    }

    // The six rows under the heading are the system the program solves: row
    // i holds a_ij from its first entry that is not 0 to its last, in order,
    // so that a student who works an iterate by hand from the box gets the
    // program's digits. (Row 6 writes out its 0, a_65: the one exception to
    // the band.)
    void coefficientsAreTheSystemSolved() {
        TAboutBox box(Application);
        const QStringList comments = box.Comments->text().split(u'\n');
        QCOMPARE(comments.size(), 8);
        const quenlith::TJacobiProblem problem = quenlith::MakeJacobiProblem();
        for (int i = 1; i <= quenlith::UnknownCount; ++i) {
            QList<float> shown;
            for (const QString& number : comments[i].split(u' ', Qt::SkipEmptyParts)) {
                bool ok = false;
                shown << number.toFloat(&ok);
                QVERIFY2(ok, qPrintable(QStringLiteral("row %1: %2").arg(i).arg(number)));
            }
            int first = 1, last = quenlith::UnknownCount;
            while (problem.A(i, first) == 0.0f) ++first;
            while (problem.A(i, last) == 0.0f) --last;
            QList<float> band;
            for (int j = first; j <= last; ++j) band << problem.A(i, j);
            QVERIFY2(shown == band, qPrintable(QStringLiteral("row %1 shows \"%2\"").arg(i).arg(comments[i])));
        }
    }

    // The form itself says what the table says.
    void formIsTheTable() {
        const QStringList differences =
            quenlith::test::FormDiffersFromTable(QStringLiteral("Unit2.ui"), QStringLiteral("AboutBox"));
        QVERIFY2(differences.isEmpty(),
                 qPrintable(QStringLiteral("ui/Unit2.ui differs from tests/expected/windows.json: ") +
                            differences.join(QStringLiteral("; "))));
    }

    // What assistive technology is told of the box: a dialog named by its
    // caption; the labels' texts as they show; the picture and the address
    // field named; OK a push button. The bridges (AT-SPI, UI Automation)
    // pass these on; tests/app/screen_reader.py reads them over AT-SPI.
    void accessibleRolesAndNames() {
        TAboutBox box(Application);
        const quenlith::test::TExpectedWindow table = quenlith::test::ExpectedWindow(QStringLiteral("AboutBox"));
        struct Expected {
            QObject* Object;
            QAccessible::Role Role;
            QString Name;
        };
        const Expected expected[] = {
            {&box, QAccessible::Dialog, table.Title},
            {box.ProgramIcon, QAccessible::Graphic, table.Controls["ProgramIcon"].Name},
            {box.ProductName, QAccessible::StaticText, box.ProductName->text()},
            {box.Comments, QAccessible::StaticText, box.Comments->text()},
            {box.Label2, QAccessible::StaticText, box.Label2->text()},
            {box.Edit1, QAccessible::EditableText, table.Controls["Edit1"].Name},
            {box.OKButton, QAccessible::Button, table.Controls["OKButton"].Text},
        };
        for (const Expected& e : expected) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(e.Object);
            QVERIFY2(a, qPrintable(e.Object->objectName()));
            QCOMPARE(a->role(), e.Role);
            QCOMPARE(a->text(QAccessible::Name), e.Name);
        }
        QVERIFY(QAccessible::queryAccessibleInterface(box.Edit1)->state().readOnly);
        QCOMPARE(box.Comments->text().count(u'\n'), 7);
        // The main window stays a frame of its own.
        QCOMPARE(QAccessible::queryAccessibleInterface(Form1)->role(), QAccessible::Window);
        box.Close();
    }

    // Every control at its place, and the box the size of its client area
    // (it has no menu bar), as the tests' table gives them.
    void layoutAndSettings() {
        TAboutBox box(Application);
        const quenlith::test::TExpectedWindow expected = quenlith::test::ExpectedWindow(QStringLiteral("AboutBox"));
        QCOMPARE(box.size(), expected.Client);
        int placed = 0;
        for (auto i = expected.Controls.begin(); i != expected.Controls.end(); ++i) {
            auto* w = box.findChild<QWidget*>(i.key());
            QVERIFY2(w, qPrintable(i.key()));
            QCOMPARE(w->geometry(), i.value().Place);
            QCOMPARE(w->parentWidget()->objectName(),
                     i.value().Parent.isEmpty() ? QStringLiteral("ClientArea") : i.value().Parent);
            ++placed;
        }
        QCOMPARE(placed, 9); // the panel and what it holds, and OK
        QVERIFY(box.Comments->wordWrap());
        QVERIFY(!box.Label2->wordWrap());
        QVERIFY(box.Edit1->isReadOnly());
        QVERIFY(!box.Edit1->hasFrame());
        // Edit1 overlaps the corner of Comments and is drawn above it.
        QVERIFY(box.Edit1->geometry().intersects(box.Comments->geometry()));
        QVERIFY(box.Panel1->children().indexOf(box.Edit1) > box.Panel1->children().indexOf(box.Comments));
        // The picture: 50 x 50, 16 colours, stretched to the image's box.
        QCOMPARE(box.ProgramIcon->pixmap().size(), QSize(50, 50));
        QVERIFY(box.ProgramIcon->hasScaledContents());
        QVERIFY(box.OKButton->isDefault());
        QCOMPARE(box.OKButton->property("ModalResult").toInt(), 1);
    }

    // The program's icon, as every window of the program has.
    void programIcon() {
        QVERIFY(!AboutBox->windowIcon().isNull());
        QCOMPARE(AboutBox->windowIcon().availableSizes().value(0), QSize(32, 32));
    }

    void cannotBeResizedMinimisedOrMaximised() {
        const Qt::WindowFlags flags = AboutBox->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QCOMPARE(AboutBox->minimumSize(), AboutBox->maximumSize());
        AboutBox->resize(500, 400);
        QCOMPARE(AboutBox->size(), QSize(298, 220));
    }

    // About shows the box and returns at once; the main window stays usable.
    void aboutShowsTheBoxModelessly() {
        Form1->N1->trigger();
        QVERIFY(AboutBox->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(Form1->isEnabled());
    }

    void aboutWhileVisibleChangesNothing() {
        Form1->N1->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
        AboutBox->move(AboutBox->pos() + QPoint(13, 7));
        const QPoint where = AboutBox->pos();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->N1->trigger();
        QCoreApplication::processEvents(); // whatever the call posted
        QCOMPARE(AboutBox->pos(), where);
        QCOMPARE(QApplication::activeWindow(), Form1);
    }

    void ways_to_hide_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("hides");
        QTest::newRow("OK clicked") << "click" << true;
        QTest::newRow("Space on OK") << "space" << true;
        QTest::newRow("Enter in Edit1") << "enter" << true;
        QTest::newRow("close box") << "close" << true;
        QTest::newRow("Escape") << "escape" << false;
    }
    // Each way hides the box (Escape does not), and the main window gets
    // the focus back on the control that had it before About: here a
    // column, which no default would choose.
    void ways_to_hide() {
        QFETCH(QString, how);
        QFETCH(bool, hides);
        Form1->Memo4->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), Form1->Memo4);
        ShowAndActivate(AboutBox);
        if (how == "click") QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
        if (how == "space") {
            AboutBox->OKButton->setFocus();
            QTest::keyClick(AboutBox->OKButton, Qt::Key_Space);
        }
        if (how == "enter") {
            AboutBox->Edit1->setFocus();
            QTest::keyClick(AboutBox->Edit1, Qt::Key_Return);
        }
        if (how == "close") AboutBox->windowHandle()->close(); // as the window system's close request
        if (how == "escape") QTest::keyClick(AboutBox->Edit1, Qt::Key_Escape);
        QCOMPARE(AboutBox->isVisible(), !hides);
        if (hides && how != "close") QCOMPARE(AboutBox->ModalResult(), 1);
        // Hiding the box never ends the run.
        QVERIFY(!Application->Terminated());
        QVERIFY(Form1->isVisible());
        if (hides) {
            // The window system activates the main window again (offscreen,
            // nothing does: the test does it).
            QCOMPARE(Form1->focusWidget(), Form1->Memo4);
            Form1->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(Form1));
            QTRY_COMPARE(QApplication::focusWidget(), Form1->Memo4);
        }
    }

    // Centred by the outer size the first time, then always where it was.
    void placement() {
        TAboutBox box(Application);
        box.SetVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QRect screen = box.screen()->geometry();
        const QSize outer = box.frameGeometry().size();
        const QPoint centred(std::max(0, (screen.width() - outer.width()) / 2),
                             std::max(0, (screen.height() - outer.height()) / 2));
        QCOMPARE(box.frameGeometry().topLeft(), centred);
        box.OKButton->click();
        box.SetVisible(true);
        QCOMPARE(box.frameGeometry().topLeft(), centred);
        box.move(centred + QPoint(-40, 25)); // as if the user moved it
        const QPoint moved = box.pos();
        box.Close();
        box.SetVisible(true);
        QCOMPARE(box.pos(), moved);
        box.Close();
    }

    // First activation: Edit1; later ones: whichever control had the focus.
    void focus() {
        TAboutBox box(Application);
        ShowAndActivate(&box);
        QCOMPARE(QApplication::focusWidget(), box.Edit1);
        QTest::keyClick(box.Edit1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box.OKButton);
        box.Close();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        ShowAndActivate(&box);
        QCOMPARE(QApplication::focusWidget(), box.OKButton);
        box.Close();
    }

    // The address can be selected and copied, not changed. The field is
    // empty until the project has an address that reaches someone, so the
    // test gives it one for the while.
    void addressIsSelectableNotEditable() {
        ShowAndActivate(AboutBox);
        QLineEdit* const field = AboutBox->Edit1;
        QVERIFY(field->isReadOnly());
        const QString shipped = field->text();
        const QString address = QStringLiteral("teacher@example.org");
        field->setText(address);
        field->setFocus();
        QTest::keyClicks(field, "zz");
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), address);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), address);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
        field->setText(shipped);
    }

    // The box belongs to the main window, so window managers treat it as its
    // dialog; where one minimises it anyway, About brings it back in place.
    // Last: after a window manager has minimised a window, which window it
    // activates next is its own choice.
    void belongsToTheMainWindowAndComesBackFromMinimised() {
        Form1->N1->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(AboutBox));
        QCOMPARE(AboutBox->windowHandle()->transientParent(), Form1->windowHandle());
        const QPoint where = AboutBox->pos();
        AboutBox->showMinimized();
        QTRY_VERIFY(AboutBox->isMinimized());
        Form1->N1->trigger();
        QTRY_VERIFY(!AboutBox->isMinimized());
        QVERIFY(AboutBox->isVisible());
        QCOMPARE(AboutBox->pos(), where);
    }
};

int RunTests(int argc, char** argv) {
    TestAboutBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "about_box_test.moc"
