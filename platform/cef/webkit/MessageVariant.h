#pragma once

#include "platform/cef/CefListValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefValue.h"

#include <glib.h>

#include <string>

// Process messages cross between the program and WebKit's web process as a
// WebKitUserMessage: its name is the message name, its parameters the
// GVariant "(sav)" of the sender's run token and the argument list. Each
// value is boxed in "v" with a type of its own, so nothing is lost on the
// way: null "()", bool "b", int "i" (32-bit), double "d", string "aq"
// (its UTF-16 units, so a NUL or an unpaired surrogate crosses too),
// binary "ay", dictionary "a{sv}" (keys in their order), list "av".
// Decoding takes nothing on trust: a value of any other GVariant type, or
// nested deeper than maxMessageDepth, arrives as null; parameters out of
// GLib's normal form (which only a broken or hostile sender writes) are
// refused whole. Decoding takes time linear in the parameters' size.
namespace MessageVariant
{
inline constexpr int maxMessageDepth = 64;

// Floating references, for the caller to sink or hand to a GLib call.
GVariant* fromList(const CefListValue& list);
GVariant* fromMessage(const CefProcessMessage& message, const std::string& token);

// The token and arguments of a message's parameters; false, with nothing
// filled, when the parameters are not of the "(sav)" form or not in normal
// form.
bool toMessage(const std::string& name, GVariant* parameters, CefRefPtr<CefProcessMessage>& message,
               std::string& token);
} // namespace MessageVariant
