// The first-generation command table of the simulated interface: one row per
// command, each turning a request payload into a reply from the model.

#include "tools/sim/Gen1Responder.h"

#include <array>
#include <functional>
#include <string>

namespace Corvane::Sim
{

namespace
{

// What a row answers: a payload under the reply number nn + 1 (gets), an
// acknowledgement (sets), or an error code (a request the model rejects).
struct RowAnswer
{
    // kind defaults to ack, so an answer built without a kind acknowledges.
    enum Kind
    {
        payload,
        ack,
        error
    } kind = ack;
    std::vector<uint8_t> bytes;
    uint8_t errorCode = 0;

    static RowAnswer data(std::vector<uint8_t> bytes) { return {payload, std::move(bytes), 0}; }
    static RowAnswer done() { return {ack, {}, 0}; }
    static RowAnswer fail(uint8_t code) { return {error, {}, code}; }
};

// Error codes of refused requests.
constexpr uint8_t badRequest = 1;
// Returned whenever a port or host-port number is not in the model's tables.
constexpr uint8_t noSuchPort = 3;

// Writes value as digits 7-bit groups, most significant first; for example 300 in 2 digits gives
// 02 2C, since 300 = 2 * 128 + 44, and bits above 7 * digits are dropped.
void put7(std::vector<uint8_t>& out, uint64_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>((value >> (7 * i)) & 0x7F));
}

// The length byte keeps only 7 bits, and only that many characters follow; a 130-character text
// gives count 2 and its first 2 characters.
void putCounted(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(static_cast<uint8_t>(text.size() & 0x7F));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.size() & 0x7F));
}

// Joins two 7-bit bytes, high first; 01 05 gives 133. The row's minPayload must cover at + 1.
int read14(const std::vector<uint8_t>& payload, std::size_t at)
{
    return (payload[at] & 0x7F) << 7 | (payload[at + 1] & 0x7F);
}

using RowHandler = std::function<RowAnswer(Gen1Model&, const std::vector<uint8_t>&)>;

// minPayload is checked before handle runs, so handlers index up to that length without checking.
struct Row
{
    uint8_t commandByte;
    std::size_t minPayload; // shorter requests are refused with badRequest
    RowHandler handle;
};

// The reply is the id followed by the raw text with no length byte; any id not listed is refused.
RowAnswer getInfo(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    const uint8_t id = payload[0];
    const std::string* text = nullptr;
    switch (id)
    {
    case 1: text = &model.productName; break;
    case 3: text = &model.modelText; break;
    case 4: text = &model.serialText; break;
    case 5: text = &model.firmwareVersion; break;
    case 6: text = &model.hardwareVersion; break;
    case 16: text = &model.deviceName; break;
    default: return RowAnswer::fail(badRequest);
    }
    std::vector<uint8_t> out{id};
    out.insert(out.end(), text->begin(), text->end());
    return RowAnswer::data(out);
}

// Only id 16, the device name, is writable; the rest of the payload becomes the name and may be
// empty.
RowAnswer setInfo(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    if (payload[0] != 16)
        return RowAnswer::fail(badRequest);
    model.deviceName.assign(payload.begin() + 1, payload.end());
    return RowAnswer::done();
}

RowAnswer opMode(Gen1Model& model, const std::vector<uint8_t>&)
{
    return RowAnswer::data({0, model.modeByte});
}

// Layout: 1, the port count and devPortId in two 7-bit digits each, five fixed bytes, the
// host-device count, then one more byte. With 4 ports it starts 01 00 04 00 07.
RowAnswer midiInfo(Gen1Model& model, const std::vector<uint8_t>&)
{
    std::vector<uint8_t> out{1};
    put7(out, model.ports.size(), 2);
    put7(out, model.devPortId, 2);
    out.insert(out.end(), {model.midiInfoByte5, model.midiInfoByte6, model.midiInfoByte7, model.midiInfoByte8,
                           model.midiInfoByte9, static_cast<uint8_t>(model.hostDevices.size()),
                           model.midiInfoByte11});
    return RowAnswer::data(out);
}

