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
