#include "path_field.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>

namespace {

// Sits in front of a path field and drops the key and input-method events
// that the path filters turn away.
class TPathKeyFilterObject : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!PathKeyFilter(static_cast<const QKeyEvent&>(*event))) return true;
            break;
        case QEvent::InputMethod:
            if (!PathInputMethodFilter(static_cast<const QInputMethodEvent&>(*event))) return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

bool IsPathLetter(QChar c) { return QStringLiteral("NESWnesw").contains(c); }

bool HasLowerCaseLetter(const QString& text) { return UpperCasedLetters(text) != text; }

}  // namespace

bool PathKeyFilter(const QKeyEvent& event) {
    // Delete types DEL on some systems; it edits like the other keys.
    if (event.text().isEmpty() || event.key() == Qt::Key_Delete) return true;
    // With Control alone or Control+Shift a key is a shortcut (select all,
    // copy, paste, undo) and the field inserts no character, whatever the
    // event carries. Any further modifier (Alt, as in the Ctrl+Alt that
    // stands for AltGr, Meta, the keypad, a group switch) or none at all
    // lets the field insert it, and so does a format character (joiners,
    // direction marks) even under Control.
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool shortcut =
        modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    for (QChar c : event.text()) {
        const char16_t code = c.unicode();
        const bool control = code < 32 || code == 127;
        if (control || IsPathLetter(c)) continue;
        if (!shortcut || c.category() == QChar::Other_Format) return false;
    }
    return true;
}

bool PathInputMethodFilter(const QInputMethodEvent& event) {
    auto letters = [](const QString& text) { return std::all_of(text.begin(), text.end(), IsPathLetter); };
    return letters(event.commitString()) && letters(event.preeditString());
}

QString UpperCasedLetters(QString text) {
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z') c = QChar(static_cast<char16_t>(c.unicode() - u'a' + u'A'));
    }
    return text;
}

TPathField::TPathField(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(INT_MAX);  // pasted text of any length is kept
    installEventFilter(new TPathKeyFilterObject(this));
    // No input method serves the field. Qt still composes dead keys itself
    // on X11, into an input-method event that the filter sees.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Where QLineEdit's own handling would insert text with a letter a to z, the
// field hands it the same event with those letters upper-cased instead.

void TPathField::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        // Control+Shift+Insert is a paste key only with the X11 key
        // bindings, and there it pastes the mouse selection.
        const bool selection =
            event->key() == Qt::Key_Insert && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        PasteUpperCased(selection ? QClipboard::Selection : QClipboard::Clipboard,
                        [this, event] { QLineEdit::keyPressEvent(event); });
        return;
    }
    if (!HasLowerCaseLetter(event->text())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent upper(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                    event->nativeVirtualKey(), event->nativeModifiers(), UpperCasedLetters(event->text()),
                    event->isAutoRepeat(), static_cast<quint16>(event->count()), event->device());
    QLineEdit::keyPressEvent(&upper);
    event->setAccepted(upper.isAccepted());
}

void TPathField::inputMethodEvent(QInputMethodEvent* event) {
    if (!HasLowerCaseLetter(event->commitString()) && !HasLowerCaseLetter(event->preeditString())) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Upper-casing keeps the length of the texts, so the attributes and the
    // replaced range still apply.
    QInputMethodEvent upper(UpperCasedLetters(event->preeditString()), event->attributes());
    upper.setCommitString(UpperCasedLetters(event->commitString()), event->replacementStart(),
                          event->replacementLength());
    QLineEdit::inputMethodEvent(&upper);
    event->setAccepted(upper.isAccepted());
}

void TPathField::dropEvent(QDropEvent* event) {
    // QLineEdit takes only the text of what is dropped.
    const QString text = event->mimeData()->text();
    if (!HasLowerCaseLetter(text)) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData data;
    data.setText(UpperCasedLetters(text));
    QDropEvent upper(event->position(), event->possibleActions(), &data, event->buttons(), event->modifiers(),
                     event->type());
    upper.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&upper);
    event->setDropAction(upper.dropAction());
    event->setAccepted(upper.isAccepted());
}

void TPathField::mouseReleaseEvent(QMouseEvent* event) {
    // Where the platform has a mouse selection, QLineEdit pastes it on the
    // release of the middle button with deselect() and insert(); the field
    // does the same with the letters upper-cased.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const bool pastesSelection = event->button() == Qt::MiddleButton && clipboard->supportsSelection() &&
                                 !isReadOnly() && HasLowerCaseLetter(clipboard->text(QClipboard::Selection));
    if (!pastesSelection) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    deselect();
    insert(UpperCasedLetters(clipboard->text(QClipboard::Selection)));
    event->accept();
}

void TPathField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // The menu's Paste calls QLineEdit::paste, which inserts the clipboard as
    // it is; it is led through the field's own paste instead. QLineEdit
    // labels it with its translation of "&Paste", then a tab and the
    // shortcut.
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste")) continue;
        action->disconnect(this);
        connect(action, &QAction::triggered, this,
                [this] { PasteUpperCased(QClipboard::Clipboard, [this] { paste(); }); });
    }
    // Shown without a nested event loop, as QLineEdit shows its menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TPathField::PasteUpperCased(QClipboard::Mode mode, const std::function<void()>& paste) {
    if (!HasLowerCaseLetter(QGuiApplication::clipboard()->text(mode))) {
        paste();
        return;
    }
    // QLineEdit's own paste makes the text a group of edits of its own for
    // undo, begun where the field stands now. The field lets it paste, reads
    // what it inserted, takes that back and inserts it upper-cased: the new
    // edits take the place of the paste's in the same group.
    const bool replaces = hasSelectedText();
    const int at = replaces ? selectionStart() : cursorPosition();
    const auto kept = text().size() - selectedText().size();
    QString pasted;
    {
        const QSignalBlocker blocker(this);
        paste();
        pasted = text().mid(at, text().size() - kept);
        // The clipboard has been emptied in the meantime: nothing happened.
        if (pasted.isEmpty() && !replaces) return;
        undo();
    }
    insert(UpperCasedLetters(pasted));
    EndEditGroup();
}

void TPathField::EndEditGroup() {
    // QLineEdit ends the group wherever the caret moves, as its own paste
    // does after the text; moved away and back, the caret stays where the
    // insertion left it, with nothing selected.
    const int caret = cursorPosition();
    const int away = caret == 0 ? static_cast<int>(text().size()) : 0;
    if (away == caret) return;  // the field is empty
    const QSignalBlocker blocker(this);
    setCursorPosition(away);
    setCursorPosition(caret);
}
