// MIDI-port parameters (data type MIDIPortInfo): the request builder and the
// read and write families every port operation uses, and the port names and
// kinds. Port values the interface states are cached under category 0x38
// with the port number as sub-index.
#include "device/sysex/Ipv4Text.h"
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"

#include <stdexcept>

namespace Corvane
{

namespace
{

constexpr unsigned char portTypeParameter = 1;
constexpr unsigned char portPresenceParameter = 2;
constexpr unsigned char connectFlagsParameter = 3;
constexpr unsigned char nameInParameter = 10;
constexpr unsigned char nameOutParameter = 11;
// Both are written by SetPortName when the port's type reads 2; the text id also has its own read
// and write.
constexpr unsigned char typeTwoNameParameter = 30;
constexpr unsigned char typeTwoTextParameter = 31;

// Argument values travel as one 7-bit digit.
constexpr int maxArgument = 0x7F;
// A block carries at most 125 content bytes: the entry count, the entry's
// length and its id leave this many for the text.
constexpr size_t maxFramedText = 122;

// Throws std::out_of_range naming the value, so no request is ever built with an argument outside
// 0 to 127.
void checkArgument(const char* what, int value)
{
    if (value < 0 || value > maxArgument)
        throw std::out_of_range(std::string(what) + " " + std::to_string(value)
                                + " is outside 0 to 127, the range one argument byte carries");
}

// Picks the ReplyValues getter for T at compile time. Any T other than string and bool is read as
// an integer and converted through uint32_t.
template <typename T>
T decodePortValue(const SysEx2Message& reply, unsigned char id)
{
    const auto& values = replyValues(reply);
    if constexpr (std::is_same_v<T, std::string>)
        return values.getString(id);
    else if constexpr (std::is_same_v<T, bool>)
        return values.getBool(id);
    else
        return static_cast<T>(static_cast<uint32_t>(values.getInt(id)));
}

} // namespace

// Builds a GetParmVal or SetParmVal request of data type MIDIPortInfo, with the port as argument
// 5. When subIndex is 0 or more it also sets argument 6; -1 leaves it out. There is no parameter
// block yet; callers add one under parameterBlockKey. An argument outside 0 to 127 throws before
// the message is built.
std::shared_ptr<SysEx2Message> SysEx2Device::makePortInfoMessage(int port, bool set, int subIndex)
{
    checkArgument("port number", port);
    auto message = std::make_shared<SysEx2Message>();
    message->opcode = set ? SXType::SetParmVal : SXType::GetParmVal;
    message->dataType = DataType::MIDIPortInfo;
    auto arguments = std::make_shared<DataBlockArgVal>();
    arguments->args[5] = static_cast<uint8_t>(port);
    if (subIndex >= 0)
    {
        checkArgument("sub-index", subIndex);
        arguments->args[6] = static_cast<uint8_t>(subIndex);
    }
    message->blocks[DataBlockArgVal::blockType] = arguments;
    return message;
}

template <typename T, typename U>
std::future<U> SysEx2Device::getPortInfoParmImp(unsigned char id, int port, bool useCache,
                                                std::function<U(std::shared_ptr<SysEx2Message>)> decode)
{
    // With useCache, a value already stored under midiPortCategory, the port and the id comes back
    // as a ready future, and no request is sent.
    if (useCache)
    {
        std::optional<U> cached;
        if constexpr (std::is_same_v<U, std::string>)
            cached = cache.getString(midiPortCategory, port, id);
        else
            cached = cache.get<U>(midiPortCategory, port, id);
        if (cached)
            return makeReadyFuture<U>(std::move(*cached));
    }

    auto request = makePortInfoMessage(port, false, -1);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(id);
    request->blocks[parameterBlockKey] = list;
    return ask<U>(request, [this, id, port, decode = std::move(decode)](
                               const std::shared_ptr<SysEx2Message>& reply) -> std::optional<U> {
        if (!isReturnedValues(*reply))
        {
            // No default: a refusal or another kind of reply is no value.
            logWrongResponse("SysEx2Device::getPortInfoParmImp", reply->opcode);
            return std::nullopt;
        }
        // decode runs even when the reply lacks the id, and returns whatever the getter gives in
        // that case; that result is returned but not stored. Reads made with useCache false still
        // store, so a later cached read can find their value.
        U value = decode(reply);
        // Only a value the interface sent is remembered.
        const auto* bytes = replyValue(*reply, id);
        if (bytes != nullptr && !bytes->empty())
            cache.store<U>(midiPortCategory, port, id, value);
        return value;
    });
}

template <typename T>
std::future<T> SysEx2Device::getPortInfoParm(unsigned char id, int port, bool useCache)
{
    return getPortInfoParmImp<T, T>(id, port, useCache, [id](std::shared_ptr<SysEx2Message> reply) {
        return decodePortValue<T>(*reply, id);
    });
}

// The value is read as an integer and stored as the text ipv4ToString makes of it, so a cached
// read also returns text.
std::future<std::string> SysEx2Device::getPortInfoParm2(unsigned char id, int port, bool useCache)
{
    return getPortInfoParmImp<unsigned int, std::string>(
        id, port, useCache, [id](std::shared_ptr<SysEx2Message> reply) {
            return ipv4ToString(static_cast<uint32_t>(replyValues(*reply).getInt(id, 5)));
        });
}

// Only these three types are instantiated here for callers in other files.
template std::future<int> SysEx2Device::getPortInfoParm<int>(unsigned char, int, bool);
template std::future<bool> SysEx2Device::getPortInfoParm<bool>(unsigned char, int, bool);
template std::future<std::string> SysEx2Device::getPortInfoParm<std::string>(unsigned char, int, bool);

// Throws std::invalid_argument. Example: 122 ASCII bytes pass and 123 are refused, as is any byte
// of 0x80 or more; an empty text passes.
void SysEx2Device::checkPortText(const std::string& text)
{
    // The text goes out whole: how long a name may be is the interface's to
    // decide, and it refuses what it will not take. Only what the frame
    // itself cannot carry is stopped here.
    for (unsigned char c : text)
        if (c >= 0x80)
            throw std::invalid_argument("a port text may only hold 7-bit (ASCII) characters");
    if (text.size() > maxFramedText)
        throw std::invalid_argument("a port text of " + std::to_string(text.size())
                                    + " bytes is longer than the 122 bytes one parameter can carry");
}

std::future<bool> SysEx2Device::setPortString(unsigned char id, int port, std::string text)
{
    // The text is checked before the request is built, so a refused text throws and nothing is
    // sent.
    checkPortText(text);
    auto request = makePortInfoMessage(port, true, -1);
    auto values = std::make_shared<DataBlockParmVal>();
    values->setString(id, text);
    request->blocks[parameterBlockKey] = values;
    return write(request, "SysEx2Device::setPortString", true);
}

std::future<bool> SysEx2Device::setPortString(unsigned char id, int port, std::future<std::string> text)
{
    // A text that is late gives a ready false and nothing is written. If the text future holds an
    // exception, get rethrows it.
    if (text.wait_for(compositeWait) != std::future_status::ready)
        return makeReadyFuture<bool>(false);
    return setPortString(id, port, text.get());
}

// Returns false on timeout, otherwise the future's value. get leaves the future invalid, so each
// future can be waited on this way only once.
bool SysEx2Device::waitForBool(std::future<bool>& result)
{
    if (result.wait_for(compositeWait) != std::future_status::ready)
        return false;
    return result.get();
}

// Names are read with useCache false, so each read asks the interface, though the answer is still
// stored.
std::future<std::string> SysEx2Device::PortNameIn(int port)
{
    return getPortInfoParm<std::string>(nameInParameter, port, false);
}

std::future<std::string> SysEx2Device::PortNameOut(int port)
{
    return getPortInfoParm<std::string>(nameOutParameter, port, false);
}

std::future<bool> SysEx2Device::SetPortNameIn(int port, std::string name)
{
    return setPortString(nameInParameter, port, std::move(name));
}

std::future<bool> SysEx2Device::SetPortNameOut(int port, std::string name)
{
    return setPortString(nameOutParameter, port, std::move(name));
}

// Cached, so portHas and SetPortName may get the type without sending a request.
std::future<int> SysEx2Device::PortType(int port)
{
    return getPortInfoParm<int>(portTypeParameter, port, true);
}

std::future<int> SysEx2Device::PortInfoInt2(int port)
{
    return getPortInfoParm<int>(portPresenceParameter, port, true);
}

std::future<int> SysEx2Device::PortConnectFlags(int port)
{
    return getPortInfoParm<int>(connectFlagsParameter, port, false);
}

std::future<std::string> SysEx2Device::PortInfoString31(int port)
{
    return getPortInfoParm<std::string>(typeTwoTextParameter, port, false);
}

std::future<bool> SysEx2Device::SetPortInfoString31(int port, std::string text)
{
    return setPortString(typeTwoTextParameter, port, std::move(text));
}

// Sends both name writes and the type read before waiting on any of them. A late or failed name
// write gives false. If both succeed, a port whose type is not 2 gives true. For type 2, two more
// texts carry the name and both must succeed. Example: a type-1 port with both name writes
// acknowledged gives true.
std::future<bool> SysEx2Device::SetPortName(int port, std::string name)
{
    // Checked once, before any of the writes leaves.
    checkArgument("port number", port);
    checkPortText(name);

    auto nameIn = SetPortNameIn(port, name);
    auto nameOut = SetPortNameOut(port, name);
    auto type = PortType(port);
    // If the input name fails, the output name has already been sent, and it is not waited for.
    if (!waitForBool(nameIn) || !waitForBool(nameOut))
        return makeReadyFuture<bool>(false);
    if (type.wait_for(compositeWait) != std::future_status::ready)
        return makeReadyFuture<bool>(false);
    if (type.get() != 2)
        return makeReadyFuture<bool>(true);

    // Type-2 ports show the name through two further texts.
    auto typeTwoName = setPortString(typeTwoNameParameter, port, name);
    auto typeTwoText = SetPortInfoString31(port, name);
    if (!waitForBool(typeTwoName))
        return makeReadyFuture<bool>(false);
    return makeReadyFuture<bool>(waitForBool(typeTwoText));
}

// A port whose type is not 1 counts as having both sides, and its presence value is never read.
// For type 1 the presence value is tested against the mask. A type read that is late gives false.
bool SysEx2Device::portHas(int port, int presenceMask)
{
    auto type = PortType(port);
    if (type.wait_for(compositeWait) != std::future_status::ready)
        return false;
    if (type.get() != 1)
        return true;
    auto presence = PortInfoInt2(port);
    if (presence.wait_for(compositeWait) != std::future_status::ready)
        return false;
    return (presence.get() & presenceMask) != 0;
}

std::future<bool> SysEx2Device::PortHasInput(int port)
{
    // Input tests bits 7 to 15 of the presence value; PortHasOutput tests bits 0 to 6. Example:
    // presence 0x0081 has both sides, 0x0003 has output only.
    return makeReadyFuture<bool>(portHas(port, 0xFF80));
}

std::future<bool> SysEx2Device::PortHasOutput(int port)
{
    return makeReadyFuture<bool>(portHas(port, 0x7F));
}

} // namespace Corvane
