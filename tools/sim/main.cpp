// lumaret-sim: simulated interfaces on the loopback network, so that the
// program can find and configure an interface without hardware. Each one
// announces itself by multicast DNS and accepts configuration sessions on an
// address of its own (127.0.0.2, 127.0.0.3, ...). Ctrl-C stops them; each
// says goodbye before it goes.

#include "device/sysex/CorvaneConfig.h"
#include "device/sysex/LogLevel.h"
#include "device/transport/mdns/MdnsSettings.h"
#include "tools/sim/SimNetworkPresence.h"
#include "tools/sim/SimulatedInterface.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>

namespace
{

using namespace Corvane;

// The upper bound of --count, checked by number() below.
constexpr int maxCount = 250;

struct Options
{
    // The default list is replaced, not extended, by the first --generation.
    std::vector<int> generations{2};
    int count = 1;
    std::string firstAddress = "127.0.0.2";
    std::optional<std::string> model;
    std::optional<uint64_t> firstSerial;
    std::optional<uint16_t> productId;
    uint16_t configPort = 5002;
    uint16_t sessionPort = 5004;
    uint16_t mdnsPort = 5353;
    std::string mdnsInterface = "127.0.0.1";
    bool verbose = false;
};

const char* usage =
    "usage: lumaret-sim [options]\n"
    "  --generation G      protocol generation 1 or 2, or a list such as 1,2 taken in turn (default 2)\n"
    "  --count N           number of simulated interfaces, 1 to 250 (default 1)\n"
    "  --address A         address of the first one; the others follow it (default 127.0.0.2)\n"
    "  --model TEXT        model text of every interface\n"
    "  --serial N          serial number of the first one (decimal, or hex with 0x); the others count up\n"
    "  --product-id N      product id of every interface\n"
    "  --config-port P     configuration port (default 5002)\n"
    "  --session-port P    advertised RTP-MIDI session port (default 5004)\n"
    "  --mdns-port P       multicast-DNS port (default 5353)\n"
    "  --mdns-interface A  loopback address on which multicast DNS is spoken (default 127.0.0.1)\n"
    "  --verbose           show debug lines too\n"
    "Every address must lie in 127.0.0.0/8: nothing is sent on any other interface.\n";

// Usage errors exit with status 2; --help exits 0, and a failure while running returns 1 from
// main.
[[noreturn]] void fail(const std::string& text)
{
    std::cerr << "lumaret-sim: " << text << "\n" << usage;
    std::exit(2);
}

// Base 0 makes stoull take decimal, 0x hex and leading-zero octal; used rejects trailing text
// ("12ab" stops at 2 of 4), and the '-' check rejects negatives, which stoull would otherwise
// wrap. Parse and range exceptions fall through to fail.
uint64_t number(const std::string& option, const std::string& text, uint64_t max)
{
    try
    {
        std::size_t used = 0;
        const unsigned long long value = std::stoull(text, &used, 0);
        if (used == text.size() && value <= max && text.find('-') == std::string::npos)
            return value;
    }
    catch (const std::exception&)
    {
    }
    // fail never returns, so the function needs no return here.
    fail(option + " takes a number from 0 to " + std::to_string(max) + ", not \"" + text + "\"");
}

Options parse(int argc, char** argv)
{
    Options options;
    // Every option but --help and --verbose takes the next argument as its value; a repeated
    // option overrides the earlier one.
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
        {
            std::cout << usage;
            std::exit(0);
        }
        if (option == "--verbose")
        {
            options.verbose = true;
            continue;
        }
        if (i + 1 >= argc)
            fail("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--generation")
        {
            options.generations.clear();
            std::stringstream list(value);
            std::string item;
            // Example: "1,2,2" gives {1, 2, 2}; "1,,2" fails on the empty item, and an empty value
            // yields no items and fails below.
            while (std::getline(list, item, ','))
            {
                if (item != "1" && item != "2")
                    fail("--generation takes 1, 2 or a list of them, not \"" + value + "\"");
                options.generations.push_back(item == "1" ? 1 : 2);
            }
            if (options.generations.empty())
                fail("--generation needs a value");
        }
        else if (option == "--count")
        {
            // number accepts 0 to 250; the check below rejects 0.
            options.count = static_cast<int>(number(option, value, maxCount));
            if (options.count < 1)
                fail("--count must be at least 1");
        }
        else if (option == "--address")
            options.firstAddress = value;
        else if (option == "--model")
            options.model = value;
        else if (option == "--serial")
            options.firstSerial = number(option, value, (uint64_t{1} << 35) - 1);
        else if (option == "--product-id")
            options.productId = static_cast<uint16_t>(number(option, value, (1u << 14) - 1));
        else if (option == "--config-port")
            options.configPort = static_cast<uint16_t>(number(option, value, 65534));
        else if (option == "--session-port")
            options.sessionPort = static_cast<uint16_t>(number(option, value, 65534));
        else if (option == "--mdns-port")
            options.mdnsPort = static_cast<uint16_t>(number(option, value, 65535));
        else if (option == "--mdns-interface")
            options.mdnsInterface = value;
        else
            fail("unknown option " + option);
    }
    return options;
}

