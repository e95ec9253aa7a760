// The main window driven as a user drives it: key and mouse events go to the
// real widgets of a whole controller, and the tests read the widgets back
// (texts, carets, enabling, geometry, tabs, the share bar, the progress bar)
// together with the workers behind them.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui_support.h"
#include "layout.h"

namespace {

QRect ToQRect(const TRect& r) { return {r.x, r.y, r.width, r.height}; }

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

const char* GadgetName(TGadget gadget) {
    static const char* const kNames[kGadgetCount] = {
        "workerTabs",       "initialLabel",  "initialField",  "finalLabel",      "finalField",
        "shareFrame",       "startButton",   "stopButton",    "progressBar",     "currentPathLabel",
        "currentPathField", "perfectsLabel", "perfectsField", "addWorkerButton", "removeWorkerButton"};
    return kNames[static_cast<int>(gadget)];
}

// The two path fields and the path of the current worker that each one sets.
struct TPathField {
    const char* name;
    TGadget field;
    std::string TWorker::*path;
};
const TPathField kPathFields[] = {
    {"initialField", TGadget::initialField, &TWorker::initialPath},
    {"finalField", TGadget::finalField, &TWorker::finalPath},
};

// The helpers every window test shares.
class TWindowTest : public TGuiTest {
protected:
    QTabBar* Tabs() const { return static_cast<QTabBar*>(Gadget(TGadget::workerTabs)); }
    QLabel* Label(TGadget label) const { return static_cast<QLabel*>(Gadget(label)); }
    QPushButton* Button(TGadget button) const { return static_cast<QPushButton*>(Gadget(button)); }
    QProgressBar* ProgressBar() const { return static_cast<QProgressBar*>(Gadget(TGadget::progressBar)); }

    // Ctrl+key as the X11 keyboard sends it: the event carries the control
    // character of the letter (Ctrl+A is 1, Ctrl+V is 22). QTest::keyClick
    // with Qt::ControlModifier would carry the plain letter instead.
    void Shortcut(TGadget field, Qt::Key letter) {
        const QChar control(static_cast<char16_t>(letter - Qt::Key_A + 1));
        QTest::sendKeyEvent(QTest::Click, Field(field), letter, QString(control), Qt::ControlModifier);
    }
    void Key(TGadget field, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Field(field), key, modifiers);
    }
    // A key whose event carries `text`, with `modifiers` held.
    void Press(TGadget field, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
        QTest::sendKeyEvent(QTest::Click, Field(field), key, text, modifiers);
    }
    // Empties a path field as a user does: select all, then Backspace.
    void Clear(TGadget field) {
        Shortcut(field, Qt::Key_A);
        Key(field, Qt::Key_Backspace);
    }
    // Text composed from dead keys, committed as Qt's compose input context
    // commits it on X11.
    void Commit(TGadget field, const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(Field(field), &event);
    }
    // Text shown while composing, not yet committed.
    void Preedit(TGadget field, const QString& text) {
        QInputMethodEvent event(text, {});
        QApplication::sendEvent(Field(field), &event);
    }
    int CaretX(TGadget field) const { return Field(field)->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(); }
    void Paste(TGadget field, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        Shortcut(field, Qt::Key_V);
    }

    void ClickTab(int index) {
        QTest::mouseClick(Tabs(), Qt::LeftButton, Qt::NoModifier, Tabs()->tabRect(index).center());
    }
    void ResizeClient(int width, int height) {
        window_->resize(width, height);
        QApplication::processEvents();
        ASSERT_EQ(window_->size(), QSize(width, height));
    }

    // The share bar's rectangle inside the share frame, none without a bar.
    std::optional<QRect> Bar() const {
        if (window_->ShareBar() == nullptr) return std::nullopt;
        return window_->ShareBar()->geometry();
    }

    // Whether the fields, the share bar and START show `worker`, idle, with
    // the given paths.
    void ExpectShows(const TWorker& worker, const std::string& initial, const std::string& final) {
        EXPECT_EQ(&Current(), &worker);
        EXPECT_EQ(Tabs()->currentIndex(), worker.index);
        EXPECT_EQ(Utf8(Field(TGadget::initialField)->text()), initial);
        EXPECT_EQ(Utf8(Field(TGadget::finalField)->text()), final);
        EXPECT_EQ(worker.initialPath, initial);
        EXPECT_EQ(worker.finalPath, final);
        EXPECT_TRUE(Field(TGadget::initialField)->isEnabled());
        EXPECT_TRUE(Field(TGadget::finalField)->isEnabled());
        EXPECT_FALSE(Gadget(TGadget::stopButton)->isEnabled());
        EXPECT_FALSE(Gadget(TGadget::progressBar)->isEnabled());
        EXPECT_EQ(window_->Progress(), 0.0F);
        EXPECT_EQ(Gadget(TGadget::startButton)->isEnabled(), window_->ShareBar() != nullptr);
    }

    std::vector<std::string> TabTexts() const {
        std::vector<std::string> texts;
        for (int i = 0; i < Tabs()->count(); ++i) texts.push_back(Utf8(Tabs()->tabText(i)));
        return texts;
    }
    // Every worker's index is its place in the list and the tab strip.
    void ExpectIndexesInOrder() const {
        ASSERT_EQ(controller_->workers.size(), static_cast<size_t>(Tabs()->count()));
        for (size_t i = 0; i < controller_->workers.size(); ++i) {
            EXPECT_EQ(Worker(i).index, static_cast<int32_t>(i));
            EXPECT_EQ(Utf8(Tabs()->tabText(static_cast<int>(i))), std::to_string(Worker(i).name));
        }
    }
};

// ---------------------------------------------------------------------------
// The window right after start-up

using WindowStartTest = TWindowTest;

TEST_F(WindowStartTest, ShowsOneIdleTabWithEmptyFields) {
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("kivo"));
    EXPECT_EQ(window_->size(), QSize(300, 260));

    EXPECT_EQ(Tabs()->count(), 1);
    EXPECT_EQ(Tabs()->tabText(0), QStringLiteral("1"));
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    ASSERT_EQ(controller_->workers.size(), 1U);
    EXPECT_EQ(&Current(), &Worker(0));
    EXPECT_EQ(Worker(0).index, 0);
    EXPECT_EQ(Worker(0).name, 1);
    EXPECT_EQ(controller_->nextWorkerName, 2);
    EXPECT_EQ(controller_->fieldSize, 9);

    for (TGadget field :
         {TGadget::initialField, TGadget::finalField, TGadget::currentPathField, TGadget::perfectsField}) {
        SCOPED_TRACE(GadgetName(field));
        EXPECT_TRUE(Field(field)->text().isEmpty());
        EXPECT_TRUE(Field(field)->isEnabled());
        EXPECT_FALSE(Field(field)->isReadOnly());
        EXPECT_EQ(Field(field)->echoMode(), QLineEdit::Normal);
    }
    EXPECT_FALSE(Gadget(TGadget::startButton)->isEnabled());
    EXPECT_FALSE(Gadget(TGadget::stopButton)->isEnabled());
    EXPECT_FALSE(Gadget(TGadget::progressBar)->isEnabled());
    EXPECT_EQ(window_->Progress(), 0.0F);
    EXPECT_EQ(ProgressBar()->value(), ProgressBar()->minimum());
    EXPECT_FALSE(Gadget(TGadget::removeWorkerButton)->isEnabled());
    EXPECT_TRUE(Gadget(TGadget::addWorkerButton)->isEnabled());
    EXPECT_EQ(window_->ShareBar(), nullptr);
}

TEST_F(WindowStartTest, EveryGadgetStandsAtItsCreationRectangle) {
    for (int i = 0; i < kGadgetCount; ++i) {
        const auto gadget = static_cast<TGadget>(i);
        SCOPED_TRACE(GadgetName(gadget));
        EXPECT_EQ(Gadget(gadget)->geometry(), ToQRect(CreationRect(gadget)));
        EXPECT_EQ(Gadget(gadget)->parentWidget(), window_.get());
        EXPECT_TRUE(Gadget(gadget)->isVisible());
    }
    // Spot checks of the table itself.
    EXPECT_EQ(Gadget(TGadget::workerTabs)->geometry(), QRect(10, 10, 280, 25));
    EXPECT_EQ(Gadget(TGadget::shareFrame)->geometry(), QRect(10, 100, 150, 20));
    EXPECT_EQ(Gadget(TGadget::removeWorkerButton)->geometry(), QRect(155, 230, 135, 20));
}

