// The main window as the workers and the handlers see it: gadget texts,
// enabling, the progress value, the tab strip, the share bar and messages.
// The program draws it with Qt widgets; nothing here knows about them.
#pragma once

#include <string>

#include "layout.h"

class TView {
public:
    virtual ~TView() = default;

    // The text of a text field, UTF-8.
    virtual std::string Text(TGadget field) const = 0;
    // Sets a text field's text from the program: the caret and the selection
    // stay where they are and no user action results.
    virtual void SetText(TGadget field, const std::string& text) = 0;
    virtual void SetEnabled(TGadget gadget, bool enabled) = 0;
    // The progress bar's value, from 0 to 1.
    virtual void SetProgress(float value) = 0;

    // Tabs are added at the end without being selected; removing and
    // selecting a tab from the program produces no tab action.
    virtual void AddTab(const std::string& label) = 0;
    virtual void RemoveTab(int index) = 0;
    virtual void SelectTab(int index) = 0;

    // The current width of the share frame in pixels.
    virtual int ShareFrameWidth() const = 0;
    virtual bool HasShareBar() const = 0;
    // Creates the share bar at x, 0, width, 20 inside the share frame, or
    // moves it there when it exists. A negative width shows as 0.
    virtual void PlaceShareBar(int x, int width) = 0;
    virtual void FreeShareBar() = 0;

    // Shows and activates the main window at its normal size and position.
    virtual void RestoreWindow() = 0;
    // Tells the user about a failure without holding the program up.
    virtual void ReportError(const std::string& text) = 0;
};
