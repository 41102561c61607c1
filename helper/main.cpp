// The helper module: WebKit's web process loads it from the folder the
// program names and calls this once, before any page is created.
#include "helper/HelperEntry.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                 GVariant* userData)
{
    helperMain(extension, userData);
}
