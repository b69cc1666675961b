// Ends a start-up benchmark child as soon as a top-level window has painted
// for the first time.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

class TQuitOnFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return false;
    }
};
