// Helpers shared by the window tests.
#pragma once

#include "platform/Memo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace quenlith::test {

// The memo's lines as a line list counts them: a final line break does not
// start another line.
inline QStringList MemoLines(const TMemo* memo) {
    QString text = memo->toPlainText();
    if (text.isEmpty()) return {};
    if (text.endsWith(u'\n')) text.chop(1);
    return text.split(u'\n');
}

// Watches for modal message boxes while it lives: records what each showed
// and dismisses it with its OK button.
class TMessageBoxWatcher {
public:
    struct TSeen {
        QString Title, Text;
        QMessageBox::Icon Icon;
        int VisibleTopLevels; // other visible top-level windows at that moment
    };

    TMessageBoxWatcher() {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            int others = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != box && w->isVisible()) ++others;
            Seen.push_back({box->windowTitle(), box->text(), box->icon(), others});
            box->button(QMessageBox::Ok)->click();
        });
        Timer.start();
    }

    QList<TSeen> Seen;

private:
    QTimer Timer;
};

} // namespace quenlith::test
