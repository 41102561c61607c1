/*
 * Builds CefV8Exception values from JavaScriptCore exceptions, either from a given JSCException or
 * by taking the one pending on a context. The source line text is left empty.
 */
#include "platform/cef/webkit/CefV8Exception.h"

#include <memory>
#include <utility>

CefV8Exception::CefV8Exception(CefString text, CefString resource, int line, int startColumn, CefString source)
    : message(std::move(text)), scriptResourceName(std::move(resource)), lineNumber(line), column(startColumn),
      sourceLine(std::move(source))
{
}

CefRefPtr<CefV8Exception> CefV8Exception::FromJsc(JSCException* exception)
{
    if (!exception)
        return nullptr;
    const char* message = jsc_exception_get_message(exception);
    const char* uri = jsc_exception_get_source_uri(exception);
    // A null message or source URI from JavaScriptCore becomes an empty string.
    return std::make_shared<CefV8Exception>(std::string(message ? message : ""), std::string(uri ? uri : ""),
                                            static_cast<int>(jsc_exception_get_line_number(exception)),
                                            static_cast<int>(jsc_exception_get_column_number(exception)));
}

CefRefPtr<CefV8Exception> CefV8Exception::TakePending(JSCContext* context)
{
    if (!context)
        return nullptr;
    JSCException* thrown = jsc_context_get_exception(context);
    if (!thrown)
        return nullptr;
    auto exception = FromJsc(thrown);
    // The exception is cleared only after its text has been copied into the new exception.
    // Clearing it leaves the context with nothing pending for the next evaluation.
    jsc_context_clear_exception(context);
    return exception;
}
