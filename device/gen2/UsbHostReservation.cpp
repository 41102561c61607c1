// USB host MIDI ports: the attached USB device, the reservation that ties a
// port to one device and host port number, and the USB device jack number.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/gen2/UsbHostTable.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/Logger.h"
#include "device/sysex/SysExCodec.h"

#include <iostream>
#include <stdexcept>

namespace Corvane
{

namespace
{

constexpr unsigned char infoA = 37;
constexpr unsigned char infoB = 38;
constexpr unsigned char reserveParameter = 41;
constexpr unsigned char vendorIdParameter = 42;
constexpr unsigned char productIdParameter = 43;
constexpr unsigned char vendorNameParameter = 44;
constexpr unsigned char productNameParameter = 45;
constexpr unsigned char serialNumberParameter = 46;
constexpr unsigned char reservePortNumberParameter = 47;
constexpr uint16_t reservationCommand = 0x0806;
// Passed as the first argument of every USBHMIDI* read of the attached device. The caller's host
// device number is the second.
constexpr int attachedIndex = 1;

// Waits at most compositeWait and gives nothing when the answer is late. Unlike answerWithin it
// does not catch, so a broken promise throws out of the caller.
template <typename T>
std::optional<T> within(std::future<T>& future)
{
    if (future.wait_for(SysEx2Device::compositeWait) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// A USB vendor or product id as the three 7-bit digits it travels in.
std::vector<uint8_t> idBytes(int number)
{
    if (number < 0 || number >= (1 << 21))
        throw std::out_of_range("USB id " + std::to_string(number) + " does not fit three 7-bit digits");
    std::vector<uint8_t> bytes;
    write7BitValue(bytes, static_cast<uint64_t>(number), 3);
    return bytes;
}

// One write of the parameter-by-parameter reservation.
struct ReserveStep
{
    unsigned char id;
    std::vector<uint8_t> number; // the value bytes of a number
    std::string text;            // the value of a text, when isText
    bool isText;
};

// E.g. {41, 42} gives "41, 42"; an empty list gives "none", so a log of the first refused step
// still reads sensibly.
std::string idList(const std::vector<unsigned char>& ids)
{
    std::string list;
    for (unsigned char id : ids)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    return list.empty() ? "none" : list;
}

// Throws instead of letting a later static_cast<uint8_t> turn a value above 127 into a different
// byte.
void checkDataByte(const char* what, int value)
{
    if (value < 0 || value > 0x7F)
        throw std::out_of_range(std::string(what) + " " + std::to_string(value) + " is outside 0 to 127");
}

// An empty model text counts as no answer, so callers take their defaults just as for a late one.
std::optional<std::string> modelWithin(std::future<std::string>& model)
{
    auto text = within(model);
    if (text && text->empty())
        return std::nullopt;
    return text;
}

} // namespace

// Each row of SYSEX2_USB_HOST_READS becomes a read of its parameter for the port, with the same
// false argument for every row.
#define SYSEX2_DEFINE_USB_HOST_READ(Name, Result, id) \
    std::future<Result> SysEx2Device::Name(int port) { return getPortInfoParm<Result>(id, port, false); }
SYSEX2_USB_HOST_READS(SYSEX2_DEFINE_USB_HOST_READ)
#undef SYSEX2_DEFINE_USB_HOST_READ

std::future<bool> SysEx2Device::copyReserveValue(int port, unsigned char id, std::future<int> value, const char*)
{
    makePortInfoMessage(port, true, -1);
    // A late number ends the copy with false and nothing written. A number too large for three
    // 7-bit digits throws from idBytes.
    auto number = within(value);
    if (!number)
        return makeReadyFuture<bool>(false);
    return writePortValue(port, id, idBytes(*number), "SysEx2Device::SetUSBReserve");
}

std::future<bool> SysEx2Device::copyReserveValue(int port, unsigned char id, std::future<std::string> value,
                                                 const char*)
{
    // The still-pending text read is handed on to setPortString as it is.
    return setPortString(id, port, std::move(value));
}

// Each row copies one value of the attached device into the row's reservation parameter. The
// future type of the source picks the overload, and with it a number or a text write.
#define SYSEX2_DEFINE_USB_RESERVE_COPY(Name, Source, id)                                                  \
    std::future<bool> SysEx2Device::Name(int port, int hostDevice)                                        \
    {                                                                                                     \
        return copyReserveValue(port, id, Source(attachedIndex, hostDevice), #Name);                      \
    }
SYSEX2_USB_RESERVE_COPIES(SYSEX2_DEFINE_USB_RESERVE_COPY)
#undef SYSEX2_DEFINE_USB_RESERVE_COPY

std::future<int> SysEx2Device::USBDJackNumber(int port)
{
    auto model = ModelNumber();
    const auto text = modelWithin(model);
    // Jack 1 unless the model is one of the three sound-k models, which split at different ports:
    // 18 and above for sound-ka, 19 and above for sound-kb and sound-kc. A late or empty model
    // also gives 1.
    int jack = 1;
    if (text == "sound-ka")
        jack = port >= 18 ? 2 : 1;
    else if (text == "sound-kb" || text == "sound-kc")
        jack = port >= 19 ? 2 : 1;
    return makeReadyFuture<int>(jack);
}

std::future<int> SysEx2Device::PortInfoInt37(int port)
{
    // Both reads are sent before either is awaited, so their waits overlap. The larger answer wins
    // (3 and 5 give 5). One missing answer leaves the other, and none gives 0.
    auto a = getPortInfoParm<int>(infoA, port, false);
    auto b = getPortInfoParm<int>(infoB, port, false);
    const auto first = within(a);
    const auto second = within(b);
    int result = 0;
    if (first && second)
        result = std::max(*first, *second);
    else if (first)
        result = *first;
    else if (second)
        result = *second;
    return makeReadyFuture<int>(result);
}

std::future<bool> SysEx2Device::SetUSBHostReserve(int port)
{
    // Sets only the reservation flag to 01; the reserved identity parameters are not touched.
    return writePortValue(port, reserveParameter, {0x01}, "SysEx2Device::SetUSBHostReserve");
}

std::future<bool> SysEx2Device::SetUSBReservePortNumber(int port, int reservePortNumber)
{
    // Checked before the cast below, so a number above 127 throws instead of wrapping.
    checkDataByte("reserved host port number", reservePortNumber);
    return writePortValue(port, reservePortNumberParameter, {static_cast<uint8_t>(reservePortNumber)},
                          "SysEx2Device::SetUSBReservePortNumber");
}

std::future<bool> SysEx2Device::SetUSBReservationNew(int port, int hostDevice, int reservePortNumber)
{
    checkDataByte("port number", port);
    checkDataByte("USB host device", hostDevice);
    checkDataByte("reserved host port number", reservePortNumber);
    // One command carries the whole reservation: port, a fixed 1, host device and host port
    // number, each checked as a data byte above. ClearUSBReservation sends it with device and port
    // number 0.
    auto request = makeCommand(reservationCommand, {static_cast<uint8_t>(port), 1, static_cast<uint8_t>(hostDevice),
                                                    static_cast<uint8_t>(reservePortNumber)});
    std::cout << "made it this far?" << std::endl;
    return write(request, "SysEx2Device::SetUSBReservationNew", false);
}

std::future<bool> SysEx2Device::SetUSBReservation(int port, int hostDevice, int reservePortNumber,
                                                  bool setSerialNumber)
{
    auto command = SetUSBReservationNew(port, hostDevice, reservePortNumber);
    // A late answer gives false and nothing else is tried. Only an answer of refusal leads to the
    // step-by-step writes below.
    const auto accepted = within(command);
    if (!accepted)
        return makeReadyFuture<bool>(false);
    if (*accepted)
    {
        SaveGlobal();
        return makeReadyFuture<bool>(true);
    }

    // The interface does not know the command: the reservation parameter by parameter.
    const bool result = reserveParameterByParameter(port, hostDevice, reservePortNumber, setSerialNumber);
    // SaveGlobal follows whether or not every step was taken.
    SaveGlobal();
    return makeReadyFuture<bool>(result);
}

bool SysEx2Device::reserveParameterByParameter(int port, int hostDevice, int reservePortNumber, bool setSerialNumber)
{
    // Everything the writes will carry is fetched from the attached device and
    // checked before the first write, so that a value that cannot be sent
    // stops the reservation while nothing of it is written yet.
    auto vendorId = USBHMIDIVID(attachedIndex, hostDevice);
    auto productId = USBHMIDIPID(attachedIndex, hostDevice);
    auto vendorName = USBHMIDIVName(attachedIndex, hostDevice);
    auto productName = USBHMIDIPName(attachedIndex, hostDevice);
    // The serial future stays invalid unless asked for, and is only waited on under the same flag:
    // wait_for on an invalid future is undefined.
    std::future<std::string> serial;
    if (setSerialNumber)
        serial = USBHMIDISerialNum(attachedIndex, hostDevice);

    const auto vendorIdValue = within(vendorId);
    const auto productIdValue = within(productId);
    const auto vendorNameValue = within(vendorName);
    const auto productNameValue = within(productName);
    std::optional<std::string> serialValue;
    if (setSerialNumber)
        serialValue = within(serial);
    if (!vendorIdValue || !productIdValue || !vendorNameValue || !productNameValue
        || (setSerialNumber && !serialValue))
    {
        defaultLogger.with("port", port)
            .with("host device", hostDevice)
            .errorLine("SysEx2Device::SetUSBReservation did not get the attached device's identity in time; "
                       "nothing was written");
        return false;
    }

    // Writes go in this order, so the written list in a refusal log is always a leading part of
    // it.
    std::vector<ReserveStep> steps = {
        {reserveParameter, {0x01}, {}, false},
        {vendorIdParameter, idBytes(*vendorIdValue), {}, false},
        {productIdParameter, idBytes(*productIdValue), {}, false},
        {vendorNameParameter, {}, *vendorNameValue, true},
        {productNameParameter, {}, *productNameValue, true},
        {reservePortNumberParameter, {static_cast<uint8_t>(reservePortNumber)}, {}, false},
    };
    if (setSerialNumber)
        steps.push_back({serialNumberParameter, {}, *serialValue, true});
    // idBytes has already thrown for an id out of range while the steps were built. Here the port
    // number and each text are checked, still before the first write.
    checkDataByte("reserved host port number", reservePortNumber);
    for (const auto& step : steps)
        if (step.isText)
            checkPortText(step.text);

    // One write at a time: a step the interface refuses ends the reservation
    // there, and the log tells which parameters it already holds.
    std::vector<unsigned char> written;
    for (const auto& step : steps)
    {
        auto accepted = step.isText ? setPortString(step.id, port, step.text)
                                    : writePortValue(port, step.id, step.number, "SysEx2Device::SetUSBReservation");
        // The first refused step ends the loop. E.g. a refused product name logs refused 45 and
        // written "41, 42, 43, 44".
        if (!waitForBool(accepted))
        {
            defaultLogger.with("port", port)
                .with("refused parameter", static_cast<int>(step.id))
                .with("written parameters", idList(written))
                .errorLine("SysEx2Device::SetUSBReservation stopped: the interface did not take a reservation "
                           "parameter");
            return false;
        }
        written.push_back(step.id);
    }
    return true;
}

std::future<bool> SysEx2Device::ClearUSBReservation(int port)
{
    makePortInfoMessage(port, true, -1);
    // Only sound-ka, sound-kb and sound-kc use the command. Any other model, and a late or empty
    // answer, goes straight to clearing the flag.
    auto model = ModelNumber();
    const auto text = modelWithin(model);
    bool newProtocol = false;
    if (text)
    {
        std::cout << "get that model number: " << *text << std::endl;
        if (*text == "sound-ka" || *text == "sound-kb" || *text == "sound-kc")
        {
            std::cout << "can use the new protocol" << std::endl;
            newProtocol = true;
        }
        else if (*text == "unit-km" || *text == "unit-kl")
        {
            std::cout << "Might be able to use the new protocol. need to do firmware check." << std::endl;
        }
    }

    if (newProtocol)
    {
        // The command with no device clears; when the interface refuses it,
        // the reservation flag is cleared below. The parameter-by-parameter
        // reservation is never the fallback of a clear: it would set one.
        auto command = SetUSBReservationNew(port, 0, 0);
        // Accepted gives true after SaveGlobal. An answer of refusal falls through to clearing the
        // flag. No answer in time gives false without that write.
        const auto accepted = within(command);
        if (accepted && *accepted)
        {
            SaveGlobal();
            return makeReadyFuture<bool>(true);
        }
        if (!accepted)
            return makeReadyFuture<bool>(false);
    }
    // Writes 00 to the reservation flag; the reserved identity parameters keep their values.
    return writePortValue(port, reserveParameter, {0x00}, "SysEx2Device::ClearUSBReservation");
}

} // namespace Corvane
