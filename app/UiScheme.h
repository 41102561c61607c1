#pragma once

#include "app/GzipResourceProvider.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace app
{

// Serves the UI origin's scheme in a web context from a GzipResourceProvider.
// WebKit asks on the UI thread; the file is read and inflated on the IO
// thread and the answer handed back on the UI thread. A request the provider
// does not handle is answered 404.
class UiScheme
{
public:
    // The scheme of the UI origin ("lumaret" for "lumaret://ui").
    static std::string schemeOf(const std::string& origin);

    // Registers the scheme in the context (once per context), as a secure
    // scheme whose pages may use the usual web features.
    static void install(WebKitWebContext* context, std::shared_ptr<const GzipResourceProvider> provider);
};

} // namespace app
