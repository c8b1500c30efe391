// A handler's error ends the handler, not the editor: it reaches the error
// display and the editor goes on. Nothing throws through Qt.
#pragma once

#include "platform/Dialogs.h"

#include <exception>

class QWidget;

// Runs `handler`; an error it raises is shown on `window`'s error display.
template <class F> void Guarded(QWidget* window, F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowErrorDisplay(window, e.what());
    }
}
