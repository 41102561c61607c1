/*
 * Creates named messages, each with its own argument list; Copy gives the new message a copied
 * list, so changing one message's arguments leaves the other's unchanged.
 */
#include "platform/cef/CefProcessMessage.h"

#include <utility>

CefProcessMessage::CefProcessMessage(CefString messageName)
    : name(std::move(messageName)), arguments(CefListValue::Create())
{
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name)
{
    return CefRefPtr<CefProcessMessage>(new CefProcessMessage(name));
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const
{
    CefRefPtr<CefProcessMessage> copy(new CefProcessMessage(name));
    copy->arguments = arguments->Copy();
    return copy;
}
