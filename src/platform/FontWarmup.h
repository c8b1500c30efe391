// The system's font configuration read on a thread of its own while the
// program starts.
#pragma once

#include <thread>

// Reading the font configuration (fontconfig parses some fifty XML files) is
// the largest single piece of the editor's start-up, and the window cannot
// lay out a text before it. Begun before the application connects to the
// display, it runs beside that; Wait() once the application is made, before
// anything else can use or end Qt's font database.
// Nothing else changes: Qt finds the configuration already read.
class FontWarmup {
public:
    FontWarmup();
    ~FontWarmup();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

    void Wait();

private:
    std::thread thread_;
};