// The pointer points into the map; it is used only while the model lock is held.
Gen1Port* findPort(Gen1Model& model, int id)
{
    auto it = model.ports.find(id);
    return it == model.ports.end() ? nullptr : &it->second;
}

RowAnswer portInfo(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    const int id = read14(payload, 0);
    Gen1Port* port = findPort(model, id);
    if (!port)
        return RowAnswer::fail(noSuchPort);
    std::vector<uint8_t> out{1};
    put7(out, static_cast<uint64_t>(id), 2);
    out.push_back(port->portInfoByte3);
    out.insert(out.end(), port->jackBytes.begin(), port->jackBytes.end());
    out.push_back(port->portInfoByte8);
    out.push_back(port->portInfoByte9);
    out.insert(out.end(), port->name.begin(), port->name.end());
    return RowAnswer::data(out);
}

// The port id is read from bytes 1 and 2 and the name from byte 10 on, so a 10-byte request sets
// an empty name.
RowAnswer setPortName(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(model, read14(payload, 1));
    if (!port)
        return RowAnswer::fail(noSuchPort);
    port->name.assign(payload.begin() + 10, payload.end());
    return RowAnswer::done();
}

// Detail type, then fields for types 2, 3 and 4 only; vendor and product ids take three 7-bit
// digits each, and any other type gets no more bytes.
RowAnswer portDetail(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    const int id = read14(payload, 0);
    Gen1Port* port = findPort(model, id);
    if (!port)
        return RowAnswer::fail(noSuchPort);
    std::vector<uint8_t> out{1};
    put7(out, static_cast<uint64_t>(id), 2);
    out.push_back(static_cast<uint8_t>(port->detailType & 0x7F));
    switch (port->detailType)
    {
    case 2:
        out.push_back(port->connectFlag);
        break;
    case 3:
        out.push_back(port->reserved ? 1 : 0);
        out.push_back(port->hostDevice);
        out.push_back(port->hostPort);
        put7(out, port->vendorId, 3);
        put7(out, port->productId, 3);
        putCounted(out, port->vendorName);
        putCounted(out, port->productName);
        break;
    case 4:
        put7(out, port->ethPortNumber, 3);
        out.push_back(port->ethConnectFlag);
        putCounted(out, port->ethString);
        break;
    default:
        break;
    }
    return RowAnswer::data(out);
}

// Port id from bytes 1 and 2, detail type at byte 3; only type 3 changes anything and needs 7
// bytes, while other types are acknowledged unchanged.
RowAnswer setPortDetail(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(model, read14(payload, 1));
    if (!port)
        return RowAnswer::fail(noSuchPort);
    if (payload[3] == 3)
    {
        if (payload.size() < 7)
            return RowAnswer::fail(badRequest);
        port->reserved = payload[4] != 0;
        port->hostDevice = payload[5];
        port->hostPort = payload[6];
    }
    return RowAnswer::done();
}

RowAnswer hostDeviceDetail(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    // The host port is byte 1; byte 0 is not read.
    const int hostPort = payload[1];
    auto it = model.hostDevices.find(hostPort);
    if (it == model.hostDevices.end())
        return RowAnswer::fail(noSuchPort);
    const Gen1HostDevice& device = it->second;
    std::vector<uint8_t> out{1, static_cast<uint8_t>(hostPort), device.detailByte2, device.portCountIn,
                             device.portCountOut};
    put7(out, device.vendorId, 3);
    put7(out, device.productId, 3);
    putCounted(out, device.vendorName);
    putCounted(out, device.productName);
    return RowAnswer::data(out);
}

