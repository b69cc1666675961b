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
    // The caret follows the new line, which keeps it in view.
    Memo.setTextCursor(cursor);
    return position;
}
