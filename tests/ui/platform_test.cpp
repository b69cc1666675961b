#include "UiTestSupport.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Form.h"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace {

// A form whose handler fails, and a widget whose own event code fails.
class TFailingForm : public TForm {
public:
    TFailingForm() : TForm(Application), Button(new QPushButton(QStringLiteral("go"), this)) {
        setCentralWidget(Button);
        connect(Button, &QPushButton::clicked, this, [this] { Dispatch([] { throw Exception("计算失败"); }); });
    }
    QPushButton* const Button;
};

class TFailingWidget : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("out of memory"); }
};

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void title_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/quenlith" << "quenlith";
        QTest::newRow("Windows path") << "C:/Program Files/Quenlith/QUENLITH.EXE" << "Quenlith";
        QTest::newRow("cut at the first full stop") << "/opt/MyApp.v2.bin" << "Myapp";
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
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("exclamation sorts before") << "Stop!" << "Stop!";
        QTest::newRow("digit sorts after") << "Error 5" << "Error 5.";
        QTest::newRow("empty") << "" << "";
    }
    void errorText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::ErrorText(message), shown);
    }

    // A failing handler is reported in the error box, and the program goes
    // on: the same form works again.
    void failureInAHandlerIsReported() {
        TFailingForm form;
        form.show();
        quenlith::test::TMessageBoxWatcher watcher;
        form.Button->click();
        form.Button->click();
        QCOMPARE(watcher.Seen.size(), 2);
        QCOMPARE(watcher.Seen[0].Text, QStringLiteral("计算失败."));
        QCOMPARE(watcher.Seen[0].Title, Application->Title());
        QCOMPARE(watcher.Seen[0].Icon, QMessageBox::Critical);
        QVERIFY(form.isVisible());
    }

    // A failure in the event code of any widget is caught by the
    // application's dispatch, not by Qt.
    void failureInEventCodeIsReported() {
        TFailingWidget widget;
        widget.resize(50, 50);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        quenlith::test::TMessageBoxWatcher watcher;
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(watcher.Seen.size(), 1);
        QCOMPARE(watcher.Seen[0].Text, QStringLiteral("out of memory."));
    }
};

int RunPlatformTests(int argc, char** argv) {
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "platform_test.moc"
