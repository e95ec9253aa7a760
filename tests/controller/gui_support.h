// A whole controller in the test process: the real window on Qt's offscreen
// platform, real worker processes, a log directory of its own and a clock
// that stands still. Ticks come only when a test calls OnTick.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "controller.h"
#include "fixed_clock.h"
#include "main_window.h"
#include "qt_worker_process.h"
#include "test_support.h"

// Waits until `done` holds; false after a minute.
inline bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether the process whose id the stand-in worker wrote to `pidFile` still
// runs; a zombie no longer does.
inline bool StandInAlive(const std::string& pidFile) {
    const std::string pid = ReadFile(pidFile);
    if (pid.empty()) return false;
    const std::string stat = ReadFile("/proc/" + std::to_string(std::stol(pid)) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

class TGuiTest : public TInTempDirTest {
protected:
    // The controller as the program builds it, with `workerProgram` as its
    // worker and `maxLines` lines per log file.
    void Build(const std::string& workerProgram = KIVO_FAKE_WORKER, int32_t maxLines = 10000) {
        std::filesystem::create_directory("log");
        ASSERT_TRUE(toc_.Open("log/toc.txt", TTextWriter::TMode::append));
        window_ = std::make_unique<TMainWindow>();
        window_->show();
        controller_ = std::make_unique<TController>(
            *window_, TRunServices{"log/", maxLines, toc_, "log/toc.txt", clock_, processes_, workerProgram});
        window_->Bind(*controller_);
        controller_->Begin();
    }
    void SetUp() override {
        TInTempDirTest::SetUp();
        Build();
    }
    void TearDown() override {
        controller_.reset();  // kills what still runs
        window_.reset();
        TInTempDirTest::TearDown();
    }

    QLineEdit* Field(TGadget field) const { return static_cast<QLineEdit*>(window_->Gadget(field)); }
    QWidget* Gadget(TGadget gadget) const { return window_->Gadget(gadget); }
    QTabBar* Tabs() const { return static_cast<QTabBar*>(Gadget(TGadget::workerTabs)); }
    TWorker& Worker(size_t i) const { return *controller_->workers.at(i); }
    TWorker& Current() const { return *controller_->currentWorker; }

    // Types into a path field as a user does.
    void Type(TGadget field, const QString& text) { QTest::keyClicks(Field(field), text); }
    // Replaces a path field's text as a user does: select all, then type.
    void Retype(TGadget field, const QString& text) {
        QTest::keyClick(Field(field), Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(Field(field), Qt::Key_Backspace);
        } else {
            Type(field, text);
        }
    }
    void Click(TGadget button) { QTest::mouseClick(Gadget(button), Qt::LeftButton); }
    // Types a share into the current tab and presses START.
    void StartRun(const QString& initial, const QString& final) {
        Retype(TGadget::initialField, initial);
        Retype(TGadget::finalField, final);
        Click(TGadget::startButton);
    }

    // Waits, without ticking, until the file exists.
    static bool WaitForFile(const std::string& path) {
        return WaitFor([&] { return Exists(path); });
    }

    // The message boxes the window has opened and not yet closed.
    QList<QMessageBox*> Messages() const { return window_->findChildren<QMessageBox*>(); }

    TTextWriter toc_;
    TFixedClock clock_;
    TQtProcessStarter processes_;
    std::unique_ptr<TMainWindow> window_;
    std::unique_ptr<TController> controller_;
};