RowAnswer getRoute(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    const int id = read14(payload, 0);
    Gen1Port* port = findPort(model, id);
    if (!port)
        return RowAnswer::fail(noSuchPort);
    const std::size_t count = model.ports.size();
    // Four destinations per byte, rounded up to an even byte count: 5 ports give (5 - 1) / 4 + 1 =
    // 2 bytes, and 9 ports give 3, rounded to 4.
    std::size_t bytes = count >= 1 ? (count - 1) / 4 + 1 : 1;
    bytes += bytes % 2;
    std::vector<uint8_t> out{1};
    put7(out, static_cast<uint64_t>(id), 2);
    std::vector<uint8_t> bitmap(bytes, 0);
    for (int destination : port->route)
        if (destination >= 1 && static_cast<std::size_t>(destination - 1) / 4 < bytes)
            bitmap[static_cast<std::size_t>(destination - 1) / 4] |= static_cast<uint8_t>(1u << ((destination - 1) % 4));
    out.insert(out.end(), bitmap.begin(), bitmap.end());
    return RowAnswer::data(out);
}

RowAnswer setRoute(Gen1Model& model, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(model, read14(payload, 1));
    if (!port)
        return RowAnswer::fail(noSuchPort);
    // The old route is replaced, not merged; from byte 3 on, bit b of the nth bitmap byte
    // (counting from 0) adds destination 4n + b + 1, so a first bitmap byte of 05 gives
    // destinations 1 and 3.
    port->route.clear();
    for (std::size_t i = 3; i < payload.size(); ++i)
        for (int bit = 0; bit < 4; ++bit)
            if (payload[i] & (1u << bit))
                port->route.insert(static_cast<int>((i - 3) * 4) + bit + 1);
    return RowAnswer::done();
}

// Rows are matched by command byte in order, and the first match wins; a byte with no row gets
// badRequest.
const std::array rows{
    Row{0x01, 0, opMode},
    Row{0x07, 1, getInfo},
    Row{0x08, 1, setInfo},
    Row{0x20, 0, midiInfo},
    Row{0x22, 2, portInfo},
    Row{0x23, 10, setPortName},
    Row{0x28, 2, getRoute},
    Row{0x29, 3, setRoute},
    Row{0x2A, 2, portDetail},
    Row{0x2B, 4, setPortDetail},
    Row{0x2E, 2, hostDeviceDetail},
};

} // namespace

std::optional<Gen1Reply> respondGen1(Gen1Model& model, uint8_t commandByte, const std::vector<uint8_t>& payload)
{
    std::lock_guard lock(model.mutex);
    // Every request is logged under the lock, including refused and silenced ones.
    model.requests.emplace_back(commandByte, payload);

    RowAnswer answer = RowAnswer::fail(badRequest);
    for (const Row& row : rows)
        if (row.commandByte == commandByte)
        {
            // The handler runs before the behaviour is applied, so a write still changes the model
            // even when its reply is silenced or turned into an error.
            answer = payload.size() < row.minPayload ? RowAnswer::fail(badRequest) : row.handle(model, payload);
            break;
        }

    // Commands without an entry keep the default, normal behaviour.
    ReplyBehaviour behaviour;
    if (auto it = model.behaviours.find(commandByte); it != model.behaviours.end())
        behaviour = it->second;
    if (behaviour.mode == ReplyMode::silent)
        return std::nullopt;
    if (behaviour.mode == ReplyMode::error)
        answer = RowAnswer::fail(behaviour.errorCode);

    Gen1Reply reply;
    switch (answer.kind)
    {
    case RowAnswer::payload:
        // A data reply uses the request's byte plus one, so 07 is answered as 08.
        reply.command = (commandByte + 1) & 0x7F;
        reply.payload = std::move(answer.bytes);
        break;
    case RowAnswer::ack:
        reply.command = gen1AckCommand;
        // Acknowledgements repeat the request byte after 40; the third byte is 0 for success or
        // the error code.
        reply.payload = {0x40, commandByte, 0};
        break;
    case RowAnswer::error:
        reply.command = gen1AckCommand;
        reply.payload = {0x40, commandByte, answer.errorCode};
        break;
    }
    // Only payloads longer than shortLength are cut; shorter ones are left whole.
    if (behaviour.mode == ReplyMode::shortReply && reply.payload.size() > behaviour.shortLength)
        reply.payload.resize(behaviour.shortLength);
    // The delay travels with the reply rather than being waited out here, while the lock is held.
    if (behaviour.mode == ReplyMode::late)
        reply.delay = behaviour.lateDelay;
    return reply;
}

} // namespace Corvane::Sim