TEST_F(WindowStartTest, ChildrenAreTheGadgetsInTableOrder) {
    std::vector<std::string> expected;
    for (int i = 0; i < kGadgetCount; ++i) expected.emplace_back(GadgetName(static_cast<TGadget>(i)));
    std::vector<std::string> children;
    for (QObject* child : window_->children()) {
        std::string name = "another widget";
        for (int i = 0; i < kGadgetCount; ++i) {
            if (child == Gadget(static_cast<TGadget>(i))) name = GadgetName(static_cast<TGadget>(i));
        }
        if (child->isWidgetType()) children.push_back(name);
    }
    EXPECT_EQ(children, expected);
}

TEST_F(WindowStartTest, GadgetsCarryTheirTexts) {
    struct TCase {
        TGadget gadget;
        const char* text;
    };
    const TCase labels[] = {
        {TGadget::initialLabel, "initial:"},
        {TGadget::finalLabel, "final:"},
        {TGadget::currentPathLabel, "current path: "},
        {TGadget::perfectsLabel, "# perfects: "},
    };
    for (const TCase& c : labels) {
        SCOPED_TRACE(GadgetName(c.gadget));
        EXPECT_EQ(Utf8(Label(c.gadget)->text()), c.text);
        EXPECT_TRUE(Label(c.gadget)->alignment() & Qt::AlignLeft);
        EXPECT_EQ(Label(c.gadget)->frameShape(), QFrame::NoFrame);
    }
    const TCase buttons[] = {
        {TGadget::startButton, "START!"},
        {TGadget::stopButton, "STOP!"},
        {TGadget::addWorkerButton, "add worker"},
        {TGadget::removeWorkerButton, "remove worker"},
    };
    for (const TCase& c : buttons) {
        SCOPED_TRACE(GadgetName(c.gadget));
        EXPECT_EQ(Utf8(Button(c.gadget)->text()), c.text);
    }
    const auto* frame = static_cast<QFrame*>(Gadget(TGadget::shareFrame));
    EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
}

// ---------------------------------------------------------------------------
// Layout on resizing

using WindowLayoutTest = TWindowTest;

TRect Doubled(const TRect& r) { return {2 * r.x, 2 * r.y, 2 * r.width, 2 * r.height}; }
// Halves each edge, dropping the fraction, so a size can lose a pixel.
TRect Halved(const TRect& r) {
    return {r.x / 2, r.y / 2, (r.x + r.width) / 2 - r.x / 2, (r.y + r.height) / 2 - r.y / 2};
}

TEST_F(WindowLayoutTest, GadgetsFollowTheClientAreaEdgeByEdge) {
    struct TCase {
        const char* name;
        int width;
        int height;
        TRect (*expected)(TGadget gadget, int width, int height);
    };
    const TCase cases[] = {
        {"doubled", 600, 520, [](TGadget g, int, int) { return Doubled(CreationRect(g)); }},
        {"halved", 150, 130, [](TGadget g, int, int) { return Halved(CreationRect(g)); }},
        {"uneven", 451, 263, [](TGadget g, int w, int h) { return GadgetRect(g, w, h); }},
        {"back to the start", 300, 260, [](TGadget g, int, int) { return CreationRect(g); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResizeClient(c.width, c.height);
        for (int i = 0; i < kGadgetCount; ++i) {
            const auto gadget = static_cast<TGadget>(i);
            SCOPED_TRACE(GadgetName(gadget));
            EXPECT_EQ(Gadget(gadget)->geometry(), ToQRect(c.expected(gadget, c.width, c.height)));
        }
    }
}

TEST_F(WindowLayoutTest, TabStripSpansWhatTheFormulaGives) {
    struct TCase {
        const char* name;
        int width;
        int height;
        QRect tabs;
    };
    const TCase cases[] = {
        // Across from 5 to 145, down from 5 to 17.
        {"halved", 150, 130, QRect(5, 5, 140, 12)},
        // Across from 15 to 435.
        {"wider", 450, 260, QRect(15, 10, 420, 25)},
        {"doubled", 600, 520, QRect(20, 20, 560, 50)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResizeClient(c.width, c.height);
        EXPECT_EQ(Gadget(TGadget::workerTabs)->geometry(), c.tabs);
    }
}

TEST_F(WindowLayoutTest, ShareBarFollowsTheShareFrame) {
    struct TCase {
        const char* name;
        const char* initial;
        const char* final;
        QRect typed;  // at 300 x 260
        int width;
        int height;
        QRect resized;
    };
    const TCase cases[] = {
        {"E to S doubled", "E", "S", {0, 0, 75, 20}, 600, 520, {0, 0, 150, 40}},
        // The frame becomes 75 x 10: the bar's right edge 75 x 75 / 150 = 37.
        {"E to S halved", "E", "S", {0, 0, 75, 20}, 150, 130, {0, 0, 37, 10}},
        // Edges 300 x 50 / 150 = 100 and 300 x 74 / 150 = 148.
        {"ES to S doubled", "ES", "S", {50, 0, 24, 20}, 600, 520, {100, 0, 48, 40}},
        {"W to W doubled", "W", "W", {150, 0, 0, 20}, 600, 520, {300, 0, 0, 40}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResizeClient(300, 260);
        Clear(TGadget::initialField);
        Clear(TGadget::finalField);
        ASSERT_EQ(Bar(), std::nullopt);

        Type(TGadget::initialField, c.initial);
        Type(TGadget::finalField, c.final);
        EXPECT_EQ(Bar(), c.typed);
        ResizeClient(c.width, c.height);
        EXPECT_EQ(Bar(), c.resized);
        ResizeClient(300, 260);
        EXPECT_EQ(Bar(), c.typed);
    }
}

TEST_F(WindowLayoutTest, ShareTypedIntoAResizedWindowTakesTheFrameWidthThen) {
    ResizeClient(600, 520);
    ASSERT_EQ(Gadget(TGadget::shareFrame)->width(), 300);
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");
    // Half of the 300-pixel frame; the bar is placed 20 high into the frame.
    EXPECT_EQ(Bar(), QRect(0, 0, 150, 20));
    ResizeClient(300, 260);
    EXPECT_EQ(Bar(), QRect(0, 0, 75, 10));
}

// ---------------------------------------------------------------------------
// Typing into the path fields

using WindowPathFieldTest = TWindowTest;

TEST_F(WindowPathFieldTest, CharactersOtherThanTheFourLettersNeverReachTheField) {
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Type(p.field, "ES");
        Key(p.field, Qt::Key_Left);
        ASSERT_EQ(Field(p.field)->cursorPosition(), 1);
        const char* const rejected[] = {"x", "1", " ", "a", "Z", ".", "-", "~"};
        for (const char* text : rejected) {
            SCOPED_TRACE(text);
            Type(p.field, text);
            EXPECT_EQ(Field(p.field)->text(), QStringLiteral("ES"));
            EXPECT_EQ(Field(p.field)->cursorPosition(), 1);
            EXPECT_EQ(Current().*p.path, "ES");
        }
    }
}

TEST_F(WindowPathFieldTest, ModifiersLetNoOtherCharacterIn) {
    struct TCase {
        const char* name;
        Qt::Key key;
        const char* text;  // UTF-8
        Qt::KeyboardModifiers modifiers;
        const char* shown;  // after "E"
    };
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const TCase cases[] = {
        {"Super x", Qt::Key_X, "x", Qt::MetaModifier, "E"},
        {"Super 1", Qt::Key_1, "1", Qt::MetaModifier, "E"},
        {"Super Shift X", Qt::Key_X, "X", Qt::MetaModifier | Qt::ShiftModifier, "E"},
        {"Super Ctrl x", Qt::Key_X, "x", Qt::MetaModifier | Qt::ControlModifier, "E"},
        {"Super n", Qt::Key_N, "n", Qt::MetaModifier, "EN"},
        {"Ctrl Alt 1", Qt::Key_1, "1", ctrlAlt, "E"},
        {"Ctrl Alt x", Qt::Key_X, "x", ctrlAlt, "E"},
        {"Ctrl Alt Shift ?", Qt::Key_Question, "?", ctrlAlt | Qt::ShiftModifier, "E"},
        {"Ctrl Alt s", Qt::Key_S, "s", ctrlAlt, "ES"},
        {"Alt x", Qt::Key_X, "x", Qt::AltModifier, "E"},
        {"AltGr q as @", Qt::Key_At, "@", Qt::GroupSwitchModifier, "E"},
        {"AltGr e as euro", static_cast<Qt::Key>(0x20ac), "\xe2\x82\xac", Qt::GroupSwitchModifier, "E"},
        {"AltGr as level three, no modifier", Qt::Key_At, "@", Qt::NoModifier, "E"},
        {"Ctrl AltGr", Qt::Key_At, "@", Qt::ControlModifier | Qt::GroupSwitchModifier, "E"},
        {"Ctrl keypad 1", Qt::Key_1, "1", Qt::ControlModifier | Qt::KeypadModifier, "E"},
        // A format character goes in even with Control held.
        {"Ctrl joiner", Qt::Key_unknown, "\xe2\x80\x8c", Qt::ControlModifier, "E"},
        {"Ctrl Shift joiner", Qt::Key_unknown, "\xe2\x80\x8d", Qt::ControlModifier | Qt::ShiftModifier, "E"},
        {"Super w", Qt::Key_W, "w", Qt::MetaModifier, "EW"},
    };
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            Clear(p.field);
            Type(p.field, "e");
            Press(p.field, c.key, QString::fromUtf8(c.text), c.modifiers);
            EXPECT_EQ(Utf8(Field(p.field)->text()), c.shown);
            EXPECT_EQ(Current().*p.path, c.shown);
        }
        // The sequence tried on a real keyboard: e, then Super+x and Super+1.
        Clear(p.field);
        Type(p.field, "e");
        Press(p.field, Qt::Key_X, "x", Qt::MetaModifier);
        Press(p.field, Qt::Key_1, "1", Qt::MetaModifier);
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("E"));
        Clear(p.field);
    }
}

