#pragma once

#include "platform/cef/CefRefPtr.h"

#include <chrono>
#include <functional>

// Task posting between the program's threads, in the shape the browser code
// is written against. TID_UI is the GTK main loop on the main thread (the
// thread that called CefInitialize); TID_IO and TID_FILE_USER_BLOCKING are
// threads of our own, each running its tasks one at a time in the order they
// were posted. Tasks posted before the threads exist, or after CefShutdown,
// are dropped and the post answers false.
enum CefThreadId
{
    TID_UI,
    TID_IO,
    TID_FILE_USER_BLOCKING,
};

class CefTask
{
public:
    virtual ~CefTask() = default;
    virtual void Execute() = 0;
};

bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task);
bool CefPostTask(CefThreadId thread, std::function<void()> task);
bool CefPostDelayedTask(CefThreadId thread, CefRefPtr<CefTask> task, std::chrono::milliseconds delay);
bool CefCurrentlyOn(CefThreadId thread);

// Started by CefInitialize and stopped by CefShutdown; tests of code that
// posts tasks start them alone. Stop finishes the task that runs and drops
// the ones still queued.
namespace BrowserThreads
{
// The calling thread becomes the UI thread.
void start();
void stop();
} // namespace BrowserThreads
