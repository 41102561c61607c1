/*
 * Parses a process's argument list into a program name, switches and plain arguments, and writes
 * it back out. The switches live twice: `order` keeps them as given for GetArgv, and `switches`
 * maps each name to its value for lookup. InitFromArgv and InitFromVector clear all four fields
 * and pass each later entry to take, and the Append methods extend the same fields.
 */
#include "platform/cef/webkit/CefCommandLine.h"

#include <memory>

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine()
{
    return std::make_shared<CefCommandLine>();
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv)
{
    std::vector<std::string> all;
    // Copying stops at the first null entry, even when argc counts more.
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        all.emplace_back(argv[i]);
    InitFromVector(all);
}

void CefCommandLine::InitFromVector(const std::vector<std::string>& all)
{
    program = CefString();
    order.clear();
    switches.clear();
    arguments.clear();
    // Local to one parse, so each Init starts with switches recognised again.
    bool switchesEnded = false;
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        if (i == 0)
            program = all[0];
        else
            take(all[i], switchesEnded);
    }
}

void CefCommandLine::take(const std::string& argument, bool& switchesEnded)
{
    // A lone "-", any text not starting with a dash, and everything after "--" are plain
    // arguments.
    if (switchesEnded || argument.size() < 2 || argument[0] != '-')
    {
        arguments.emplace_back(argument);
        return;
    }
    if (argument == "--")
    {
        switchesEnded = true;
        return;
    }
    // "--name=value" and "-name=value" both give the body "name=value"; without '=' the value is
    // empty.
    std::string body = argument.substr(argument[1] == '-' ? 2 : 1);
    auto equals = body.find('=');
    std::string name = body.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : body.substr(equals + 1);
    // Text such as "-=x" or "--=x" has no name, so it is kept unchanged as an argument.
    if (name.empty())
    {
        arguments.emplace_back(argument);
        return;
    }
    // A repeated switch appears twice in `order`, but the map keeps only the last value.
    order.emplace_back(name, value);
    switches[name] = value;
}

bool CefCommandLine::HasSwitch(const CefString& name) const
{
    return switches.count(name.ToString()) != 0;
}

CefString CefCommandLine::GetSwitchValue(const CefString& name) const
{
    auto it = switches.find(name.ToString());
    return it == switches.end() ? CefString() : CefString(it->second);
}

void CefCommandLine::AppendSwitch(const CefString& name)
{
    AppendSwitchWithValue(name, CefString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value)
{
    order.emplace_back(name.ToString(), value.ToString());
    switches[name.ToString()] = value.ToString();
}

void CefCommandLine::AppendArgument(const CefString& argument)
{
    arguments.push_back(argument);
}

std::vector<std::string> CefCommandLine::GetArgv() const
{
    std::vector<std::string> all{program.ToString()};
    for (const auto& [name, value] : order)
        all.push_back("--" + name + (value.empty() ? "" : "=" + value));
    for (const auto& argument : arguments)
        all.push_back(argument.ToString());
    return all;
}