TEST_F(WindowPathFieldTest, ComposedCharactersOtherThanTheFourLettersNeverReachTheField) {
    // What dead keys compose on a German layout. On X11 Qt commits the
    // composed text to the field in an input-method event; elsewhere it may
    // come with the key press that ends the sequence. Either way it goes in
    // only when it holds nothing but the four letters.
    struct TCase {
        const char* name;
        Qt::Key key;  // the key that ends the sequence
        Qt::KeyboardModifiers modifiers;
        const char* text;   // UTF-8
        const char* shown;  // after "E"
    };
    const TCase cases[] = {
        {"acute e", Qt::Key_E, Qt::NoModifier, "\xc3\xa9", "E"},
        {"circumflex e", Qt::Key_E, Qt::NoModifier, "\xc3\xaa", "E"},
        {"acute n acute s", Qt::Key_S, Qt::NoModifier, "\xc5\x84\xc5\x9b", "E"},
        {"acute space", Qt::Key_Space, Qt::NoModifier, "'", "E"},
        {"grave Shift A", Qt::Key_A, Qt::ShiftModifier, "\xc3\x80", "E"},
        {"n acute s", Qt::Key_S, Qt::NoModifier, "n\xc5\x9b", "E"},
        {"n", Qt::Key_N, Qt::NoModifier, "n", "EN"},
        {"Shift W", Qt::Key_W, Qt::ShiftModifier, "W", "EW"},
        {"s w", Qt::Key_W, Qt::NoModifier, "sw", "ESW"},
    };
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            const QString text = QString::fromUtf8(c.text);
            for (bool committed : {true, false}) {
                SCOPED_TRACE(committed ? "committed" : "key press");
                Clear(p.field);
                Type(p.field, "e");
                if (committed) {
                    Commit(p.field, text);
                } else {
                    Press(p.field, c.key, text, c.modifiers);
                }
                EXPECT_EQ(Utf8(Field(p.field)->text()), c.shown);
                EXPECT_EQ(Current().*p.path, c.shown);
            }
            // Text shown while composing is no part of the field's text; where
            // it is let in, the caret stands after it.
            const int caretX = CaretX(p.field);
            Preedit(p.field, text);
            EXPECT_EQ(CaretX(p.field) > caretX, c.shown != std::string("E"));
            Preedit(p.field, QString());
            EXPECT_EQ(CaretX(p.field), caretX);
        }
        Clear(p.field);
    }
}

TEST_F(WindowPathFieldTest, ShortcutsCarryingTheirLetterWork) {
    // As the offscreen platform and some keyboards send them: the event of
    // Ctrl+A carries "a", not the control character.
    auto press = [this](TGadget field, Qt::Key key, const char* text, Qt::KeyboardModifiers modifiers) {
        Press(field, key, QString::fromLatin1(text), modifiers);
    };
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Type(p.field, "NES");
        press(p.field, Qt::Key_A, "a", Qt::ControlModifier);
        EXPECT_EQ(Field(p.field)->selectedText(), QStringLiteral("NES"));
        press(p.field, Qt::Key_C, "c", Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("NES"));
        Key(p.field, Qt::Key_End);
        press(p.field, Qt::Key_V, "v", Qt::ControlModifier);
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("NESNES"));
        EXPECT_EQ(Current().*p.path, "NESNES");
        // Undo with Control, redo with Control and Shift.
        press(p.field, Qt::Key_Z, "z", Qt::ControlModifier);
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("NES"));
        press(p.field, Qt::Key_Z, "Z", Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("NESNES"));
        EXPECT_EQ(Current().*p.path, "NESNES");
        Clear(p.field);
    }
}

TEST_F(WindowPathFieldTest, TypedLettersShowUpperCasedWithTheCaretAfterThem) {
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Type(p.field, "e");
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("E"));
        EXPECT_EQ(Field(p.field)->cursorPosition(), 1);
        EXPECT_EQ(Current().*p.path, "E");

        Type(p.field, "nSwNeSW");
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("ENSWNESW"));
        EXPECT_EQ(Field(p.field)->cursorPosition(), 8);
        EXPECT_EQ(Current().*p.path, "ENSWNESW");
    }
    // Each field stores into its own path only.
    EXPECT_EQ(Current().initialPath, "ENSWNESW");
    EXPECT_EQ(Current().finalPath, "ENSWNESW");
}

TEST_F(WindowPathFieldTest, TypingInTheMiddleKeepsTheCaretInTheMiddle) {
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Type(p.field, "EE");
        Key(p.field, Qt::Key_Home);
        Key(p.field, Qt::Key_Right);
        Type(p.field, "s");
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("ESE"));
        EXPECT_EQ(Field(p.field)->cursorPosition(), 2);
        EXPECT_EQ(Current().*p.path, "ESE");

        // A selection typed over is replaced, the caret after the new letter.
        Key(p.field, Qt::Key_Home);
        Key(p.field, Qt::Key_Right, Qt::ShiftModifier);
        Key(p.field, Qt::Key_Right, Qt::ShiftModifier);
        Type(p.field, "w");
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("WE"));
        EXPECT_EQ(Field(p.field)->cursorPosition(), 1);
        EXPECT_EQ(Current().*p.path, "WE");
    }
}

TEST_F(WindowPathFieldTest, EditingKeysWork) {
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Type(p.field, "ESWN");
        struct TStep {
            Qt::Key key;
            const char* text;
            int caret;
        };
        const TStep steps[] = {
            {Qt::Key_Left, "ESWN", 3},  {Qt::Key_Backspace, "ESN", 2}, {Qt::Key_Delete, "ES", 2},
            {Qt::Key_Home, "ES", 0},    {Qt::Key_Delete, "S", 0},      {Qt::Key_End, "S", 1},
            {Qt::Key_Backspace, "", 0}, {Qt::Key_Backspace, "", 0},
        };
        for (const TStep& step : steps) {
            SCOPED_TRACE(step.text);
            Key(p.field, step.key);
            EXPECT_EQ(Utf8(Field(p.field)->text()), step.text);
            EXPECT_EQ(Field(p.field)->cursorPosition(), step.caret);
            EXPECT_EQ(Current().*p.path, step.text);
        }
    }
}

