/*
 * Answers the page's messages for the main window. OnProcessMessageReceived drops null messages
 * and messages from other origins. It handles the one-way notices itself and passes every other
 * name to dispatchCall. dispatchCall answers the device list, file path and diagnostics requests,
 * then resolves a device identity through the registry. Device operations are posted to a task on
 * the user-blocking thread, carrying a per-browser generation counter. The life-span callbacks
 * keep BrowserList current, save the window state and discard each browser's counter when it
 * closes.
 */
#include "app/Client.h"

#include "api/ApiFunction.h"
#include "api/ProcessMessages.h"
#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/BrowserList.h"
#include "app/ContextMenu.h"
#include "app/ExternalLinks.h"
#include "app/FileDialog.h"
#include "app/Reports.h"
#include "app/WindowFrame.h"
#include "app/WindowState.h"
#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefValue.h"
#include "platform/cef/webkit/CefBrowserHost.h"
#include "platform/cef/webkit/ProcessMessageGate.h"

namespace app
{

namespace
{

// The window's background: RGB 29, 29, 29, opaque.
constexpr double backgroundLevel = 29.0 / 255.0;

using namespace ProcessMessages;

// The request's [0] copied; a request without one still gets a null [0].
CefRefPtr<CefProcessMessage> replyTo(const CefRefPtr<CefProcessMessage>& request)
{
    // The reply copies the request's [0]; if the request had no arguments, [0] is set to null so
    // the reply still has that slot.
    auto reply = makeFunctionReturn(*request);
    if (reply->GetArgumentList()->GetSize() == 0)
        reply->GetArgumentList()->SetNull(operationIndexPosition);
    return reply;
}

} // namespace

void applyWindowAppearance(const CefRefPtr<CefBrowser>& browser)
{
    const auto host = browser ? browser->GetHost() : nullptr;
    if (!host)
        return;
    if (GtkWindow* window = host->GetWindowHandle())
        gtk_window_set_title(window, "");
    if (WebKitWebView* view = host->GetWebView())
    {
        const GdkRGBA background{backgroundLevel, backgroundLevel, backgroundLevel, 1.0};
        webkit_web_view_set_background_color(view, &background);
    }
}

// The window-state path starts as the default one; BrowserApp replaces it through
// setWindowStatePath.
Client::Client(std::shared_ptr<CorvaneDeviceManager> manager)
    : deviceManager(std::move(manager)), windowStateFile(windowStatePath()),
      diagnostics(DiagnosticsEnvironment::standard())
{
    SyncDevices();
}

void Client::SyncDevices()
{
    if (deviceManager)
        registry.sync(*deviceManager);
}

std::shared_ptr<ContextGeneration> Client::generationOf(int browserId)
{
    // operator[] adds the entry; a browser's first lookup creates a counter at 0, which stays
    // until OnBeforeClose erases it.
    auto& generation = contextGenerations[browserId];
    if (!generation)
        generation = std::make_shared<ContextGeneration>(0);
    return generation;
}

void Client::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString&)
{
    applyWindowAppearance(browser);
}

void Client::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    applyWindowAppearance(browser);
    if (BrowserList* list = BrowserList::instance())
        list->add(std::move(browser));
}

bool Client::DoClose(CefRefPtr<CefBrowser> browser)
{
    const auto host = browser ? browser->GetHost() : nullptr;
    // Without a host, a null window handle is passed to windowContentFrame.
    saveWindowState(windowStateFile, windowContentFrame(host ? host->GetWindowHandle() : nullptr));
    if (BrowserList* list = BrowserList::instance())
        list->onDoClose(browser);
    // Returning false lets the close go on.
    return false;
}

void Client::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    contextGenerations.erase(browser->GetIdentifier());
    if (BrowserList* list = BrowserList::instance())
        list->remove(browser);
}

bool Client::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url, bool, bool)
{
    const std::string text = url.ToString();
    // Returns false for any link that is not external, so the browser navigates to it; external
    // links are handed to the system and the navigation is cancelled.
    if (!isExternalLink(text, externalLinkDomain()))
        return false;
    if (!openExternalUrl(text))
        logLine(levelError, categoryApp, "Failed to open external URL");
    return true;
}

