#pragma once

// The arguments a process was started with.
struct CefMainArgs
{
    int argc = 0;
    const char* const* argv = nullptr;
};
