// The message box through which the controller tells the user something
// before or outside its window.
#pragma once

#include <string>

class TMessageBox {
public:
    virtual ~TMessageBox() = default;
    // Shows the text in a modal box with an information icon and a single OK
    // button, on top of all windows and without an owner window; returns when
    // the user has closed it. Lines in the text end in CR LF.
    virtual void Show(const std::string& text) = 0;
};
