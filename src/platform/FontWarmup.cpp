#include "platform/FontWarmup.h"

#include <fontconfig/fontconfig.h>

FontWarmup::FontWarmup() {
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads the configuration itself, as ever.
    }
}

FontWarmup::~FontWarmup() {
    Wait();
}

void FontWarmup::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}
