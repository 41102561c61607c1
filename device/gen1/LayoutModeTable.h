#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvane
{

// The routing layouts of the older audio interfaces: the four-channel
// Vantor and the two-channel Pellin layout. Recognising a mode and setting
// it up read one table per layout and sample-rate class, so that what the
// setup writes is what the recognition expects; the few places where the
// two deliberately differ are named entries of the table.

enum class LayoutKind
{
    Vantor,
    Pellin,
};

// Mode numbers of both layouts (the recognition's result and the setup's
// argument). -1 and 0 are recognition results only.
namespace LayoutMode
{
inline constexpr int notBase = -1;
inline constexpr int none = 0;
inline constexpr int record = 1;
inline constexpr int play1 = 2;
inline constexpr int play2 = 3;
inline constexpr int stream = 4;
} // namespace LayoutMode

// Codes of AudioSampleRate from this one up are the high sample rates.
inline constexpr int highRateCode = 7;

// Two numbers as the routing tables write them: a patch block as
// inputChannel/inputAudioPort, a mixer input as source port/source channel;
// 0/0 is "not fed". Wide enough for a whole 14-bit port number: a port
// cut to a byte would take port 257 for port 1.
struct RoutePair
{
    uint16_t first = 0;
    uint16_t second = 0;
    friend bool operator==(const RoutePair&, const RoutePair&) = default;
};
using RouteRow = std::vector<RoutePair>;

struct MixerSize
{
    uint8_t inputs = 0;
    uint8_t outputs = 0;
};

// The base: mixer sizes of the mixers of ports 1, 2, 3 (the first three
// entries of the mixer-ports list, by position), the configuration number
// and the USB ports' channel counts. The recognition takes the counts as
// lower bounds; the setup writes them.
struct LayoutBase
{
    int mixerConfiguration = 0;
    std::array<MixerSize, 3> mixers{};
    uint8_t usbOutputs = 0;
    uint8_t usbInputs = 0;
};

// One request of a read or write group.
struct LayoutRequest
{
    enum class Kind
    {
        Patchbay,     // patchbay of port
        MixerOutput,  // mixer output number of port
        MixerInput,   // mixer input number of port
    };
    Kind kind = Kind::Patchbay;
    int port = 0;
    int number = 0;
};

// Requests sent together and then awaited one by one; textNumber names the
// group in its log line on a time-out.
struct LayoutGroup
{
    int textNumber = 0;
    std::vector<LayoutRequest> requests;
};

// What port 3's mixer inputs get when mode 4 (stream) is set up.
enum class StreamInputs
{
    AsRead,        // written back unchanged
    RecordRouting, // the record row
};

struct LayoutTable
{
    LayoutKind kind = LayoutKind::Vantor;
    bool highRate = false;
    LayoutBase base;

    // Patch blocks 1.. of ports 1 and 2 for record, play1 and play2 (and, in
    // the layouts without a stream routing of their own, for every mode).
    RouteRow usb1Patch;
    RouteRow usb2Patch;
    // How many of those blocks the recognition compares. The Pellin high
    // recognition looks at blocks 1 to 4 of the six that the setup writes.
    std::size_t patchBlocksChecked = 0;

    // Port 3's mixer inputs 1.. per mode (source port/source channel).
    RouteRow record;
    RouteRow play1;
    RouteRow play2;
    int port3MixerOutputs = 6;

    // Vantor at low rates: the mixers of ports 1 and 2 (inputs 1 to 8 fed
    // like port 3's record row, outputs 1 and 2 empty except in stream,
    // where they drive outputs 1 and 2) and the stream routing with every
    // patch block of ports 1 and 2 unfed.
    bool usbMixers = false;
    bool streamRouting = false;

    // Pellin's mode 4 writes the record routing at low rates, so its
    // recognition answers record afterwards; at high rates mode 4 leaves
    // port 3's inputs as read, as any value other than 1 to 3 does.
    StreamInputs streamInputs = StreamInputs::AsRead;

    std::vector<LayoutGroup> readGroups;
    std::vector<LayoutGroup> writeGroups;

    // "High Sample Rates" or "Low Sample Rates", as the log lines name the class.
    std::string rateText() const { return highRate ? "High Sample Rates" : "Low Sample Rates"; }
};

// The table of a layout at the rate class of this sample-rate code.
const LayoutTable& layoutTable(LayoutKind kind, int rateCode);

// The Pellin stream base at low rates: the mixers of ports 1 to 3 are 8 in,
// 2 out; every mixer input of ports 1 to 3 is fed as the stream row, patch
// blocks 1 to 6 of ports 1 and 2 are unfed, and mixer outputs 1 and 2 of
// every port drive outputs 1 and 2. The interface sets it up itself; no
// setup of this program writes it.
struct PellinStreamBase
{
    std::array<MixerSize, 3> mixers{};
    RouteRow mixerInputs;
    std::size_t patchBlocks = 0;
    int port3MixerOutputs = 0; // outputs of port 3 that are read and compared
    std::vector<LayoutGroup> readGroups;
};
const PellinStreamBase& pellinStreamBase();

} // namespace Corvane
