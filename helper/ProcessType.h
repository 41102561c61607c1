#pragma once

#include "platform/cef/webkit/CefCommandLine.h"

// The kind of process the helper runs in, from its "type" switch: none is
// the program itself, exactly "renderer" a page's process, anything else
// some other process that gets no application of ours.
enum class ProcessType
{
    Browser = 0,
    Renderer = 1,
    Other = 2,
};

ProcessType getProcessType(const CefRefPtr<CefCommandLine>& commandLine);