TEST_F(WindowPathFieldTest, EditsReachTheShareBar) {
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");
    ASSERT_EQ(Bar(), QRect(0, 0, 75, 20));
    Key(TGadget::finalField, Qt::Key_Backspace);
    EXPECT_EQ(Bar(), std::nullopt);
    EXPECT_FALSE(Gadget(TGadget::startButton)->isEnabled());
    Type(TGadget::finalField, "S");
    EXPECT_EQ(Bar(), QRect(0, 0, 75, 20));
    EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());
    Key(TGadget::initialField, Qt::Key_Home);
    Type(TGadget::initialField, "E");  // EE to S: 150 x 0.33333331 is 49.999996
    EXPECT_EQ(Bar(), QRect(25, 0, 49, 20));
    Key(TGadget::initialField, Qt::Key_Home);
    Key(TGadget::initialField, Qt::Key_Delete);
    EXPECT_EQ(Bar(), QRect(0, 0, 75, 20));
    Key(TGadget::initialField, Qt::Key_Delete);
    EXPECT_EQ(Bar(), std::nullopt);
    EXPECT_FALSE(Gadget(TGadget::startButton)->isEnabled());
}

TEST_F(WindowPathFieldTest, PasteIsShownAndStoredUpperCasedAtTheCaret) {
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Paste(p.field, "abc");
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("ABC"));
        EXPECT_EQ(Field(p.field)->cursorPosition(), 3);
        EXPECT_EQ(Current().*p.path, "ABC");

        Clear(p.field);
        Type(p.field, "EE");
        Key(p.field, Qt::Key_Left);
        Paste(p.field, "sw1");
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("ESW1E"));
        EXPECT_EQ(Field(p.field)->cursorPosition(), 4);
        EXPECT_EQ(Current().*p.path, "ESW1E");
        Clear(p.field);
    }
}

TEST_F(WindowPathFieldTest, ClipboardShortcutsWork) {
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Type(p.field, "NES");
        Shortcut(p.field, Qt::Key_A);
        EXPECT_EQ(Field(p.field)->selectedText(), QStringLiteral("NES"));
        Shortcut(p.field, Qt::Key_C);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("NES"));
        EXPECT_EQ(Current().*p.path, "NES");

        Shortcut(p.field, Qt::Key_X);
        EXPECT_TRUE(Field(p.field)->text().isEmpty());
        EXPECT_EQ(Current().*p.path, "");

        Shortcut(p.field, Qt::Key_V);
        Shortcut(p.field, Qt::Key_V);
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("NESNES"));
        EXPECT_EQ(Current().*p.path, "NESNES");

        // Undo is an edit of the user's like any other: it takes back the
        // second paste, then the first.
        Shortcut(p.field, Qt::Key_Z);
        EXPECT_EQ(Field(p.field)->text(), QStringLiteral("NES"));
        EXPECT_EQ(Current().*p.path, "NES");
        Shortcut(p.field, Qt::Key_Z);
        EXPECT_TRUE(Field(p.field)->text().isEmpty());
        EXPECT_EQ(Current().*p.path, "");
        Clear(p.field);
    }
}

TEST_F(WindowPathFieldTest, LongPasteOfAnyCharactersIsStoredInFull) {
    // Letters other than n, e, s, w, digits, punctuation, a blank, letters
    // beyond ASCII and a character outside the basic plane; one "s" in front.
    const QString others = QString::fromUtf8(
        "abcdfghijklmopqrtuvxyz0123456789 .,;:-_()"
        "\xc3\xa4\xc3\xb6\xc3\x9f\xe2\x82\xac\xf0\x9f\x98\x80");  // a-umlaut, o-umlaut, sharp s, euro, a face
    QString pasted = QStringLiteral("s");
    while (pasted.size() < 100000) pasted += others;
    pasted.truncate(100000);
    // A character cut in half at the end would not survive UTF-8.
    if (pasted.back().isHighSurrogate()) pasted.back() = QLatin1Char('x');
    // Only a to z are upper-cased; every other character stays as it is, so
    // no letter is added to the path (the sharp s does not become "SS").
    QString upper = pasted;
    for (QChar& c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
    }
    ASSERT_NE(upper, pasted);

    Type(TGadget::initialField, "E");
    Paste(TGadget::finalField, pasted);
    EXPECT_EQ(Field(TGadget::finalField)->text().size(), 100000);
    // Compared as truth values: a failure would print 100,000 characters.
    EXPECT_TRUE(Field(TGadget::finalField)->text() == upper);
    EXPECT_TRUE(Current().finalPath == Utf8(upper));
    // Only the "s" counts: the bar of E to S.
    EXPECT_EQ(Bar(), QRect(0, 0, 75, 20));
    EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());

    // The same text in the initial field: S to S.
    Clear(TGadget::initialField);
    Paste(TGadget::initialField, pasted);
    EXPECT_TRUE(Current().initialPath == Utf8(upper));
    EXPECT_EQ(Bar(), QRect(75, 0, 0, 20));
    EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());

    // Without the "s" nothing is left of the path: no bar.
    Key(TGadget::initialField, Qt::Key_Home);
    Key(TGadget::initialField, Qt::Key_Delete);
    EXPECT_TRUE(Current().initialPath == Utf8(upper.mid(1)));
    EXPECT_EQ(Bar(), std::nullopt);
    EXPECT_FALSE(Gadget(TGadget::startButton)->isEnabled());
}

TEST_F(WindowPathFieldTest, DisplayFieldsTakeAnyTypingAndChangeNoWorker) {
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");
    for (TGadget field : {TGadget::currentPathField, TGadget::perfectsField}) {
        SCOPED_TRACE(GadgetName(field));
        QTest::keyClicks(Field(field), "x1 ?e");
        EXPECT_EQ(Field(field)->text(), QStringLiteral("x1 ?e"));
    }
    EXPECT_EQ(Current().initialPath, "E");
    EXPECT_EQ(Current().finalPath, "S");
    EXPECT_EQ(Current().currentPath, "");
    EXPECT_EQ(Current().perfectsTotal, 0);
    EXPECT_EQ(Bar(), QRect(0, 0, 75, 20));

    // The next refresh of the display replaces what was typed.
    Click(TGadget::addWorkerButton);
    ClickTab(0);
    EXPECT_EQ(Field(TGadget::currentPathField)->text(), QString());
    EXPECT_EQ(Field(TGadget::perfectsField)->text(), QStringLiteral("0"));
}

// ---------------------------------------------------------------------------
// Undo and redo in the path fields

// What a path field shows, and the path that it gave the current worker.
struct TFieldState {
    std::string text;
    int caret;
    int selectionStart;
    int selectionLength;
    std::string path;
    friend bool operator==(const TFieldState&, const TFieldState&) = default;
};
void PrintTo(const TFieldState& s, std::ostream* out) {
    *out << '"' << s.text << "\" caret " << s.caret << " selection " << s.selectionStart << '+'
         << s.selectionLength << " path \"" << s.path << '"';
}

// One edit of a path field as the user makes it; `text` is typed, pasted,
// composed or dropped.
enum class TEdit { type, paste, pasteWithShiftInsert, commit, drop, left, home, shiftRight, selectAll, backspace };
struct TEditStep {
    TEdit edit;
    const char* text = "";
};
struct TUndoCase {
    const char* name;
    std::vector<TEditStep> steps;
};
void PrintTo(const TUndoCase& c, std::ostream* out) { *out << c.name; }

const TUndoCase kUndoCases[] = {
    {"Typed", {{TEdit::type, "nes"}}},
    {"TypedInTwoPlaces", {{TEdit::type, "ne"}, {TEdit::left}, {TEdit::type, "s"}}},
    {"TypedOverASelection", {{TEdit::type, "ne"}, {TEdit::selectAll}, {TEdit::type, "sw"}}},
    {"TypedAfterBackspace", {{TEdit::type, "ne"}, {TEdit::backspace}, {TEdit::type, "s"}}},
    {"PastedAfterTyping", {{TEdit::type, "e"}, {TEdit::paste, "sw"}}},
    {"TypedAfterPasting", {{TEdit::paste, "sw"}, {TEdit::type, "n"}}},
    {"PastedTwice", {{TEdit::paste, "sw"}, {TEdit::paste, "sw"}}},
    {"PastedInTheMiddle", {{TEdit::type, "ee"}, {TEdit::left}, {TEdit::paste, "sw1"}}},
    {"PastedOverASelection",
     {{TEdit::type, "nes"}, {TEdit::home}, {TEdit::shiftRight}, {TEdit::shiftRight}, {TEdit::paste, "sw"}}},
    {"PastedIntoAnEmptiedField",
     {{TEdit::type, "nes"}, {TEdit::selectAll}, {TEdit::backspace}, {TEdit::paste, "sw"}}},
    {"PastedWithShiftInsert", {{TEdit::type, "e"}, {TEdit::pasteWithShiftInsert, "sw"}}},
    {"PastedWithOtherCharacters", {{TEdit::paste, "abc xyz"}}},
    {"Composed", {{TEdit::type, "e"}, {TEdit::commit, "sw"}, {TEdit::type, "n"}}},
    {"Dropped", {{TEdit::type, "ee"}, {TEdit::left}, {TEdit::drop, "sw"}}},
};

