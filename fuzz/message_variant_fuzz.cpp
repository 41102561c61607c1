// Feeds arbitrary bytes as the parameters of a process message, rebuilt
// without trust as WebKit rebuilds what the other process sent (a hostile
// page runs in the web process). Decoding must refuse them or take them
// without reading outside them, and what it takes must cross again.

#include "platform/cef/CefListValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/webkit/MessageVariant.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Decodes bytes as the receiving process gets them: without trust.
bool receive(GBytes* bytes, CefRefPtr<CefProcessMessage>& message, std::string& token)
{
    GVariant* parameters = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, FALSE));
    g_bytes_unref(bytes);
    const bool taken = MessageVariant::toMessage("n", parameters, message, token);
    g_variant_unref(parameters);
    return taken;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CefRefPtr<CefProcessMessage> message;
    std::string token;
    if (!receive(g_bytes_new(data, size), message, token))
        return 0;
    // Every entry and the token take at least a byte of what was sent.
    if (token.size() > size || message->GetArgumentList()->GetSize() > size)
        __builtin_trap();
    // What was taken crosses again.
    GVariant* again = g_variant_ref_sink(MessageVariant::fromMessage(*message, token));
    GBytes* againBytes = g_variant_get_data_as_bytes(again);
    g_variant_unref(again);
    CefRefPtr<CefProcessMessage> back;
    std::string backToken;
    if (!receive(againBytes, back, backToken) || backToken != token ||
        back->GetArgumentList()->GetSize() != message->GetArgumentList()->GetSize())
        __builtin_trap();
    return 0;
}
