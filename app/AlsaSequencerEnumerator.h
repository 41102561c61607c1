#pragma once

#include "app/NativeMidiEnumerator.h"

namespace app
{

// The ALSA sequencer's clients and ports, read through a short-lived
// sequencer handle of its own. Sources are the ports others may subscribe to
// for reading (the program receives from them), destinations those others
// may subscribe to for writing, as JUCE lists them. A port's unique id is
// its sequencer address "client:port"; a port of a kernel client with a
// sound card names that client as its device. The sequencer has no
// manufacturer or model properties, so those stay empty.
class AlsaSequencerEnumerator : public NativeMidiEnumerator
{
public:
    std::string serviceName() const override { return "ALSA sequencer"; }
    NativeMidiListing enumerate() override;
};

} // namespace app