class TUndoTest : public TWindowTest {
protected:
    TFieldState State(const TPathField& p) const {
        const QLineEdit* edit = Field(p.field);
        return {Utf8(edit->text()), edit->cursorPosition(), edit->selectionStart(),
                static_cast<int>(edit->selectedText().size()), Current().*p.path};
    }
    void Undo(TGadget field) { Shortcut(field, Qt::Key_Z); }
    void Redo(TGadget field) { Press(field, Qt::Key_Z, QString(QChar(26)), Qt::ControlModifier | Qt::ShiftModifier); }
    // An empty field with nothing to undo, as at start-up.
    void Fresh(const TPathField& p) {
        Clear(p.field);
        Field(p.field)->setText(QString());  // forgets the undo history
        ASSERT_FALSE(Field(p.field)->isUndoAvailable());
        ASSERT_EQ(Current().*p.path, "");
    }
    // The text that the user drops at the caret.
    void Drop(TGadget field, const QString& text) {
        QMimeData data;
        data.setText(text);
        const QPoint caret = Field(field)->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QDropEvent event(caret, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Field(field), &event);
    }
    void Do(TGadget field, const TEditStep& step, bool capitals) {
        const QString text = capitals ? QString::fromLatin1(step.text).toUpper() : QString::fromLatin1(step.text);
        switch (step.edit) {
        case TEdit::type: Type(field, text); break;
        case TEdit::paste: Paste(field, text); break;
        case TEdit::pasteWithShiftInsert:
            QGuiApplication::clipboard()->setText(text);
            Key(field, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case TEdit::commit: Commit(field, text); break;
        case TEdit::drop: Drop(field, text); break;
        case TEdit::left: Key(field, Qt::Key_Left); break;
        case TEdit::home: Key(field, Qt::Key_Home); break;
        case TEdit::shiftRight: Key(field, Qt::Key_Right, Qt::ShiftModifier); break;
        case TEdit::selectAll: Shortcut(field, Qt::Key_A); break;
        case TEdit::backspace: Key(field, Qt::Key_Backspace); break;
        }
    }
    // The states after the edits, then after each Ctrl+Z as long as there is
    // something to undo, then after each Ctrl+Shift+Z as long as there is
    // something to redo.
    std::vector<TFieldState> EditThenUndoAndRedo(const TPathField& p, const TUndoCase& c, bool capitals) {
        Fresh(p);
        for (const TEditStep& step : c.steps) Do(p.field, step, capitals);
        std::vector<TFieldState> states{State(p)};
        for (int i = 0; i < 20 && Field(p.field)->isUndoAvailable(); ++i) {
            Undo(p.field);
            states.push_back(State(p));
        }
        for (int i = 0; i < 20 && Field(p.field)->isRedoAvailable(); ++i) {
            Redo(p.field);
            states.push_back(State(p));
        }
        return states;
    }
};

class WindowUndoTest : public TUndoTest, public testing::WithParamInterface<TUndoCase> {};

TEST_P(WindowUndoTest, LowerCaseEditsUndoAndRedoAsCapitalsDo) {
    const TUndoCase& c = GetParam();
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        const std::vector<TFieldState> capitals = EditThenUndoAndRedo(p, c, true);
        // The edits are undone down to the empty field and redone up to the
        // text they gave.
        ASSERT_GE(capitals.size(), 3U);
        EXPECT_TRUE(std::any_of(capitals.begin(), capitals.end(), [](const TFieldState& s) { return s.text.empty(); }));
        EXPECT_EQ(capitals.back().text, capitals.front().text);
        EXPECT_EQ(EditThenUndoAndRedo(p, c, false), capitals);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, WindowUndoTest, testing::ValuesIn(kUndoCases),
                         [](const testing::TestParamInfo<TUndoCase>& info) { return std::string(info.param.name); });

using WindowUndoShortcutTest = TUndoTest;

TEST_F(WindowUndoShortcutTest, TypingAndPastingInLowerCaseAreUndoneAndRedoneStepByStep) {
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Fresh(p);
        Type(p.field, "nes");
        Paste(p.field, "sw");
        Type(p.field, "e");
        ASSERT_EQ(State(p), (TFieldState{"NESSWE", 6, -1, 0, "NESSWE"}));
        // The typing after the paste, the paste, the typing before it; then
        // back again. (Where the caret goes on a redo is QLineEdit's choice.)
        struct TStep {
            bool undo;
            const char* text;
        };
        const TStep steps[] = {
            {true, "NESSW"}, {true, "NES"}, {true, ""}, {false, "NES"}, {false, "NESSW"}, {false, "NESSWE"},
        };
        for (const TStep& step : steps) {
            SCOPED_TRACE(step.text);
            if (step.undo) {
                Undo(p.field);
            } else {
                Redo(p.field);
            }
            EXPECT_EQ(Utf8(Field(p.field)->text()), step.text);
            EXPECT_EQ(Current().*p.path, step.text);
        }
        EXPECT_FALSE(Field(p.field)->isRedoAvailable());
    }
}

class WindowContextMenuTest : public TUndoTest {
protected:
    // Opens the field's context menu and clicks its entry `label` (without
    // the shortcut after the tab) when that is enabled, which closes the
    // menu; otherwise closes the menu. Whether the entry was enabled.
    bool Choose(TGadget field, const char* label) {
        const QPoint middle = Field(field)->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, middle, Field(field)->mapToGlobal(middle));
        QApplication::sendEvent(Field(field), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            ADD_FAILURE() << "no context menu";
            return false;
        }
        QAction* entry = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == QLatin1String(label)) entry = action;
        }
        EXPECT_NE(entry, nullptr) << label;
        const bool enabled = entry != nullptr && entry->isEnabled();
        if (enabled) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        } else {
            menu->close();
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        return enabled;
    }
};

TEST_F(WindowContextMenuTest, PastesUpperCasedAndUndoesAndRedoesLowerCaseEdits) {
    for (const TPathField& p : kPathFields) {
        SCOPED_TRACE(p.name);
        Fresh(p);
        EXPECT_FALSE(Choose(p.field, "&Undo"));
        Type(p.field, "ne");
        QGuiApplication::clipboard()->setText(QStringLiteral("sw"));
        ASSERT_TRUE(Choose(p.field, "&Paste"));
        EXPECT_EQ(State(p), (TFieldState{"NESW", 4, -1, 0, "NESW"}));

        // The paste, then the typing; and both back.
        struct TStep {
            const char* label;
            const char* text;
        };
        const TStep steps[] = {{"&Undo", "NE"}, {"&Undo", ""}, {"&Redo", "NE"}, {"&Redo", "NESW"}};
        for (const TStep& step : steps) {
            SCOPED_TRACE(step.label);
            ASSERT_TRUE(Choose(p.field, step.label));
            EXPECT_EQ(Utf8(Field(p.field)->text()), step.text);
            EXPECT_EQ(Current().*p.path, step.text);
        }
        EXPECT_FALSE(Choose(p.field, "&Redo"));
    }
}

// ---------------------------------------------------------------------------
// The share bar for typed shares

struct TShareCase {
    const char* name;
    const char* initial;
    const char* final;
    std::optional<QRect> bar;  // inside the 150 x 20 share frame; none for no bar
};
// The row's name stands for the row where a test is listed.
void PrintTo(const TShareCase& c, std::ostream* out) { *out << c.name; }

