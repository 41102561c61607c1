/*
 * Builds every path in the program's support directory and creates that directory, with its
 * parents, when asked.
 */
#include "app/AppPaths.h"

#include "platform/SupportDirectory.h"

namespace app
{

std::string appDataDirectory()
{
    return platform::supportDirectory();
}

void createAppDataDirectory()
{
    platform::makeDirectories(appDataDirectory());
}

std::string appDataPath(const std::string& name)
{
    return appDataDirectory() + "/" + name;
}

} // namespace app
