/*
 * A missing device or reply throws std::invalid_argument, which the forms' runGuarded turns into
 * the operation's failure line.
 */
#include "api/OperationForms.h"

CorvaneDevice& requireDevice(const std::shared_ptr<CorvaneDevice>& device)
{
    if (!device)
        throw std::invalid_argument("no device to call");
    return *device;
}

CefListValue& replyArguments(const CefRefPtr<CefProcessMessage>& reply)
{
    if (!reply || !reply->GetArgumentList())
        throw std::invalid_argument("no reply message to write into");
    return *reply->GetArgumentList();
}