const TShareCase kShareCases[] = {
    {"EToS", "E", "S", QRect(0, 0, 75, 20)},
    // 150 x 0.16666666 in single precision is 24.999998.
    {"ESToS", "ES", "S", QRect(50, 0, 24, 20)},
    {"EToE", "E", "E", QRect(0, 0, 0, 20)},
    {"SToE", "S", "E", std::nullopt},
    {"WToW", "W", "W", QRect(150, 0, 0, 20)},
    // ESWS comes first in path order but has the larger value: width -5.
    {"ESWSToS", "ESWS", "S", QRect(80, 0, 0, 20)},
    // 0.5 - 0.16666667 rounds to the single 0.33333331, and 150 x that to
    // 49.999996: the bar is 49 wide, not 50.
    {"EEToS", "EE", "S", QRect(25, 0, 49, 20)},
    {"SSToW", "SS", "W", QRect(100, 0, 49, 20)},
    {"LowerCaseLikeUpperCase", "es", "s", QRect(50, 0, 24, 20)},
    {"MixedCase", "eS", "S", QRect(50, 0, 24, 20)},
    {"PathBeforeItsExtension", "E", "ES", QRect(0, 0, 50, 20)},
    {"ExtensionAfterItsPath", "ES", "E", std::nullopt},
    {"OnlyInitial", "E", "", std::nullopt},
    {"OnlyFinal", "", "S", std::nullopt},
    {"Neither", "", "", std::nullopt},
};

class WindowShareBarTest : public TWindowTest, public testing::WithParamInterface<TShareCase> {};

TEST_P(WindowShareBarTest, ShowsTheTypedShare) {
    const TShareCase& c = GetParam();
    // Both orders of typing: each field's edit evaluates the share.
    for (bool initialFirst : {true, false}) {
        SCOPED_TRACE(initialFirst ? "initial typed first" : "final typed first");
        Clear(TGadget::initialField);
        Clear(TGadget::finalField);
        ASSERT_EQ(Bar(), std::nullopt);
        ASSERT_FALSE(Gadget(TGadget::startButton)->isEnabled());

        if (initialFirst) {
            Type(TGadget::initialField, c.initial);
            Type(TGadget::finalField, c.final);
        } else {
            Type(TGadget::finalField, c.final);
            Type(TGadget::initialField, c.initial);
        }
        EXPECT_EQ(Bar(), c.bar);
        EXPECT_EQ(Gadget(TGadget::startButton)->isEnabled(), c.bar.has_value());
        if (c.bar) {
            EXPECT_TRUE(window_->ShareBar()->isVisible());
        }
        EXPECT_EQ(Current().startValue == -1, std::string(c.initial).empty());
        EXPECT_EQ(Current().endValue == -1, std::string(c.final).empty());

        // Digits, blanks and other characters typed leave the bar as it is.
        Type(TGadget::initialField, "1 x?");
        Type(TGadget::finalField, "9-z");
        EXPECT_EQ(Bar(), c.bar);
        EXPECT_EQ(Gadget(TGadget::startButton)->isEnabled(), c.bar.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Window, WindowShareBarTest, testing::ValuesIn(kShareCases),
                         [](const testing::TestParamInfo<TShareCase>& info) { return std::string(info.param.name); });

TEST_F(WindowPathFieldTest, ShareBarIsGreenRaisedAndInsideTheFrame) {
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");
    QFrame* bar = window_->ShareBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), Gadget(TGadget::shareFrame));
    EXPECT_EQ(bar->frameShadow(), QFrame::Raised);
    // The middle of the bar, in the window's own picture.
    const QImage image = window_->grab().toImage();
    const QPoint middle = Gadget(TGadget::shareFrame)->geometry().topLeft() + bar->geometry().center();
    const qreal ratio = image.devicePixelRatio();
    EXPECT_EQ(image.pixelColor(QPointF(middle * ratio).toPoint()), QColor(0, 255, 0));
}

// ---------------------------------------------------------------------------
// The progress bar

using WindowProgressTest = TWindowTest;

TEST_F(WindowProgressTest, ShowsWhereTheCurrentPathLiesBetweenTheRunsValues) {
    struct TCase {
        const char* name;
        int32_t discardSteps;
        double initialValue;
        double finalValue;
        const char* currentPath;
        float progress;
    };
    // A run of EE to ES leaves out the common E: from E (value 0) to S (0.5).
    const TCase cases[] = {
        {"two thirds", 1, 0.0, 0.5, "EES", 0.6666667F},
        {"at the start", 1, 0.0, 0.5, "EEN", 0.0F},
        {"at the end", 1, 0.0, 0.5, "ES", 1.0F},
        {"no longer than the common part", 1, 0.0, 0.5, "E", 0.0F},
        {"beyond the end", 1, 0.0, 0.5, "ESS", 0.0F},
        {"final value below initial value", 1, 0.5, 0.0, "ES", 0.0F},
        // E to EN: after the common E both values are 0.
        {"equal values at that value", 1, 0.0, 0.0, "EN", 0.0F},
        {"equal values elsewhere", 1, 0.0, 0.0, "ES", 0.0F},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TWorker& worker = Current();
        worker.discardSteps = c.discardSteps;
        worker.initialValue = c.initialValue;
        worker.finalValue = c.finalValue;
        worker.currentPath = c.currentPath;
        worker.perfectsTotal = 1234567890123;
        worker.UpdateUI();
        EXPECT_EQ(window_->Progress(), c.progress);
        const QProgressBar* bar = ProgressBar();
        EXPECT_NEAR(double(bar->value() - bar->minimum()) / double(bar->maximum() - bar->minimum()), c.progress,
                    1e-5);
        EXPECT_EQ(Utf8(Field(TGadget::currentPathField)->text()), c.currentPath);
        EXPECT_EQ(Field(TGadget::perfectsField)->text(), QStringLiteral("1234567890123"));
    }
}

// The width of the fill in a picture of the progress bar: the coloured
// pixels of its middle row, where the groove around the fill is grey.
int FillWidth(const QImage& bar) {
    int width = 0;
    for (int x = 0; x < bar.width(); ++x) width += bar.pixelColor(x, bar.height() / 2).hsvSaturation() > 64 ? 1 : 0;
    return width;
}

TEST_F(WindowProgressTest, TheScreenShowsEveryValueSet) {
    // Steps of 1 % move the fill by about 3 pixels, less than a chunk of the
    // style. What reaches the screen (the window's backing store) must be the
    // bar as it paints itself now, after every step.
    window_->SetEnabled(TGadget::progressBar, true);
    const QRect area = ProgressBar()->geometry();
    int previousFill = 0;
    for (int percent = 50; percent <= 68; ++percent) {
        SCOPED_TRACE(percent);
        window_->SetProgress(static_cast<float>(percent) / 100.0F);
        QApplication::processEvents();
        const QImage shown = window_->screen()
                                 ->grabWindow(window_->winId(), area.x(), area.y(), area.width(), area.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage painted = ProgressBar()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(FillWidth(shown), FillWidth(painted));
        EXPECT_TRUE(shown == painted);
        // Every step shows as a longer fill.
        EXPECT_GT(FillWidth(painted), previousFill);
        previousFill = FillWidth(painted);
    }
}

TEST_F(WindowProgressTest, IdleTabShowsNoProgress) {
    Current().discardSteps = 1;
    Current().finalValue = 0.5;
    Current().currentPath = "ES";
    Current().UpdateUI();
    ASSERT_EQ(window_->Progress(), 1.0F);
    Click(TGadget::addWorkerButton);
    EXPECT_EQ(window_->Progress(), 0.0F);
    EXPECT_EQ(ProgressBar()->value(), ProgressBar()->minimum());
    ClickTab(0);
    // An idle worker's tab shows its current path and total, but no progress.
    EXPECT_EQ(window_->Progress(), 0.0F);
    EXPECT_FALSE(ProgressBar()->isEnabled());
    EXPECT_EQ(Field(TGadget::currentPathField)->text(), QStringLiteral("ES"));
}

// ---------------------------------------------------------------------------
// Worker tabs

using WindowTabsTest = TWindowTest;

TEST_F(WindowTabsTest, AddWorkerNumbersTheTabsAndShowsTheNewWorker) {
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");
    for (int added = 1; added <= 2; ++added) {
        SCOPED_TRACE(added);
        Click(TGadget::addWorkerButton);
        ASSERT_EQ(Tabs()->count(), added + 1);
        ExpectIndexesInOrder();
        EXPECT_EQ(Worker(static_cast<size_t>(added)).name, added + 1);
        ExpectShows(Worker(static_cast<size_t>(added)), "", "");
        EXPECT_EQ(Bar(), std::nullopt);
        EXPECT_TRUE(Gadget(TGadget::removeWorkerButton)->isEnabled());
    }
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"1", "2", "3"}));
    // The first worker keeps its share.
    EXPECT_EQ(Worker(0).initialPath, "E");
    EXPECT_EQ(Worker(0).finalPath, "S");
}

