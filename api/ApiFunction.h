#pragma once

#include "device/sysex/CorvaneDevice.h"
#include "platform/cef/CefProcessMessage.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One named device operation: reads its parameters from the request, calls
// the device and writes its result into the reply "FunctionReturn", whose
// argument 0 (the operation index) is already set and is never touched here.
// The three references are taken by value so that the device stays alive for
// the whole call even if the registry drops it meanwhile. Operations keep no
// state, so a plain function pointer is the whole operation; it never lets
// an exception escape.
using ApiFunction = void (*)(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                             CefRefPtr<CefProcessMessage> reply);

// Operation name (exact, case-sensitive) to its function.
using ApiTable = std::unordered_map<std::string, ApiFunction>;

struct ApiRow
{
    const char* name;
    ApiFunction function;
};
using ApiRowList = std::vector<ApiRow>;

// The four tables, filled once by InitApiTables and read-only afterwards.
extern ApiTable deviceApiFunctions;
extern ApiTable audioApiFunctions;
extern ApiTable midiApiFunctions;
extern ApiTable ethernetApiFunctions;

// Builds the tables in the order device, audio, MIDI, Ethernet, each in the
// order of its row list. Runs during static initialisation; calling it again
// does nothing.
void InitApiTables();

// The function of a request name, searching the device, MIDI, audio and
// Ethernet tables in that order; null when no table holds the name.
ApiFunction FindApiFunction(const std::string& name);

// The row lists the tables are built from.
const ApiRowList& deviceApiRows();
const ApiRowList& audioApiRows();
const ApiRowList& midiApiRows();
const ApiRowList& ethernetApiRows();
