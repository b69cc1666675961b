#include "platform/Memo.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#if !defined(_WIN32)
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <string>
#endif

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), Lines(&LineList), LineList(*this) {
    // A narrow column: keep the margin around the text small, as a native
    // edit control does.
    document()->setDocumentMargin(2);
}

QString TMemoLines::LocalText(std::string_view text) {
    const auto size = static_cast<qsizetype>(text.size());
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(text.data(), size);
#if defined(_WIN32)
    return QString::fromLocal8Bit(text.data(), size);
#else
    // Qt takes every 8-bit text on Linux for UTF-8: the locale's own set is
    // asked for here, and iconv turns it into UTF-8.
    std::string codeset = "UTF-8";
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        if (const char* named = nl_langinfo_l(CODESET, locale)) codeset = named;
        freelocale(locale);
    }
    if (codeset == "UTF-8") return QString::fromUtf8(text.data(), size);
    iconv_t convert = iconv_open("UTF-8", codeset.c_str());
    if (convert == reinterpret_cast<iconv_t>(-1)) return QString::fromLocal8Bit(text.data(), size);
    std::string in(text), out(text.size() * 4, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t left = in.size(), room = out.size();
    const bool whole = iconv(convert, &from, &left, &to, &room) != static_cast<size_t>(-1) && left == 0;
    iconv_close(convert);
    if (!whole) return QString::fromLocal8Bit(text.data(), size);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size() - room));
#endif
}

int TMemoLines::Add(const QString& text) {
    QTextDocument* document = Memo.document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // The last block is empty exactly when the text is empty or ends with a
    // line break.
    const bool onEmptyLine = document->lastBlock().length() <= 1;
    const int position = document->blockCount() - (onEmptyLine ? 1 : 0);
    // A line the program adds is no edit of the user's: it cannot be
    // undone, and it ends the history of the user's own typing before it
    // (turning undo off empties the history), so that undo never takes a
    // value out and the history does not grow with every press.
    document->setUndoRedoEnabled(false);
    cursor.insertText(onEmptyLine ? text + u'\n' : u'\n' + text);
    document->setUndoRedoEnabled(true);
    Memo.ShowEnd();
    return position;
}

// The caret goes to the end, which brings the newest line into view. Once
// the handler that appends has returned: moving the caret after each of many
// lines would lay out and scroll the column each time.
void TMemo::ShowEnd() {
    if (EndPending) return;
    EndPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            EndPending = false;
            moveCursor(QTextCursor::End);
        },
        Qt::QueuedConnection);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QTextCursor at = cursorForPosition(event->position().toPoint());
    const QString line = at.block().text();
    // A value: an optional "-", digits, perhaps a separator (whichever the
    // line was made with: any one punctuation mark or symbol) and digits,
    // perhaps "E", an optional "-" and digits.
    const auto inValue = [](QChar c) { return c.isDigit() || c == u'E' || c.isPunct() || c.isSymbol(); };
    int first = at.positionInBlock(), last = first;
    while (first > 0 && inValue(line.at(first - 1))) --first;
    while (last < line.size() && inValue(line.at(last))) ++last;
    // Part of a longer word (as "1" in "x1") is no value.
    if ((first > 0 && line.at(first - 1).isLetterOrNumber()) ||
        (last < line.size() && line.at(last).isLetterOrNumber()))
        return;
    static const QRegularExpression value(QStringLiteral("^-?[0-9]+(?:[^0-9E\\s-][0-9]+)?(?:E-?[0-9]+)?$"));
    if (!value.match(line.mid(first, last - first)).hasMatch()) return;
    QTextCursor selection = at;
    selection.setPosition(at.block().position() + first);
    selection.setPosition(at.block().position() + last, QTextCursor::KeepAnchor);
    setTextCursor(selection);
}