TEST_F(WindowTabsTest, RemovingTheSecondKeepsTheNamesAndTheNextAddGivesFour) {
    Click(TGadget::addWorkerButton);
    Click(TGadget::addWorkerButton);
    ClickTab(1);
    ASSERT_EQ(&Current(), &Worker(1));

    Click(TGadget::removeWorkerButton);
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"1", "3"}));
    ExpectIndexesInOrder();
    EXPECT_EQ(Worker(0).name, 1);
    EXPECT_EQ(Worker(1).name, 3);
    ExpectShows(Worker(1), "", "");

    Click(TGadget::addWorkerButton);
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"1", "3", "4"}));
    ExpectIndexesInOrder();
    EXPECT_EQ(Worker(2).name, 4);
    EXPECT_EQ(Worker(2).index, 2);
    ExpectShows(Worker(2), "", "");
}

TEST_F(WindowTabsTest, ClickingATabShowsItsWorker) {
    // Each tab gets a share of its own.
    const char* const shares[][2] = {{"E", "S"}, {"ES", "S"}, {"W", ""}};
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) Click(TGadget::addWorkerButton);
        Type(TGadget::initialField, shares[i][0]);
        Type(TGadget::finalField, shares[i][1]);
    }
    const std::optional<QRect> bars[] = {QRect(0, 0, 75, 20), QRect(50, 0, 24, 20), std::nullopt};
    for (int tab : {0, 2, 1, 0, 1, 2}) {
        SCOPED_TRACE(tab);
        ClickTab(tab);
        ExpectShows(Worker(static_cast<size_t>(tab)), shares[tab][0], shares[tab][1]);
        EXPECT_EQ(Bar(), bars[tab]);
    }
}

TEST_F(WindowTabsTest, SwitchingBetweenAShareAndEmptyPathsFreesAndRecreatesTheBar) {
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");
    Click(TGadget::addWorkerButton);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(window_->ShareBar(), nullptr);
        EXPECT_FALSE(Gadget(TGadget::startButton)->isEnabled());
        ExpectShows(Worker(1), "", "");

        ClickTab(0);
        ASSERT_NE(window_->ShareBar(), nullptr);
        EXPECT_EQ(Bar(), QRect(0, 0, 75, 20));
        EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());
        ExpectShows(Worker(0), "E", "S");

        ClickTab(1);
    }
    // A share typed into the second tab is its own; the first keeps its one.
    Type(TGadget::initialField, "W");
    Type(TGadget::finalField, "W");
    EXPECT_EQ(Bar(), QRect(150, 0, 0, 20));
    ClickTab(0);
    EXPECT_EQ(Bar(), QRect(0, 0, 75, 20));
    EXPECT_EQ(Worker(1).initialPath, "W");
    EXPECT_EQ(Worker(0).initialPath, "E");
}

TEST_F(WindowTabsTest, RemoveWorkerIsEnabledExactlyWithTwoTabsOrMore) {
    EXPECT_FALSE(Gadget(TGadget::removeWorkerButton)->isEnabled());
    Click(TGadget::addWorkerButton);
    Click(TGadget::addWorkerButton);
    EXPECT_TRUE(Gadget(TGadget::removeWorkerButton)->isEnabled());
    Click(TGadget::removeWorkerButton);
    EXPECT_TRUE(Gadget(TGadget::removeWorkerButton)->isEnabled());
    Click(TGadget::removeWorkerButton);
    EXPECT_FALSE(Gadget(TGadget::removeWorkerButton)->isEnabled());
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"1"}));

    // A click on the disabled button removes nothing.
    Click(TGadget::removeWorkerButton);
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"1"}));
    ASSERT_EQ(controller_->workers.size(), 1U);
    ExpectShows(Worker(0), "", "");

    Click(TGadget::addWorkerButton);
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"1", "4"}));
    EXPECT_TRUE(Gadget(TGadget::removeWorkerButton)->isEnabled());
}

