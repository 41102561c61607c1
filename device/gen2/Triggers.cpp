// Trigger mode and the audio and MIDI triggers. A trigger travels whole
// (level, channel and time-out in one value), so a setter reads the trigger
// from the interface first and changes only its own field: a field the user
// did not touch must never go out as whatever the device object last held.
#include "device/gen2/FeatureRequest.h"
#include "device/gen2/SysEx2Device.h"
#include "device/gen2/TriggerTable.h"
#include "device/sysex/AnswerWithin.h"
#include "device/sysex/Logger.h"

#include <iostream>

namespace Corvane
{

namespace
{

constexpr unsigned char triggerModeParameter = 21;
constexpr unsigned char audioTriggerParameter = 22;

} // namespace

// Any id other than the audio trigger's parameter selects the MIDI record, so a stray id lands on
// midiTrigger. Every caller shown holds triggerMutex around this reference.
SystemEvent& SysEx2Device::triggerRecord(unsigned char id)
{
    return id == audioTriggerParameter ? audioTrigger : midiTrigger;
}

// Returns a copy taken under triggerMutex, so a caller never sees a record that getSystemEventImp
// or a setter is writing at that moment.
SystemEvent SysEx2Device::lastTrigger(unsigned char id)
{
    std::lock_guard<std::mutex> guard(triggerMutex);
    return triggerRecord(id);
}

// A reply of another kind gives nothing. A returned-values reply without this parameter still
// gives a record, all zeros from decoding an empty value, and present tells the caller which of
// the two it was. Either record becomes the stored last trigger.
std::optional<SystemEvent> SysEx2Device::getSystemEventImp(const SysEx2Message& reply, unsigned char id,
                                                            bool& present)
{
    if (!isReturnedValues(reply))
    {
        logWrongResponse("SysEx2Device::getSystemEventImp", reply.opcode);
        return std::nullopt;
    }
    const auto* value = replyValue(reply, id);
    present = value != nullptr;
    const SystemEvent record = decodeSystemEvent(value ? *value : std::vector<uint8_t>{});
    std::lock_guard<std::mutex> guard(triggerMutex);
    triggerRecord(id) = record;
    return record;
}

// Each getter sends a fresh read and picks one field by member pointer, e.g.
// &SystemEvent::timeout. A reply that leaves the parameter out answers 0.
std::future<int> SysEx2Device::triggerField(unsigned char id, int32_t SystemEvent::*field)
{
    return ask<int>(makeFeatureRead({id}),
                    [this, id, field](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<int> {
                        bool present = false;
                        if (auto record = getSystemEventImp(*reply, id, present))
                            return (*record).*field;
                        return std::nullopt;
                    });
}

// Unlike triggerField, this tells three outcomes apart: no value when the reply was of another
// kind, an inner empty optional when the interface left the parameter out, and the record
// otherwise. setTriggerField refuses on both empty cases, so it never writes back zeros it did not
// read.
std::future<std::optional<SystemEvent>> SysEx2Device::readTrigger(unsigned char id)
{
    using Read = std::optional<SystemEvent>;
    return ask<Read>(makeFeatureRead({id}),
                     [this, id](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<Read> {
                         bool present = false;
                         auto record = getSystemEventImp(*reply, id, present);
                         if (!record)
                             return std::nullopt;
                         return std::optional<Read>(std::in_place, present ? record : Read{});
                     });
}

std::future<bool> SysEx2Device::setTriggerField(unsigned char id, int32_t SystemEvent::*field, int value,
                                                int minimum, int maximum, const char* operation)
{
    // The range check comes before any traffic. The table's minimum of 1 for the MIDI time-out is
    // what refuses 0 there.
    if (value < minimum || value > maximum)
    {
        if (field == &SystemEvent::timeout && value == 0)
            std::cout << "BAD SET MIDI TIMEMOUT" << std::endl;
        return refuseWrite(operation, "value " + std::to_string(value) + " is outside " + std::to_string(minimum)
                                          + " to " + std::to_string(maximum));
    }

    // One read-modify-write of a trigger at a time, or two setters would
    // each write back the trigger without the other's field.
    std::lock_guard<std::mutex> guard(triggerWriteMutex);
    // A reply that was not the trigger is logged by the reader.
    auto current = readTrigger(id);
    // A late or broken answer and a trigger the interface left out both end as the same empty
    // record here.
    std::optional<SystemEvent> record = answerWithin(current, triggerReadWait).value_or(std::nullopt);
    if (!record)
        return refuseWrite(operation, "the trigger's other fields could not be read from the interface");

    (*record).*field = value;
    {
        // The stored record changes before the write is queued, so lastTrigger shows the new value
        // even while the write is pending.
        std::lock_guard<std::mutex> recordGuard(triggerMutex);
        triggerRecord(id) = *record;
    }
    // All three fields go out, with the freshly read fields around the changed one. E.g.
    // SetAudioTimeout(500) on a trigger read as level 10, channel 2 sends 01 0A 02 02 03 03 74,
    // since 500 = 3*128 + 116.
    return write(makeFeatureWrite({{id, encodeSystemEvent(*record)}}), operation, false);
}

// Trigger mode is a single feature number, not a SystemEvent, so it uses the generic number reader
// rather than triggerField.
std::future<int> SysEx2Device::TriggerMode()
{
    return ask<int>(makeFeatureRead({triggerModeParameter}),
                    featureNumberReader("SysEx2Device::TriggerMode", triggerModeParameter));
}

std::future<bool> SysEx2Device::SetTriggerMode(int mode)
{
    constexpr const char* operation = "SysEx2Device::SetTriggerMode";
    if (!fitsFeatureByte(mode))
        return refuseWrite(operation, "trigger mode " + std::to_string(mode) + " is outside 0 to 127");
    return write(makeFeatureByteWrite(triggerModeParameter, mode), operation, false);
}

// Turns each TriggerTable row into a getter and a setter. The stringized setter, e.g.
// "SysEx2Device::SetMidiTimeout", names the operation in refusals and write logs.
#define SYSEX2_DEFINE_TRIGGER_FIELD(Getter, Setter, parameter, field, minimum, maximum)              \
    std::future<int> SysEx2Device::Getter()                                                          \
    {                                                                                                \
        return triggerField(parameter, &SystemEvent::field);                                         \
    }                                                                                                \
    std::future<bool> SysEx2Device::Setter(int value)                                                \
    {                                                                                                \
        return setTriggerField(parameter, &SystemEvent::field, value, minimum, maximum,              \
                               "SysEx2Device::" #Setter);                                            \
    }
SYSEX2_TRIGGER_FIELDS(SYSEX2_DEFINE_TRIGGER_FIELD)
#undef SYSEX2_DEFINE_TRIGGER_FIELD

} // namespace Corvane
