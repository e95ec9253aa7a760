// The message box drawn with Qt widgets; needs a QApplication.
#pragma once

#include "message_box.h"

class TQtMessageBox : public TMessageBox {
public:
    void Show(const std::string& text) override;
};
