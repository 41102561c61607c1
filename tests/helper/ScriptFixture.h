#pragma once

#include "platform/cef/webkit/CefV8Context.h"
#include "platform/cef/webkit/CefV8Exception.h"
#include "platform/cef/webkit/CefV8Value.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <string>

// One JavaScriptCore machine for the test program, kept to its end as the
// web process keeps its own.
inline JSCVirtualMachine* testMachine()
{
    static JSCVirtualMachine* machine = jsc_virtual_machine_new();
    return machine;
}

inline CefRefPtr<CefV8Context> newScriptContext()
{
    JSCContext* raw = jsc_context_new_with_virtual_machine(testMachine());
    auto context = std::make_shared<CefV8Context>(raw);
    g_object_unref(raw);
    return context;
}

// A JavaScriptCore context of its own (no display, no web process),
// entered for the whole test.
class ScriptFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = newScriptContext();
        context->Enter();
    }
    void TearDown() override { context->Exit(); }

    CefRefPtr<CefV8Value> eval(const std::string& code)
    {
        CefRefPtr<CefV8Value> result;
        CefRefPtr<CefV8Exception> exception;
        if (!context->Eval(code, result, exception))
        {
            ADD_FAILURE() << code << " threw " << exception->GetMessage().ToString();
            return nullptr;
        }
        return result;
    }

    // The message of what code throws; empty when it does not throw.
    std::string thrown(const std::string& code)
    {
        CefRefPtr<CefV8Value> result;
        CefRefPtr<CefV8Exception> exception;
        return context->Eval(code, result, exception) ? std::string() : exception->GetMessage().ToString();
    }

    CefRefPtr<CefV8Context> context;
};
