#pragma once

#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefValue.h"

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>

// The messages between the page's process and the program, for both sides.
// Header only, so the helper module uses it without linking the operation
// tables.
//
// Page -> program, never answered: ContextCreated (no arguments),
// ScanDevices, ShowDevTools, JSError [message, stack, source],
// Breadcrumb [category, message]; a missing position reads as "".
// Page -> program, answered: a call named after the script function, with
// [0] the operation index (int), [1] the call's first script argument (the
// device identity for device calls), [2 + k] parameter k.
// Program -> page: FunctionReturn [0] the request's [0] unchanged,
// [1...] the results; nothing after [0] means no result.
namespace ProcessMessages
{
inline constexpr const char* ContextCreated = "ContextCreated";
inline constexpr const char* ScanDevices = "ScanDevices";
inline constexpr const char* ShowDevTools = "ShowDevTools";
inline constexpr const char* JSError = "JSError";
inline constexpr const char* Breadcrumb = "Breadcrumb";
inline constexpr const char* FunctionReturn = "FunctionReturn";

// Calls the program serves itself.
inline constexpr const char* GetDevices = "GetDevices";
inline constexpr const char* IsConnected = "IsConnected";
inline constexpr const char* GetFilepath = "GetFilepath";
inline constexpr const char* RunDiagnostics = "RunDiagnostics";

// Script functions beside the operation names, in the order they are bound.
inline constexpr std::array<const char*, 8> fixedFunctionNames = {
    "ScanDevices", "ShowDevTools", "GetDevices", "IsConnected",
    "GetFilepath", "RunDiagnostics", "LogJSError", "LogBreadcrumb",
};

inline constexpr std::size_t operationIndexPosition = 0;
inline constexpr std::size_t identityPosition = 1;
inline constexpr std::size_t firstParameterPosition = 2;

inline constexpr const char* productIdKey = "productId";
inline constexpr const char* serialNoKey = "serialNo";

// The reply to a call: "FunctionReturn" with the request's position 0
// copied unchanged, whatever its type.
inline CefRefPtr<CefProcessMessage> makeFunctionReturn(const CefProcessMessage& request)
{
    auto reply = CefProcessMessage::Create(FunctionReturn);
    auto arguments = request.GetArgumentList();
    if (arguments->GetSize() > operationIndexPosition)
        reply->GetArgumentList()->SetValue(operationIndexPosition, arguments->GetValue(operationIndexPosition)->Copy());
    return reply;
}

// Position k of a message as a string; "" when missing or not a string.
inline std::string stringAt(const CefListValue& arguments, std::size_t position)
{
    return arguments.GetType(position) == CefValueTypeString ? arguments.GetString(position).ToString() : std::string();
}
} // namespace ProcessMessages

// A device as the page names it: its model text and serial number, ordered
// by productId, then serialNo.
struct DeviceIdentity
{
    std::string productId;
    std::string serialNo;

    friend auto operator<=>(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// The identity dictionary {"productId", "serialNo"} the page passes back.
inline CefRefPtr<CefDictionaryValue> makeDeviceIdentityValue(const DeviceIdentity& identity)
{
    auto dictionary = CefDictionaryValue::Create();
    dictionary->SetString(ProcessMessages::productIdKey, identity.productId);
    dictionary->SetString(ProcessMessages::serialNoKey, identity.serialNo);
    return dictionary;
}

// The identity at position 1 of a call: empty unless that position is a
// dictionary whose "productId" and "serialNo" are both strings.
inline std::optional<DeviceIdentity> readDeviceIdentity(const CefListValue& arguments)
{
    if (arguments.GetType(ProcessMessages::identityPosition) != CefValueTypeDictionary)
        return std::nullopt;
    auto dictionary = arguments.GetDictionary(ProcessMessages::identityPosition);
    if (!dictionary || dictionary->GetType(ProcessMessages::productIdKey) != CefValueTypeString ||
        dictionary->GetType(ProcessMessages::serialNoKey) != CefValueTypeString)
        return std::nullopt;
    return DeviceIdentity{dictionary->GetString(ProcessMessages::productIdKey).ToString(),
                          dictionary->GetString(ProcessMessages::serialNoKey).ToString()};
}
