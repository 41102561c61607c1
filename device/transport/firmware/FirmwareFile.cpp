/*
 * Decides whether a path holds an uploadable firmware image by running cheap checks before costly
 * ones: an absolute path to an existing file, a size cap, a parse as a standard MIDI file, exactly
 * one track, at least one SysEx event, and each SysEx event starting with the manufacturer id. The
 * first check that fails returns its reason.
 */
#include "device/transport/firmware/FirmwareFile.h"

#include "device/sysex/ManufacturerPrefix.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Corvane
{

std::optional<std::string> checkFirmwareFile(const std::string& path)
{
    const juce::File file(juce::String::fromUTF8(path.c_str()));
    // A relative path is refused even when it would name a file relative to the working directory.
    if (!juce::File::isAbsolutePath(juce::String::fromUTF8(path.c_str())) || !file.existsAsFile())
        return std::string("there is no such file");
    // The size is checked before parsing, so an oversized file is never read.
    if (file.getSize() > maxFirmwareFileSize)
        return "it is larger than " + std::to_string(maxFirmwareFileSize) + " bytes";

    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return std::string("it cannot be read");
    juce::MidiFile midiFile;
    if (!midiFile.readFrom(stream))
        return std::string("it is not a standard MIDI file");
    if (midiFile.getNumTracks() != 1)
        return "it has " + std::to_string(midiFile.getNumTracks()) + " tracks instead of one";

    juce::MidiMessageSequence events;
    // Copies only the SysEx events of the track, so notes and meta events neither count nor need
    // checking.
    midiFile.getTrack(0)->extractSysExMessages(events);
    if (events.getNumEvents() == 0)
        return std::string("it holds no SysEx events");
    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const auto& event = events.getEventPointer(i)->message;
        const auto* data = event.getSysExData();
        // JUCE's SysEx data starts after the F0 byte, so data[0..2] are the first three bytes
        // after F0. The size test comes first so that they are read only when enough bytes exist.
        if (event.getSysExDataSize() < static_cast<int>(manufacturerId.size()) || data[0] != manufacturerId[0] ||
            data[1] != manufacturerId[1] || data[2] != manufacturerId[2])
            return "SysEx event " + std::to_string(i + 1) + " is not addressed to this maker's interfaces";
    }
    return std::nullopt;
}

} // namespace Corvane
