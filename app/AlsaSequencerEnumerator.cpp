/*
 * Lists the ALSA sequencer's ports for a report by opening a non-blocking handle of its own and
 * walking every client and, within each client, every port. Each port becomes one entry, which
 * goes to sources, destinations, both or neither according to its subscription capabilities. After
 * a successful open, the handle is closed on return.
 */
#include "app/AlsaSequencerEnumerator.h"

#include <alsa/asoundlib.h>

#include <memory>

namespace app
{

namespace
{

struct SequencerCloser
{
    void operator()(snd_seq_t* handle) const { snd_seq_close(handle); }
};

// Turns a null text into an empty string, so concatenating it never dereferences null.
std::string textOf(const char* text)
{
    return text ? text : "";
}

} // namespace

NativeMidiListing AlsaSequencerEnumerator::enumerate()
{
    NativeMidiListing listing;
    snd_seq_t* raw = nullptr;
    // Non-blocking: the report only reads the lists and must never wait on
    // the sequencer.
    if (const int error = snd_seq_open(&raw, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK); error < 0)
    {
        // A failed open gives a listing marked unavailable, with empty lists and the library's
        // reason.
        listing.available = false;
        listing.problem = "/dev/snd/seq cannot be opened: " + textOf(snd_strerror(error));
        return listing;
    }
    const std::unique_ptr<snd_seq_t, SequencerCloser> sequencer(raw);
    // The handle's own client is skipped below, so the listing does not include itself.
    const int ownClient = snd_seq_client_id(raw);

    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);

    // Starting from -1 makes query_next_client return the first client, and each later call
    // advances the info in place.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(raw, client) >= 0)
    {
        const int clientId = snd_seq_client_info_get_client(client);
        if (clientId == ownClient)
            continue;
        const std::string clientName = textOf(snd_seq_client_info_get_name(client));
        const bool hardware = snd_seq_client_info_get_type(client) == SND_SEQ_KERNEL_CLIENT &&
                              snd_seq_client_info_get_card(client) >= 0;

        snd_seq_port_info_set_client(port, clientId);
        // Setting -1 restarts the port walk from the first port of this client.
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(raw, port) >= 0)
        {
            const unsigned capability = snd_seq_port_info_get_capability(port);
            NativeMidiPort entry;
            entry.name = textOf(snd_seq_port_info_get_name(port));
            entry.displayName = entry.name;
            // For example, client 20 with port 0 gives "20:0".
            entry.uniqueId = std::to_string(clientId) + ":" + std::to_string(snd_seq_port_info_get_port(port));
            if (hardware)
                entry.device = NativeMidiDevice{clientName, ""};
            if (capability & SND_SEQ_PORT_CAP_SUBS_READ)
                listing.sources.push_back(entry);
            if (capability & SND_SEQ_PORT_CAP_SUBS_WRITE)
                listing.destinations.push_back(entry);
        }
    }
    return listing;
}

} // namespace app
