// The controller's window drawn with Qt widgets: the fifteen gadgets at
// their proportional places, the labels and buttons in fonts that their
// texts fit, the path fields (path_field.h) and the share bar. Gadget
// actions go to the controller's handlers; the controller reaches the
// widgets only through TView.
#pragma once

#include <QFrame>
#include <QWidget>

#include <array>
#include <functional>

#include "controller.h"
#include "view.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabBar;

class TMainWindow : public QWidget, public TView {
public:
    TMainWindow();

    // Connects the gadgets' user actions to the controller's handlers.
    void Bind(TController& controller);
    // What the close box does; the window never closes by itself.
    std::function<void()> onClose;

    QWidget* Gadget(TGadget gadget) const { return gadgets_[static_cast<size_t>(gadget)]; }
    QFrame* ShareBar() const { return shareBar_; }
    // The value last given to the progress bar, from 0 to 1.
    float Progress() const { return progress_; }

    std::string Text(TGadget field) const override;
    void SetText(TGadget field, const std::string& text) override;
    void SetEnabled(TGadget gadget, bool enabled) override;
    void SetProgress(float value) override;
    void AddTab(const std::string& label) override;
    void RemoveTab(int index) override;
    void SelectTab(int index) override;
    int ShareFrameWidth() const override;
    bool HasShareBar() const override { return shareBar_ != nullptr; }
    void PlaceShareBar(int x, int width) override;
    void FreeShareBar() override;
    void RestoreWindow() override;
    void ReportError(const std::string& text) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* Field(TGadget field) const;
    // Gives the labels and the buttons fonts in which their texts show
    // whole.
    void FitTexts();
    // Gives the focus to the first enabled of STOP, START and the initial
    // path field when no gadget holds it.
    void PlaceFocus();
    void PlaceGadgets();
    void PlaceShareBarInFrame();

    std::array<QWidget*, kGadgetCount> gadgets_{};
    QTabBar* workerTabs_ = nullptr;
    QFrame* shareFrame_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    float progress_ = 0;
    // The share bar keeps its proportions to the frame as they were when it
    // was last placed.
    QFrame* shareBar_ = nullptr;
    TRect shareBarRect_;
    QSize shareBarBase_;
};
