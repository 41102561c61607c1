/*
 * Wraps a JSCContext, with each wrapper holding its own reference, and keeps a per-thread stack of
 * entered contexts. GetCurrentContext and GetEnteredContext read that stack first. Enter pushes a
 * fresh wrapper of the same JSCContext, and Exit pops it. Validity is a data mark that markGone
 * sets on the JSCContext itself, so it reaches every wrapper of that context at once.
 */
#include "platform/cef/webkit/CefV8Context.h"

#include "platform/cef/webkit/CefV8Exception.h"
#include "platform/cef/webkit/CefV8Value.h"

#include <memory>
#include <utility>
#include <vector>

namespace
{
// The data key under which markGone flags a replaced JSCContext.
const char* const goneKey = "lumaret-context-gone";

// Kept per thread, so entering a context on one thread does not change the current context of
// another.
thread_local std::vector<CefRefPtr<CefV8Context>> enteredContexts;
} // namespace

CefV8Context::CefV8Context(JSCContext* jscContext)
    : context(jscContext ? static_cast<JSCContext*>(g_object_ref(jscContext)) : nullptr)
{
}

CefV8Context::~CefV8Context()
{
    if (context)
        g_object_unref(context);
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext()
{
    if (!enteredContexts.empty())
        return enteredContexts.back();
    JSCContext* current = jsc_context_get_current();
    // Outside an entered context, each call makes a new wrapper, so two results can only be
    // compared with IsSame, not by pointer.
    return current ? std::make_shared<CefV8Context>(current) : nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext()
{
    return enteredContexts.empty() ? nullptr : enteredContexts.back();
}

bool CefV8Context::InContext()
{
    return !enteredContexts.empty() || jsc_context_get_current() != nullptr;
}

bool CefV8Context::IsValid() const
{
    // A wrapper made from null is never valid.
    return context && !g_object_get_data(G_OBJECT(context), goneKey);
}

bool CefV8Context::IsSame(const CefRefPtr<CefV8Context>& that) const
{
    return that && that->context == context;
}

CefRefPtr<CefV8Value> CefV8Context::GetGlobal() const
{
    JSCValue* global = jsc_context_get_global_object(context);
    auto result = std::make_shared<CefV8Value>(global);
    g_object_unref(global);
    return result;
}

bool CefV8Context::Enter()
{
    // The stack holds a wrapper of its own; Exit pops the latest.
    enteredContexts.push_back(std::make_shared<CefV8Context>(context));
    return true;
}

bool CefV8Context::Exit()
{
    // Exits must come in the reverse order of entries. When the top of the stack wraps a different
    // JSCContext, Exit answers false and leaves the stack as it was.
    if (enteredContexts.empty() || enteredContexts.back()->context != context)
        return false;
    enteredContexts.pop_back();
    return true;
}

bool CefV8Context::Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception)
{
    std::string text = code.ToString();
    JSCValue* result = jsc_context_evaluate(context, text.c_str(), static_cast<gssize>(text.size()));
    // The pending exception is taken and cleared here, so a later evaluation in this context does
    // not report it again.
    if (auto thrown = CefV8Exception::TakePending(context))
    {
        exception = std::move(thrown);
        if (result)
            g_object_unref(result);
        retval = nullptr;
        return false;
    }
    // retval is set even when evaluation gave no JSCValue and nothing was thrown.
    retval = std::make_shared<CefV8Value>(result);
    if (result)
        g_object_unref(result);
    return true;
}

void CefV8Context::markGone(JSCContext* jscContext)
{
    // The mark is set on the shared JSCContext object, so IsValid turns false for every wrapper of
    // it, including wrappers held elsewhere.
    g_object_set_data(G_OBJECT(jscContext), goneKey, GINT_TO_POINTER(1));
}
