#include "platform/Memo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), Lines(&LineList), LineList(*this) {
    // A narrow column: keep the margin around the text small, as a native
    // edit control does.
    document()->setDocumentMargin(2);
}

int TMemoLines::Add(const QString& text) {
    QTextDocument* document = Memo.document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // The last block is empty exactly when the text is empty or ends with a
    // line break.
    const bool onEmptyLine = document->lastBlock().length() <= 1;
    const int position = document->blockCount() - (onEmptyLine ? 1 : 0);
    cursor.insertText(onEmptyLine ? text + u'\n' : u'\n' + text);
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
