#include "main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "fitting_font.h"
#include "path_field.h"

namespace {

// The progress bar shows its value from 0 to 1 in this many steps.
constexpr int kProgressSteps = 1000000;

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

TMainWindow::TMainWindow() {
    setWindowTitle(QStringLiteral("kivo"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }

    auto label = [this](const char* text) {
        auto* created = new QLabel(QString::fromLatin1(text), this);
        created->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return created;
    };
    auto field = [this] {
        auto* created = new QLineEdit(this);
        created->setMaxLength(INT_MAX);  // pasted text of any length is kept
        return created;
    };
    auto button = [this](const char* text) { return new QPushButton(QString::fromLatin1(text), this); };

    // Created in the order of TGadget, which is also the order of the
    // window's children and of the keyboard focus chain: the elements of a
    // braced list are evaluated from left to right.
    gadgets_ = {workerTabs_ = new QTabBar(this),
                label("initial:"),
                new TPathField(this),
                label("final:"),
                new TPathField(this),
                shareFrame_ = new QFrame(this),
                button("START!"),
                button("STOP!"),
                progressBar_ = new QProgressBar(this),
                label("current path: "),
                field(),
                label("# perfects: "),
                field(),
                button("add worker"),
                button("remove worker")};
    workerTabs_->setExpanding(false);
    workerTabs_->setDrawBase(false);
    shareFrame_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    progressBar_->setRange(0, kProgressSteps);
    progressBar_->setTextVisible(false);

    SetEnabled(TGadget::stopButton, false);
    SetProgress(0);
    SetEnabled(TGadget::progressBar, false);
    SetEnabled(TGadget::startButton, false);
    PlaceGadgets();
    FitTexts();
}

void TMainWindow::FitTexts() {
    // Measured in the rectangles that the gadgets are created with: they
    // only grow with the window from there. The labels share one font, and
    // so do the buttons.
    std::vector<TTextRoom> labels;
    std::vector<TTextRoom> buttons;
    for (int i = 0; i < kGadgetCount; ++i) {
        const auto gadget = static_cast<TGadget>(i);
        const TRect r = CreationRect(gadget);
        if (const auto* label = qobject_cast<QLabel*>(Gadget(gadget))) {
            labels.push_back({label->text(), QSizeF(r.width, r.height)});
        } else if (const auto* button = qobject_cast<QPushButton*>(Gadget(gadget))) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.rect = QRect(0, 0, r.width, r.height);
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            buttons.push_back({button->text(), contents.size()});
        }
    }
    const QFont labelFont = FittingFont(font(), labels);
    const QFont buttonFont = FittingFont(font(), buttons);
    for (QWidget* gadget : gadgets_) {
        if (qobject_cast<QLabel*>(gadget) != nullptr) gadget->setFont(labelFont);
        if (qobject_cast<QPushButton*>(gadget) != nullptr) gadget->setFont(buttonFont);
    }
}

void TMainWindow::Bind(TController& controller) {
    for (TGadget path : {TGadget::initialField, TGadget::finalField}) {
        // textEdited: only what the user did, never a text set by the program.
        QObject::connect(Field(path), &QLineEdit::textEdited, this, [&controller, path](const QString& text) {
            controller.OnPathEdited(path, ToUtf8(text));
        });
    }
    auto onClick = [this](TGadget gadget, auto handler) {
        QObject::connect(static_cast<QPushButton*>(Gadget(gadget)), &QPushButton::clicked, this, handler);
    };
    onClick(TGadget::startButton, [&controller] { controller.OnStartPressed(); });
    onClick(TGadget::stopButton, [&controller] { controller.OnStopPressed(); });
    onClick(TGadget::addWorkerButton, [&controller] { controller.OnAddWorkerPressed(); });
    onClick(TGadget::removeWorkerButton, [&controller] { controller.OnRemoveWorkerPressed(); });
    // Every change of the current tab that the program makes is blocked, so
    // what arrives here is the user's choice, by mouse or keyboard.
    QObject::connect(workerTabs_, &QTabBar::currentChanged, this,
                     [&controller](int index) { controller.OnTabSelected(index); });
}

QLineEdit* TMainWindow::Field(TGadget field) const { return static_cast<QLineEdit*>(Gadget(field)); }

std::string TMainWindow::Text(TGadget field) const { return ToUtf8(Field(field)->text()); }

void TMainWindow::SetText(TGadget field, const std::string& text) {
    QLineEdit* edit = Field(field);
    const QString shown = FromUtf8(text);
    if (edit->text() == shown) return;
    // Qt's setText puts the caret at the end and drops the selection: both
    // are put back, as far as the new text reaches.
    const int caret = edit->cursorPosition();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = edit->selectionLength();
    const QSignalBlocker blocker(edit);
    edit->setText(shown);
    const int length = static_cast<int>(shown.size());
    if (selectionStart >= 0 && selectionStart + selectionLength <= length) {
        // Selecting from the far end leaves the caret where it was.
        if (caret == selectionStart) {
            edit->setSelection(selectionStart + selectionLength, -selectionLength);
        } else {
            edit->setSelection(selectionStart, selectionLength);
        }
    } else {
        edit->setCursorPosition(std::min(caret, length));
    }
}

void TMainWindow::SetEnabled(TGadget gadget, bool enabled) {
    QWidget* widget = Gadget(gadget);
    const QWidget* focus = focusWidget();
    if (!enabled && focus != nullptr && (focus == widget || widget->isAncestorOf(focus))) {
        // Left to itself, Qt would pass the focus on along the creation
        // order, past the gadgets still disabled, and START or STOP would
        // hand it to the current-path field with all its text selected, a
        // highlight that every refresh of the path keeps. The focus is taken
        // off instead and placed once the handler has set every gadget.
        widget->clearFocus();
        QMetaObject::invokeMethod(this, &TMainWindow::PlaceFocus, Qt::QueuedConnection);
    }
    widget->setEnabled(enabled);
}

void TMainWindow::PlaceFocus() {
    // The user may have put the focus somewhere in the meantime.
    if (focusWidget() != nullptr) return;
    // The button that acts now: STOP during a run, else START, else the
    // initial path, where a share begins.
    for (TGadget gadget : {TGadget::stopButton, TGadget::startButton, TGadget::initialField}) {
        if (Gadget(gadget)->isEnabled()) {
            Gadget(gadget)->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TMainWindow::SetProgress(float value) {
    progress_ = value;
    const double clamped = std::clamp(static_cast<double>(value), 0.0, 1.0);
    const int steps = static_cast<int>(std::lround(clamped * kProgressSteps));
    if (steps == progressBar_->value()) return;
    progressBar_->setValue(steps);
    // QProgressBar repaints itself only when its value has moved by a chunk
    // of the style since the last paint (some 9 pixels), even where the
    // style fills the groove without chunks: steps smaller than that would
    // leave the picture behind the value until something else repaints it.
    progressBar_->update();
}

void TMainWindow::AddTab(const std::string& label) {
    const QSignalBlocker blocker(workerTabs_);
    workerTabs_->addTab(FromUtf8(label));
}

void TMainWindow::RemoveTab(int index) {
    const QSignalBlocker blocker(workerTabs_);
    workerTabs_->removeTab(index);
}

void TMainWindow::SelectTab(int index) {
    const QSignalBlocker blocker(workerTabs_);
    workerTabs_->setCurrentIndex(index);
}

int TMainWindow::ShareFrameWidth() const { return shareFrame_->width(); }

void TMainWindow::PlaceShareBar(int x, int width) {
    if (shareBar_ == nullptr) {
        shareBar_ = new QFrame(shareFrame_);
        shareBar_->setFrameStyle(QFrame::Panel | QFrame::Raised);
        QPalette palette = shareBar_->palette();
        palette.setColor(QPalette::Window, QColor(0, 255, 0));
        shareBar_->setPalette(palette);
        shareBar_->setAutoFillBackground(true);
        shareBar_->show();
    }
    shareBarRect_ = {x, 0, width, 20};
    shareBarBase_ = shareFrame_->size();
    PlaceShareBarInFrame();
}

void TMainWindow::FreeShareBar() {
    delete shareBar_;
    shareBar_ = nullptr;
}

void TMainWindow::PlaceShareBarInFrame() {
    if (shareBar_ == nullptr) return;
    const TRect r = ProportionalRect(shareBarRect_, shareBarBase_.width(), shareBarBase_.height(),
                                     shareFrame_->width(), shareFrame_->height());
    shareBar_->setGeometry(r.x, r.y, std::max(r.width, 0), std::max(r.height, 0));
}

void TMainWindow::RestoreWindow() {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    show();
    raise();
    activateWindow();
    // Messages that are open stay in front of the window.
    for (QMessageBox* box : findChildren<QMessageBox*>()) box->raise();
}

void TMainWindow::ReportError(const std::string& text) {
    // Shown without a nested event loop: the handler that reports returns at
    // once, and the ticks go on while the box is open. The box blocks nothing
    // either, so that the close box still ends the program while it is open.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("kivo"), FromUtf8(text), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void TMainWindow::PlaceGadgets() {
    for (int i = 0; i < kGadgetCount; ++i) {
        const TRect r = GadgetRect(static_cast<TGadget>(i), width(), height());
        gadgets_[static_cast<size_t>(i)]->setGeometry(r.x, r.y, r.width, r.height);
    }
    PlaceShareBarInFrame();
}

void TMainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceGadgets();
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (onClose) onClose();
}
