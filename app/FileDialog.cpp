/*
 * Turns the page's accept filter texts into GTK file filters and shows a native open or save
 * dialog for a browser request. runFileDialog reads the filters, title and save flag, builds the
 * dialog over the browser's window and returns at once. Later the GTK main loop calls onResponse,
 * which fills in the chosen path, sends the reply and frees both the DialogCall record and the
 * dialog. DialogCall carries the browser and the reply between these two steps.
 */
#include "app/FileDialog.h"

#include "api/ArgumentReaders.h"
#include "app/ApiCallTask.h"
#include "app/AppLog.h"
#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/webkit/CefBrowserHost.h"

#include <gtk/gtk.h>

namespace app
{

namespace
{

// Empty pieces are dropped: "a;;b;" gives "a" and "b", and an empty text gives nothing.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size())
    {
        // A missing separator (npos) is clamped to the end, so the last piece is taken and start
        // then passes the end, which stops the loop.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ".syx" -> "*.[sS][yY][xX]"; anything else is not an extension. Users
// expect ".syx" to show "B.SYX" too, as every desktop file dialog does, and
// the dialog's patterns match case-sensitively, so each letter matches both
// of its cases.
bool patternOf(const std::string& extension, std::string& pattern)
{
    // Texts holding a glob character are refused rather than passed into the pattern.
    if (extension.size() < 2 || extension[0] != '.' || extension.find_first_of("/*?[") != std::string::npos)
        return false;
    // Built a character at a time: GCC 12 misreads assigning a literal here
    // as an overlapping copy (-Wrestrict).
    pattern.clear();
    pattern += '*';
    // Non-letters are copied as they are: ".mp3" gives "*.[mM][pP]3".
    for (const char c : extension)
    {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower >= 'a' && lower <= 'z')
            pattern += {'[', lower, static_cast<char>(lower - 'a' + 'A'), ']'};
        else
            pattern += c;
    }
    return true;
}

struct DialogCall
{
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefProcessMessage> reply;
};

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data)
{
    auto* call = static_cast<DialogCall*>(data);
    if (response == GTK_RESPONSE_ACCEPT)
    {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)))
        {
            // On cancel argument 1 stays unset, so the page gets a reply without a path.
            call->reply->GetArgumentList()->SetString(1, std::string(path));
            logLine(levelInfo, categoryApp, std::string("File selected: ") + escapeForLog(path));
            g_free(path);
        }
    }
    // The reply is sent whatever the response, and only then is call freed, once.
    ReplyTask::send(call->browser, call->reply);
    delete call;
    // Drops the reference gtk_file_chooser_native_new returned; the dialog lives until here.
    g_object_unref(dialog);
}

} // namespace

std::vector<AcceptFilter> parseAcceptFilters(const std::vector<std::string>& texts)
{
    std::vector<AcceptFilter> filters;
    for (const std::string& text : texts)
    {
        AcceptFilter filter;
        const std::size_t bar = text.find('|');
        if (bar != std::string::npos)
        {
            filter.name = text.substr(0, bar);
            // Extensions after the bar that fail patternOf are skipped, and a filter left with
            // none is dropped below, so "Presets|syx" yields nothing.
            for (const std::string& extension : split(text.substr(bar + 1), ';'))
                if (std::string pattern; patternOf(extension, pattern))
                    filter.patterns.push_back(pattern);
        }
        else if (std::string pattern; patternOf(text, pattern))
        {
            filter.name = text;
            filter.patterns.push_back(pattern);
        }
        else if (text.find('/') != std::string::npos && text.find(' ') == std::string::npos)
        {
            filter.name = text;
            filter.mimeTypes.push_back(text);
        }
        if (!filter.patterns.empty() || !filter.mimeTypes.empty())
            filters.push_back(std::move(filter));
    }
    return filters;
}

GtkFileFilter* newFileFilter(const AcceptFilter& accepted)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, accepted.name.c_str());
    for (const std::string& type : accepted.mimeTypes)
        gtk_file_filter_add_mime_type(filter, type.c_str());
    for (const std::string& pattern : accepted.patterns)
        gtk_file_filter_add_pattern(filter, pattern.c_str());
    return filter;
}

void runFileDialog(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> request,
                   CefRefPtr<CefProcessMessage> reply)
{
    auto filtersValue = GetDictionaryArgument(request, 0);
    const std::string title = GetStringArgument(request, 1);
    const bool save = GetBoolArgument(request, 2);

    std::vector<std::string> texts;
    if (filtersValue)
        for (std::size_t i = 0; i < filtersValue->GetSize(); ++i)
        {
            const std::string key = std::to_string(i);
            // Entries that are not strings become empty texts, which parseAcceptFilters drops.
            texts.push_back(filtersValue->GetType(key) == CefValueTypeString ? filtersValue->GetString(key).ToString()
                                                                            : std::string());
        }

    GtkWindow* parent = nullptr;
    if (browser)
        if (const auto host = browser->GetHost())
            parent = host->GetWindowHandle();
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    if (save)
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    for (const AcceptFilter& accepted : parseAcceptFilters(texts))
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), newFileFilter(accepted));
    auto* call = new DialogCall{std::move(browser), std::move(reply)};
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), call);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // Returns before the user chooses; the reply is sent from onResponse.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace app
