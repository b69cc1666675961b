// Helpers shared by the window tests.
#pragma once

#include "../engine/KnownTexts.h"
#include "platform/Memo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMessageBox>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QXmlStreamReader>

#include <functional>
#include <string>
#include <vector>

namespace quenlith::test {

// The texts one press of Start appends to column x<unknown> (1 to 6):
// iterates 1 to 13, from the checked-in table of the tests (KnownTexts,
// separator "."), with the separator given. Empty when the table cannot be
// read or is short.
inline QStringList ExpectedBlock(int unknown, QChar separator = u'.') {
    const std::vector<std::string> texts = KnownTexts();
    QStringList block;
    if (texts.size() != 13 * 6) return block;
    for (std::size_t k = 0; k < 13; ++k)
        block << QString::fromStdString(texts[k * 6 + static_cast<std::size_t>(unknown - 1)]).replace(u'.', separator);
    return block;
}

// The memo's lines as a line list counts them: a final line break does not
// start another line.
inline QStringList MemoLines(const TMemo* memo) {
    QString text = memo->toPlainText();
    if (text.isEmpty()) return {};
    if (text.endsWith(u'\n')) text.chop(1);
    return text.split(u'\n');
}

// What a form definition (ui/*.ui, in QUENLITH_FORMS) says of each named
// widget and action: its geometry, where it has one, and its string
// properties (text, plainText, windowTitle, accessibleName...), as the form
// holds them.
struct TFormEntry {
    QString Class; // a widget's class (QMenuBar...); empty for an action
    QRect Geometry;
    QMap<QString, QString> Strings;
};

inline QMap<QString, TFormEntry> ReadForm(const QString& form) {
    QFile file(QStringLiteral(QUENLITH_FORMS "/") + form);
    QMap<QString, TFormEntry> entries;
    if (!file.open(QIODevice::ReadOnly)) return entries;
    QXmlStreamReader xml(&file);
    QStringList owners; // the widgets and actions the reader is inside
    QString property;
    QList<int> rect;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        if (xml.isStartElement()) {
            if (name == u"widget" || name == u"action") {
                owners << xml.attributes().value(QStringLiteral("name")).toString();
                entries[owners.last()].Class = xml.attributes().value(QStringLiteral("class")).toString();
            } else if (name == u"property")
                property = xml.attributes().value(QStringLiteral("name")).toString();
            else if (name == u"rect")
                rect.clear();
            else if (!owners.isEmpty() && property == u"geometry" &&
                     (name == u"x" || name == u"y" || name == u"width" || name == u"height"))
                rect << xml.readElementText().toInt();
            else if (!owners.isEmpty() && !property.isEmpty() && name == u"string")
                entries[owners.last()].Strings[property] = xml.readElementText();
        } else if (xml.isEndElement()) {
            if (name == u"widget" || name == u"action")
                owners.removeLast();
            else if (name == u"property")
                property.clear();
            else if (name == u"rect" && rect.size() == 4 && !owners.isEmpty())
                entries[owners.last()].Geometry = QRect(rect[0], rect[1], rect[2], rect[3]);
        }
    }
    return entries;
}

// What the windows must show, from the tests' own table
// (tests/expected/windows.json), never from the forms: each window's title
// and each control's place (in its parent's client coordinates) and text, a
// text of several lines joined by line feeds.
struct TExpectedControl {
    QString Parent; // empty: the window's client area
    QRect Place;
    bool HasText = false;
    QString Text;
    QString Name; // the accessible name, where the table gives one
};

struct TExpectedWindow {
    QString Title;
    QSize Client; // empty where the table gives none
    QMap<QString, QString> Menu;
    QMap<QString, TExpectedControl> Controls;
};

