// The two path fields: which keys reach them, and how the letters a to z
// that reach them are upper-cased.
//
// A QLineEdit keeps the undo history of what the user edits, and setting its
// text from the program empties that history. So the letters are
// upper-cased on their way into the field, in the key press, the composed
// text, the paste, the middle-click paste and the drop, and the field records
// each edit exactly as if the capitals had been typed or pasted: undo and
// redo take back what they take back after capitals.
#pragma once

#include <QClipboard>
#include <QLineEdit>

#include <functional>

class QInputMethodEvent;
class QKeyEvent;

// Whether a key event of a path field goes on to the field: every key that
// types no character (arrows, Delete, Home, End), the letters N, E, S, W in
// either case, the control characters (backspace, Enter, clipboard
// shortcuts) and the shortcuts with Control or Control+Shift alone, with
// which the field types nothing. Every other character is discarded.
bool PathKeyFilter(const QKeyEvent& event);

// Whether an input-method event of a path field goes on to the field: only
// when the text it commits and the text it shows while composing hold
// nothing but the letters N, E, S, W in either case. The fields take no
// input method, yet on X11 Qt composes dead keys itself and commits the
// result (an e with acute for dead_acute, e) in such an event instead of a
// key press.
bool PathInputMethodFilter(const QInputMethodEvent& event);

// The text with a to z turned into A to Z and every other character kept.
QString UpperCasedLetters(QString text);

class TPathField : public QLineEdit {
public:
    explicit TPathField(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Lets QLineEdit paste from `mode` with `paste`, upper-cased where the
    // text holds a letter a to z.
    void PasteUpperCased(QClipboard::Mode mode, const std::function<void()>& paste);
    // Closes the group of edits that undo takes back in one step.
    void EndEditGroup();
};
