#pragma once

#include "platform/cef/CefProcessMessage.h"

#include <string>

// "API call <name> failed: <text>" on standard output, flushed: the one
// report of an operation that failed. It goes to standard output directly,
// without the application log's prefix.
void writeFailureLine(const std::string& operationName, const std::string& text);

// Runs an operation body and turns any exception into the failure line of
// the request's operation; never throws.
template <typename Body>
void runGuarded(const CefRefPtr<CefProcessMessage>& request, Body&& body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        writeFailureLine(request ? request->GetName().ToString() : std::string(), error.what());
    }
    catch (...)
    {
        writeFailureLine(request ? request->GetName().ToString() : std::string(), "unknown exception");
    }
}
