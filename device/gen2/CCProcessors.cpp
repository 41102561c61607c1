// CC processors of a MIDI port's input and output sides (data type
// MIDIPortInfo, addressed by port and processor number). A write first
// switches the side's features 0 to 3 on, exactly those, as the interface
// expects before it takes a processor.
#include "device/gen2/MidiProcessing.h"
#include "device/gen2/TaggedFields.h"

#include "device/gen2/ReplyValues.h"
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"

namespace Corvane
{

namespace
{

using Config = CorvaneDevice::CCProcessorConfig;

// The argument id that carries the processor number, set beside the port arguments that
// makePortInfoMessage builds.
constexpr int processorArgument = 10;
constexpr int largestMode = 3;

// Each row ties a tag byte to a Config member and its name, and sets the largest value that member
// may take. For example, mode accepts at most 3.
constexpr TaggedField<Config> ccProcessorFieldRows[] = {
    {0x01, &Config::mode, "mode", 1, largestMode},
    {0x02, &Config::channelMask, "channelMask", 3, largestMaskValue},
    {0x03, &Config::ccid1, "ccid1", 1, largestByteValue},
    {0x04, &Config::ccid2, "ccid2", 1, largestByteValue},
};
constexpr TaggedLayout<Config> ccProcessorFields{ccProcessorFieldRows, false};

// Built once and shared by every writer, which hands it to featuresWritten before any processor
// write is sent.
const std::vector<CorvaneDevice::PortFeatures> ccProcessorFeatures{
    CorvaneDevice::PortFeatures{0}, CorvaneDevice::PortFeatures{1}, CorvaneDevice::PortFeatures{2},
    CorvaneDevice::PortFeatures{3}};

// The cast keeps only the low byte of processor, so callers check the number first: reads through
// requireArgument, writes through processorRefusal.
std::shared_ptr<SysEx2Message> makeProcessorRequest(int port, int processor, bool set)
{
    auto request = SysEx2Device::makePortInfoMessage(port, set, -1);
    auto arguments = std::dynamic_pointer_cast<DataBlockArgVal>(request->blocks[DataBlockArgVal::blockType]);
    arguments->args[processorArgument] = static_cast<uint8_t>(processor);
    return request;
}

// A read names exactly one parameter id, the one askParameter later looks for in the reply.
std::shared_ptr<SysEx2Message> makeProcessorRead(int port, int processor, uint8_t id)
{
    requireArgument("processor number", processor);
    auto request = makeProcessorRequest(port, processor, false);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(id);
    request->blocks[parameterBlockKey] = list;
    return request;
}

// The write holds one value: the whole config, encoded tag by tag under the parameter id.
std::shared_ptr<SysEx2Message> makeProcessorWrite(int port, int processor, uint8_t id, const Config& config)
{
    auto request = makeProcessorRequest(port, processor, true);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[id] = encodeTagged(config, ccProcessorFields);
    request->blocks[parameterBlockKey] = values;
    return request;
}

Config decodeProcessor(const std::vector<uint8_t>& bytes)
{
    return decodeTagged(bytes, ccProcessorFields);
}

// The port is checked first, then the processor, then every field. The first refusal found is
// returned, and none means the write may go ahead.
std::optional<std::string> processorRefusal(int port, int processor, const Config& config)
{
    if (auto refusal = argumentRefusal("port number", port))
        return refusal;
    if (auto refusal = argumentRefusal("processor number", processor))
        return refusal;
    return taggedRefusal(config, ccProcessorFields);
}

} // namespace

// Each row gives a reader, a writer, the parameter id and the side. The writer refuses before
// anything is sent. If featuresWritten fails, the future is ready with false and the processor
// write is never sent.
#define SYSEX2_DEFINE_CC_PROCESSOR(Reader, Writer, id, input)                                                  \
    std::future<Config> SysEx2Device::Reader(int port, int processor)                                         \
    {                                                                                                          \
        return askParameter<Config>(makeProcessorRead(port, processor, id), id, decodeProcessor,              \
                                    "SysEx2Device::" #Reader);                                                 \
    }                                                                                                          \
    std::future<bool> SysEx2Device::Writer(int port, int processor, Config config)                            \
    {                                                                                                          \
        if (auto refusal = processorRefusal(port, processor, config))                                          \
            return refuseWrite("SysEx2Device::" #Writer, *refusal);                                            \
        if (!featuresWritten(port, input, ccProcessorFeatures, compositeWait))                                 \
            return makeReadyFuture<bool>(false);                                                               \
        return write(makeProcessorWrite(port, processor, id, config), "SysEx2Device::" #Writer, false);        \
    }
// One reader and one writer are defined for each row of the table.
SYSEX2_CC_PROCESSORS(SYSEX2_DEFINE_CC_PROCESSOR)
#undef SYSEX2_DEFINE_CC_PROCESSOR

} // namespace Corvane
