#pragma once

#include <functional>

// Process-wide settings of the device library that the hosting application
// may change.
class CorvaneConfig
{
public:
    // Installs the application's log callback. Every library line goes to it
    // (level as int, text valid only during the call) instead of standard
    // error. An empty function sends lines to standard error again.
    static void setLogCallback(std::function<void(int level, const char* text)> callback);
};