inline QJsonObject ExpectedTable() {
    QFile file(QStringLiteral(QUENLITH_EXPECTED_WINDOWS));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QRect RectOf(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

inline TExpectedWindow ExpectedWindow(const QString& name) {
    const QJsonObject window = ExpectedTable()[QStringLiteral("windows")].toObject()[name].toObject();
    TExpectedWindow expected;
    expected.Title = window[QStringLiteral("title")].toString();
    const QJsonArray client = window[QStringLiteral("client")].toArray();
    if (client.size() == 2) expected.Client = QSize(client[0].toInt(), client[1].toInt());
    const QJsonObject menu = window[QStringLiteral("menu")].toObject();
    for (auto i = menu.begin(); i != menu.end(); ++i) expected.Menu[i.key()] = i.value().toString();
    const QJsonObject controls = window[QStringLiteral("controls")].toObject();
    for (auto i = controls.begin(); i != controls.end(); ++i) {
        const QJsonObject c = i.value().toObject();
        TExpectedControl control;
        control.Parent = c[QStringLiteral("parent")].toString();
        control.Place = RectOf(c[QStringLiteral("place")]);
        control.Name = c[QStringLiteral("name")].toString();
        if (c.contains(QStringLiteral("text"))) {
            control.HasText = true;
            control.Text = c[QStringLiteral("text")].toString();
        } else if (c.contains(QStringLiteral("lines"))) {
            control.HasText = true;
            QStringList lines;
            for (const QJsonValue& line : c[QStringLiteral("lines")].toArray()) lines << line.toString();
            control.Text = lines.join(u'\n');
        }
        expected.Controls[i.key()] = control;
    }
    return expected;
}

// The window NAME's designed position (left and top of its frame), as the
// table gives it.
inline QPoint ExpectedPosition(const QString& name) {
    const QJsonArray at =
        ExpectedTable()[QStringLiteral("windows")].toObject()[name].toObject()[QStringLiteral("position")].toArray();
    return at.size() == 2 ? QPoint(at[0].toInt(), at[1].toInt()) : QPoint();
}

// Where a form (ui/*.ui) differs from the table: its title, its client
// area's size (below its menu bar, where it has one), and each control's
// place and text (a memo's plainText, anything else's text); empty when
// they agree.
inline QStringList FormDiffersFromTable(const QString& form, const QString& window) {
    const QMap<QString, TFormEntry> defined = ReadForm(form);
    const TExpectedWindow expected = ExpectedWindow(window);
    QStringList differences;
    if (expected.Controls.isEmpty()) differences << QStringLiteral("the table has no window %1").arg(window);
    if (defined[window].Strings[QStringLiteral("windowTitle")] != expected.Title)
        differences << QStringLiteral("title: %1").arg(defined[window].Strings[QStringLiteral("windowTitle")]);
    QSize client = defined[window].Geometry.size();
    for (const TFormEntry& entry : defined)
        if (entry.Class == u"QMenuBar") client.rheight() -= entry.Geometry.height();
    if (client != expected.Client)
        differences << QStringLiteral("the client area %1 x %2").arg(client.width()).arg(client.height());
    for (auto i = expected.Menu.begin(); i != expected.Menu.end(); ++i)
        if (defined[i.key()].Strings[QStringLiteral("text")] != i.value())
            differences << QStringLiteral("%1: %2").arg(i.key(), defined[i.key()].Strings[QStringLiteral("text")]);
    for (auto i = expected.Controls.begin(); i != expected.Controls.end(); ++i) {
        const TFormEntry& entry = defined[i.key()];
        if (entry.Geometry != i.value().Place)
            differences << QStringLiteral("%1 at %2").arg(i.key(), QDebug::toString(entry.Geometry));
        const QString text =
            entry.Strings.value(QStringLiteral("plainText"), entry.Strings.value(QStringLiteral("text")));
        if (i.value().HasText && text != i.value().Text) differences << QStringLiteral("%1: \"%2\"").arg(i.key(), text);
    }
    return differences;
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
            if (OnSeen) OnSeen();
            box->button(QMessageBox::Ok)->click();
        });
        Timer.start();
    }

    QList<TSeen> Seen;
    // Runs as each box is seen, before it is dismissed.
    std::function<void()> OnSeen;

private:
    QTimer Timer;
};

} // namespace quenlith::test