TEST_F(WindowTabsTest, TabsSelectedByTheProgramCallNoTabHandler) {
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");

    // AddWorker adds tabs without selecting them or changing the current worker.
    controller_->AddWorker();
    controller_->AddWorker();
    EXPECT_EQ(TabTexts(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Tabs()->currentIndex(), 0);
    EXPECT_TRUE(Gadget(TGadget::removeWorkerButton)->isEnabled());
    ExpectShows(Worker(0), "E", "S");

    // A tab selected from the program is only shown as selected.
    window_->SelectTab(2);
    EXPECT_EQ(Tabs()->currentIndex(), 2);
    EXPECT_EQ(&Current(), &Worker(0));
    EXPECT_EQ(Field(TGadget::initialField)->text(), QStringLiteral("E"));

    // Focus makes its worker current and shows it.
    Worker(1).Focus();
    ExpectShows(Worker(1), "", "");
    EXPECT_EQ(Bar(), std::nullopt);
    Worker(0).Focus();
    ExpectShows(Worker(0), "E", "S");
    EXPECT_EQ(Bar(), QRect(0, 0, 75, 20));
}

// Removing a tab of three, each with a share of its own: the tab that moves
// into the removed one's place is shown, or the new last one.
struct TRemoveCase {
    const char* name;
    int removed;        // the tab clicked, then removed
    int shownName;      // the worker shown afterwards
    int shownIndex;
    std::vector<std::string> tabs;
};
void PrintTo(const TRemoveCase& c, std::ostream* out) { *out << c.name; }

const TRemoveCase kRemoveCases[] = {
    {"First", 0, 2, 0, {"2", "3"}},
    {"Middle", 1, 3, 1, {"1", "3"}},
    {"Last", 2, 2, 1, {"1", "2"}},
};

class WindowTabRemovalTest : public TWindowTest, public testing::WithParamInterface<TRemoveCase> {};

TEST_P(WindowTabRemovalTest, ShowsTheRightNeighbour) {
    const TRemoveCase& c = GetParam();
    const char* const initial[] = {"E", "ES", "W"};
    const char* const final[] = {"S", "S", "W"};
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) Click(TGadget::addWorkerButton);
        Type(TGadget::initialField, initial[i]);
        Type(TGadget::finalField, final[i]);
    }
    ClickTab(c.removed);
    ASSERT_EQ(Current().index, c.removed);

    Click(TGadget::removeWorkerButton);
    EXPECT_EQ(TabTexts(), c.tabs);
    ExpectIndexesInOrder();
    const TWorker& shown = Worker(static_cast<size_t>(c.shownIndex));
    EXPECT_EQ(shown.name, c.shownName);
    ExpectShows(shown, initial[c.shownName - 1], final[c.shownName - 1]);
    EXPECT_TRUE(Gadget(TGadget::startButton)->isEnabled());
    EXPECT_TRUE(Gadget(TGadget::removeWorkerButton)->isEnabled());

    // The fields act on the shown worker.
    Clear(TGadget::finalField);
    EXPECT_EQ(shown.finalPath, "");
    EXPECT_EQ(Bar(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Window, WindowTabRemovalTest, testing::ValuesIn(kRemoveCases),
                         [](const testing::TestParamInfo<TRemoveCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The keyboard focus when a run starts and ends

class WindowFocusTest : public TWindowTest {
protected:
    // Posted work, the placing of the focus among it, is done.
    static void Settle() { QApplication::processEvents(); }
    QWidget* Focused() const { return window_->focusWidget(); }
    // The current-path field shows `path`, nothing of it selected.
    void ExpectPathUnmarked(const char* path) {
        EXPECT_EQ(Field(TGadget::currentPathField)->text(), QString::fromLatin1(path));
        EXPECT_FALSE(Field(TGadget::currentPathField)->hasSelectedText());
    }
};

TEST_F(WindowFocusTest, StartHandsTheFocusToStopAndTheCurrentPathShowsUnmarked) {
    WriteFile("script-EE.txt", "line EE;EESW;1;1\ntouch printed\nawait go\nline EESW;EESWNN;2;1\n"
                               "touch printed2\nhang\n");
    Type(TGadget::initialField, "EE");
    Type(TGadget::finalField, "S");
    Click(TGadget::startButton);
    Settle();
    ASSERT_EQ(Current().running, 1);
    EXPECT_EQ(Focused(), Gadget(TGadget::stopButton));
    ExpectPathUnmarked("EE");

    // Every new current path shows without a highlight.
    ASSERT_TRUE(WaitForFile("printed"));
    controller_->OnTick();
    ExpectPathUnmarked("EESW");
    WriteFile("go", "");
    ASSERT_TRUE(WaitForFile("printed2"));
    controller_->OnTick();
    ExpectPathUnmarked("EESWNN");

    // The space bar now stops the run, and START takes the focus over; the
    // space bar then starts the next run.
    ASSERT_EQ(Focused(), Gadget(TGadget::stopButton));
    QTest::keyClick(Focused(), Qt::Key_Space);
    Settle();
    EXPECT_EQ(Current().running, 0);
    ExpectPathUnmarked("EESWNN");
    ASSERT_EQ(Focused(), Gadget(TGadget::startButton));
    QTest::keyClick(Focused(), Qt::Key_Space);
    Settle();
    EXPECT_EQ(Current().running, 1);
    EXPECT_EQ(Focused(), Gadget(TGadget::stopButton));
    ExpectPathUnmarked("EE");
}

TEST_F(WindowFocusTest, ARunThatEndsByItselfLeavesTheFocusOnStart) {
    // Without a script the stand-in ends at once.
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");
    Click(TGadget::startButton);
    Settle();
    ASSERT_EQ(Focused(), Gadget(TGadget::stopButton));
    ASSERT_TRUE(WaitFor([&] { return !Current().process->IsRunning(); }));
    controller_->OnTick();
    Settle();
    EXPECT_EQ(Current().running, 0);
    EXPECT_EQ(Focused(), Gadget(TGadget::startButton));
    ExpectPathUnmarked("S");
}

TEST_F(WindowFocusTest, RemovingTheLastButOneTabLeavesTheFocusOnAPathField) {
    Click(TGadget::addWorkerButton);
    Click(TGadget::removeWorkerButton);
    Settle();
    // The disabled button gives it to where a share begins, no share being
    // typed in the tab now shown.
    ASSERT_FALSE(Gadget(TGadget::removeWorkerButton)->isEnabled());
    EXPECT_EQ(Focused(), Gadget(TGadget::initialField));
}

TEST_F(WindowFocusTest, FocusThatTheUserPlacedStaysWhereItIs) {
    WriteFile("script-E.txt", "hang\n");
    Type(TGadget::initialField, "E");
    Type(TGadget::finalField, "S");
    // START pressed while the focus is in the final path field, which the
    // run disables.
    Field(TGadget::finalField)->setFocus();
    Current().START();
    // Before the focus is placed, the user clicks into the perfects field.
    QTest::mouseClick(Gadget(TGadget::perfectsField), Qt::LeftButton);
    Settle();
    EXPECT_EQ(Focused(), Gadget(TGadget::perfectsField));
    ExpectPathUnmarked("E");
}

// ---------------------------------------------------------------------------
// Label and button texts shown whole

// The labels and the buttons, with the rooms in which they draw their texts
// now: the whole label, and the contents of the button as its style draws it.
struct TShownText {
    const char* name;
    const QWidget* widget;
    QString text;
    QRect room;
};
std::vector<TShownText> ShownTexts(const TMainWindow& window) {
    std::vector<TShownText> shown;
    for (int i = 0; i < kGadgetCount; ++i) {
        const auto gadget = static_cast<TGadget>(i);
        const QWidget* widget = window.Gadget(gadget);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            shown.push_back({GadgetName(gadget), label, label->text(), label->contentsRect()});
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            shown.push_back({GadgetName(gadget), button, button->text(), contents});
        }
    }
    return shown;
}

// Whether the text, measured with the metrics of its widget's font, shows
// whole in its room: its advance and its ink (blanks at its end, which show
// nothing, left out) end within the room, and its line is no higher.
void ExpectShownWhole(const TShownText& t) {
    SCOPED_TRACE(t.name);
    const QFontMetricsF metrics(t.widget->font());
    const QString shown = QString(t.text).replace(QRegularExpression(QStringLiteral(" +$")), QString());
    EXPECT_LE(metrics.horizontalAdvance(shown), t.room.width()) << t.widget->font().toString().toStdString();
    EXPECT_LE(metrics.boundingRect(shown).right(), t.room.width());
    EXPECT_GE(metrics.boundingRect(shown).left(), 0);
    EXPECT_LE(metrics.height(), t.room.height());
}

// The desktop fonts that a window is built with: the one that Qt gives on
// this machine, and larger ones.
struct TDesktopFont {
    const char* name;
    qreal points;  // 0: as given
    int pixels;    // 0: in points
};
const TDesktopFont kDesktopFonts[] = {
    {"desktop default", 0, 0},
    {"12 points", 12, 0},
    {"16 points", 16, 0},
    {"24 pixels", 0, 24},
};

// The application's font is `font` while this lives.
class TApplicationFont {
public:
    explicit TApplicationFont(const QFont& font) { QApplication::setFont(font); }
    TApplicationFont(const TApplicationFont&) = delete;
    TApplicationFont& operator=(const TApplicationFont&) = delete;
    ~TApplicationFont() { QApplication::setFont(previous_); }

private:
    QFont previous_ = QApplication::font();
};

using WindowTextTest = TWindowTest;

TEST_F(WindowTextTest, LabelAndButtonTextsShowWholeAtTheDefaultSizeAndAbove) {
    const QSize sizes[] = {{300, 260}, {301, 261}, {451, 263}, {300, 520}, {600, 520}};
    for (const TDesktopFont& f : kDesktopFonts) {
        SCOPED_TRACE(f.name);
        QFont font = QApplication::font();
        if (f.points > 0) font.setPointSizeF(f.points);
        if (f.pixels > 0) font.setPixelSize(f.pixels);
        const TApplicationFont desktop(font);
        TMainWindow window;
        window.show();
        for (const QSize& size : sizes) {
            SCOPED_TRACE(size.width());
            SCOPED_TRACE(size.height());
            window.resize(size);
            QApplication::processEvents();
            ASSERT_EQ(window.size(), size);
            const std::vector<TShownText> shown = ShownTexts(window);
            ASSERT_EQ(shown.size(), 8U);
            for (const TShownText& t : shown) ExpectShownWhole(t);
        }
    }
}

TEST_F(WindowTextTest, LabelsShareOneFontAndButtonsAnotherNoLargerThanTheDesktops) {
    // The label "current path: " does not fit 70 pixels in the font that Qt
    // gives on this machine: the labels are drawn smaller, the rest as given.
    const QFont desktop = window_->font();
    const QFont label = Gadget(TGadget::currentPathLabel)->font();
    EXPECT_LT(label.pointSizeF(), desktop.pointSizeF());
    const QFont button = Gadget(TGadget::startButton)->font();
    EXPECT_LE(button.pointSizeF(), desktop.pointSizeF());
    for (const TShownText& t : ShownTexts(*window_)) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.widget->font(), qobject_cast<const QLabel*>(t.widget) != nullptr ? label : button);
        EXPECT_EQ(t.widget->font().family(), desktop.family());
    }
    for (TGadget field :
         {TGadget::initialField, TGadget::finalField, TGadget::currentPathField, TGadget::perfectsField}) {
        EXPECT_EQ(Gadget(field)->font(), desktop);
    }
}

// ---------------------------------------------------------------------------
// Pictures of the window for readers who do not start it

using WindowScreenshotTest = TWindowTest;

TEST_F(WindowScreenshotTest, SavesTheWindowAtStartAndWithAShare) {
    const std::filesystem::path dir = KIVO_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path start = dir / "window-start.png";
    const std::filesystem::path share = dir / "window-share.png";
    std::filesystem::remove(start);
    std::filesystem::remove(share);

    EXPECT_TRUE(window_->grab().save(QString::fromStdString(start.string()), "PNG"));
    Type(TGadget::initialField, "ES");
    Type(TGadget::finalField, "S");
    ASSERT_NE(window_->ShareBar(), nullptr);
    EXPECT_TRUE(window_->grab().save(QString::fromStdString(share.string()), "PNG"));

    for (const std::filesystem::path& path : {start, share}) {
        SCOPED_TRACE(path.string());
        const QImage image(QString::fromStdString(path.string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(300, 260));
    }
}

}  // namespace
