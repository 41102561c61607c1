#pragma once

#include <glib.h>

#include <string>
#include <vector>

// What the program hands every web process for the helper module, as the
// GVariant "a{sv}": "token" (s) the run token the module sends with every
// message, "switches" (as) the module's command line, and
// "uncaughtExceptionStackSize" (i).
namespace ModuleData
{
// A floating reference.
GVariant* make(const std::string& token, const std::vector<std::string>& switches, int uncaughtExceptionStackSize);

struct Contents
{
    std::string token;
    std::vector<std::string> switches;
    int uncaughtExceptionStackSize = 0;
};

// False when the data is missing, of another form or has no token.
bool read(GVariant* data, Contents& contents);
} // namespace ModuleData
