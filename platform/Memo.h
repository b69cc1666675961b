// A multi-line text column: Qt's plain-text editor with the memo's line list.
#pragma once

#include <QPlainTextEdit>

#include <string_view>

class TMemo;

// The memo's lines, as far as the program uses them: appending one.
class TMemoLines {
public:
    explicit TMemoLines(TMemo& memo) : Memo(memo) {}
    // Appends text as a new last line, so that it stands on a line of its
    // own: after a text that ends with a line break (or no text) it fills the
    // empty last line and is followed by a line break; otherwise a line break
    // goes before it. Text typed by the user stays as it is. The line cannot
    // be undone, and the user's typing before it no longer can either.
    // Returns the line's position (from 0).
    int Add(const QString& text);
    // The same for 8-bit text in the user's character set (LocalText).
    int Add(std::string_view text) { return Add(LocalText(text)); }

    // 8-bit text as the user's locale writes it: on Windows in the ANSI
    // code page; elsewhere in the character set of the user's locale (LC_ALL,
    // LC_CTYPE, LANG), which is UTF-8 in most and a single-byte set in some,
    // whose decimal separator may be one byte beyond ASCII (a middle dot in
    // ISO-8859-1).
    static QString LocalText(std::string_view text);

private:
    TMemo& Memo;
};

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    TMemoLines* const Lines;

protected:
    // A double-click on a value selects the whole value (sign, digits,
    // separator, exponent), so that copying one is one gesture; elsewhere
    // it selects a word as usual.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TMemoLines;
    void ShowEnd();

    TMemoLines LineList;
    bool EndPending = false;
};