const char* levelName(int level)
{
    // The index follows the numeric log level 0 to 5; names are padded to five characters so the
    // columns line up.
    static const char* names[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "OFF  "};
    return level >= 0 && level <= 5 ? names[level] : "?    ";
}

struct Interface
{
    std::unique_ptr<Sim::SimulatedInterface> sim;
    std::unique_ptr<Sim::SimNetworkPresence> presence;
};

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);

    // Ctrl-C and termination are taken by sigwait below; every thread started
    // from here on inherits the blocked mask, so none of them is interrupted.
    // A shell starts background jobs with SIGINT ignored, and an ignored
    // signal never reaches sigwait: take the default disposition back.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before any thread exists, so every simulator thread inherits it and only
    // sigwait sees these signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Levels compare as numbers; anything below the minimum is dropped.
    const int minimum = static_cast<int>(options.verbose ? LogLevel::DEBUG : LogLevel::INFO);
    CorvaneConfig::setLogCallback([minimum](int level, const char* text) {
        if (level < minimum)
            return;
        const std::time_t now = std::time(nullptr);
        char stamp[16];
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
        std::printf("%s %s %s\n", stamp, levelName(level), text);
        // Flushing makes each line appear at once when output is piped.
        std::fflush(stdout);
    });

    std::vector<Interface> interfaces;
    int status = 0;
    try
    {
        for (int i = 0; i < options.count; ++i)
        {
            Interface entry;
            entry.sim = std::make_unique<Sim::SimulatedInterface>();
            entry.sim->withState([&](Sim::SimState& state) {
                if (options.model)
                    state.modelText = *options.model;
                if (options.productId)
                    state.productId = *options.productId;
                // Example: without --serial each interface gets 0x12345 + i; starting at the
                // 35-bit maximum, the second interface wraps to 0.
                state.serialNo = (options.firstSerial.value_or(state.serialNo) + static_cast<uint64_t>(i)) &
                                 ((uint64_t{1} << 35) - 1);
            });
            Sim::SimNetworkSettings settings;
            // Generations are taken in turn: list {1, 2} with count 3 gives 1, 2, 1.
            settings.generation = options.generations[static_cast<std::size_t>(i) % options.generations.size()];
            settings.address = Sim::nextLoopbackAddress(options.firstAddress, static_cast<unsigned>(i));
            settings.configPort = options.configPort;
            settings.sessionPort = options.sessionPort;
            settings.group = MdnsGroup{MdnsGroup::standard().address, options.mdnsPort};
            settings.multicastInterface = options.mdnsInterface;
            // The presence holds a reference to this entry's simulator, so it must be destroyed
            // first.
            entry.presence = std::make_unique<Sim::SimNetworkPresence>(*entry.sim, settings);
            entry.presence->start();
            const auto records = entry.presence->records();
            std::printf("interface %d: \"%s\", generation %d, at %s (configuration port %u, session port %u)\n", i + 1,
                        records.instanceName.c_str(), settings.generation, settings.address.c_str(),
                        entry.presence->configPort(), entry.presence->sessionPort());
            // The entry joins the vector only after start succeeds; entries already started are
            // still torn down below when a later one throws.
            interfaces.push_back(std::move(entry));
        }
        std::printf("%d simulated interface%s on the network; multicast DNS on %s port %u. Ctrl-C stops.\n",
                    options.count, options.count == 1 ? "" : "s", options.mdnsInterface.c_str(), options.mdnsPort);
        std::printf("The program finds them when started with %s=%s.\n", MdnsSettings::interfacesVariable,
                    options.mdnsInterface.c_str());
        std::fflush(stdout);

        int received = 0;
        // Blocks until SIGINT or SIGTERM; received gets the signal number, which is not used.
        sigwait(&stopSignals, &received);
        std::printf("\nstopping\n");
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "lumaret-sim: %s\n", e.what());
        // A setup failure still falls through to the teardown of every interface already running.
        status = 1;
    }

    // Newest first; each says goodbye and ends its sessions.
    while (!interfaces.empty())
    {
        // Presence goes before its simulator because it refers to it.
        interfaces.back().presence.reset();
        interfaces.back().sim.reset();
        interfaces.pop_back();
    }
    // The log callback is cleared only after every interface is gone, so their last lines are
    // still printed.
    CorvaneConfig::setLogCallback(nullptr);
    return status;
}
