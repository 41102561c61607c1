/*
 * Reads the "type" switch: no switch or no command line gives Browser, exactly "renderer" gives
 * Renderer, and anything else gives Other.
 */
#include "helper/ProcessType.h"

ProcessType getProcessType(const CefRefPtr<CefCommandLine>& commandLine)
{
    if (!commandLine || !commandLine->HasSwitch("type"))
        return ProcessType::Browser;
    return commandLine->GetSwitchValue("type").ToString() == "renderer" ? ProcessType::Renderer : ProcessType::Other;
}
