#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"

#include <map>
#include <string>
#include <vector>

// A process's command line: the program name, switches ("--name" or
// "--name=value", also with one dash) and the other arguments. "--" ends
// the switches. The program's own start-up and the helper module read and
// extend it; the web process has no command line of its own, so the module
// builds one from what the program hands it (see RenderProcess.h).
class CefCommandLine
{
public:
    static CefRefPtr<CefCommandLine> CreateCommandLine();

    void InitFromArgv(int argc, const char* const* argv);
    void InitFromVector(const std::vector<std::string>& arguments);

    CefString GetProgram() const { return program; }
    bool HasSwitches() const { return !switches.empty(); }
    bool HasSwitch(const CefString& name) const;
    CefString GetSwitchValue(const CefString& name) const;
    void AppendSwitch(const CefString& name);
    void AppendSwitchWithValue(const CefString& name, const CefString& value);
    std::vector<CefString> GetArguments() const { return arguments; }
    void AppendArgument(const CefString& argument);

    // The whole line again, program first, switches in the order given.
    std::vector<std::string> GetArgv() const;

private:
    void take(const std::string& argument, bool& switchesEnded);

    CefString program;
    std::vector<std::pair<std::string, std::string>> order;
    std::map<std::string, std::string> switches;
    std::vector<CefString> arguments;
};
