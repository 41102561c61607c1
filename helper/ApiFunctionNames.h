#pragma once

#include <string>
#include <vector>

// The keys of the device, MIDI, audio and Ethernet operation tables, in
// that order, each table in its own order (collectApiFunctionNames). The
// helper module does not carry the device library: the list is written
// from the program's own tables at build time (helper/names).
const std::vector<std::string>& apiFunctionNames();