void Client::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefMenuModel> menu)
{
    if (menu)
        trimContextMenu(*menu);
}

bool Client::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId,
                                      CefRefPtr<CefProcessMessage> message)
{
    // Returning true marks the message as handled, so dropped messages get no reply at all.
    if (!browser || !message || !ProcessMessageGate::isFromUiOrigin(frame))
        return true;
    const std::string name = message->GetName().ToString();
    const auto arguments = message->GetArgumentList();
    if (name == ContextCreated)
        ++*generationOf(browser->GetIdentifier());
    else if (name == ScanDevices)
    {
        // A scan asked for while the diagnostics report runs is ignored; runDiagnostics
        // synchronises the registry itself when it ends.
        if (!diagnosticsRunning)
            SyncDevices();
    }
    else if (name == ShowDevTools)
    {
    }
    else if (name == JSError)
        reportJsError(stringAt(*arguments, 0), stringAt(*arguments, 1), stringAt(*arguments, 2));
    else if (name == Breadcrumb)
    {
        std::string category = stringAt(*arguments, 0);
        // A breadcrumb without a category is filed under "app".
        if (category.empty())
            category = "app";
        leaveBreadcrumb(category, stringAt(*arguments, 1));
    }
    else
        dispatchCall(browser, message, name);
    return true;
}

void Client::dispatchCall(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message,
                          const std::string& name)
{
    auto reply = replyTo(message);
    const auto arguments = message->GetArgumentList();
    if (name == GetDevices)
    {
        auto list = CefListValue::Create();
        // Each registry entry becomes one dictionary in the list at [1], in the registry's order.
        for (const auto& [identity, device] : registry.devicesByIdentity())
            list->SetDictionary(list->GetSize(), makeDeviceIdentityValue(identity));
        reply->GetArgumentList()->SetList(1, list);
        ReplyTask::send(browser, reply);
        return;
    }
    if (name == GetFilepath)
    {
        runFileDialog(browser, message, reply);
        return;
    }
    if (name == RunDiagnostics)
    {
        reply->GetArgumentList()->SetString(1, runDiagnostics());
        ReplyTask::send(browser, reply);
        return;
    }

    // Every remaining operation needs a device identity; a request without a valid one still gets
    // a reply carrying only [0].
    const auto read = readDeviceIdentity(*arguments);
    if (!read)
    {
        logLine(levelWarn, categoryApp, "Invalid Device Product/Serial dictionary");
        ReplyTask::send(browser, reply);
        return;
    }
    const DeviceIdentity& identity = *read;
    const auto device = registry.find(identity);

    if (name == IsConnected)
    {
        bool connected = false;
        // Connected only when the registry's device is the same pointer as one the manager lists
        // now; a device that left the manager's list but remains in the registry reads as false.
        if (device && deviceManager)
            for (const auto& [id, listed] : deviceManager->getDevices())
                connected = connected || listed == device;
        reply->GetArgumentList()->SetBool(1, connected);
        ReplyTask::send(browser, reply);
        return;
    }
    // An unknown identity, or a missing function, is answered with the bare reply, so the page
    // never waits for nothing.
    if (!device)
    {
        logLine(levelWarn, categoryApp,
                "No device for " + escapeForLog(name) + " (" + escapeForLog(identity.productId) + ", " +
                    escapeForLog(identity.serialNo) + ")");
        ReplyTask::send(browser, reply);
        return;
    }
    const ApiFunction operation = FindApiFunction(name);
    if (!operation)
    {
        logLine(levelError, categoryApp, "No API entry for function " + escapeForLog(name));
        ReplyTask::send(browser, reply);
        return;
    }
    ApiCallTask::Call call;
    call.operation = operation;
    call.request = message;
    call.device = device;
    call.reply = reply;
    call.browser = browser;
    call.generation = generationOf(browser->GetIdentifier());
    call.generationAtCall = call.generation->load();
    // For example, "GetFirmwareVersion" is a get; any name that does not begin with "Get" is not.
    call.isGet = name.starts_with("Get");
    // The reply is sent by the task once the operation has run on the user-blocking thread.
    CefPostTask(TID_FILE_USER_BLOCKING, std::make_shared<ApiCallTask>(std::move(call)));
}

} // namespace app
