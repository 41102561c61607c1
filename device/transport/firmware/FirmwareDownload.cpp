/*
 * Fetches a firmware URL into a file, with every wait bounded by FirmwareDownloadLimits. Each pass
 * of the loop opens one WebInputStream with redirects switched off. A redirect answer is turned
 * into the next URL through FirmwareUrl::resolve, so every hop passes the same checks as the first
 * URL. A DeadlineWatch thread made for each attempt cancels the stream when the shared deadline
 * passes, and the read loop also checks that deadline itself. The body is streamed to the file in
 * fixed chunks and counted against maxBytes and the announced length. The first failure returns
 * its reason, and success returns nullopt.
 */
#include "device/transport/firmware/FirmwareDownload.h"

#include "device/transport/firmware/FirmwareFile.h"

#include "device/sysex/CaughtException.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Corvane
{
namespace
{

constexpr int readChunkSize = 32 * 1024;

// Calls onExpiry once when deadline passes before the watch is destroyed.
// The HTTP library's own time-outs only notice a silent peer; a peer that
// trickles bytes forever is stopped by this.
class DeadlineWatch
{
public:
    // wait_until with the done predicate returns false only when the deadline arrives while done
    // is still false. onExpiry runs after the lock is released, so hasExpired and the destructor
    // never wait on it.
    DeadlineWatch(std::chrono::steady_clock::time_point deadline, std::function<void()> onExpiry)
        : thread([this, deadline, onExpiry = std::move(onExpiry)] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!wake.wait_until(lock, deadline, [this] { return done; }))
              {
                  expired = true;
                  lock.unlock();
                  // The download itself still ends at its next check of the
                  // deadline, which is what expired says.
                  runCaught({"Stopping a firmware download at its deadline failed: "}, {}, onExpiry);
              }
          })
    {
    }

    // Setting done under the lock and then notifying wakes a waiting thread at once. join
    // guarantees that onExpiry has finished before the members, and the stream it refers to, go
    // away.
    ~DeadlineWatch()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

    bool hasExpired()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return expired;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool expired = false;
    std::thread thread; // last: starts once the members above exist
};

bool isRedirect(int status)
{
    // Only these five codes count as redirects. Any other non-200 status, 304 included, ends the
    // download with its code.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int toMilliseconds(std::chrono::milliseconds duration)
{
    // Clamps to at least 1, so a zero or negative duration becomes 1 ms.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, duration.count()));
}

} // namespace

FirmwareDownloadLimits::FirmwareDownloadLimits() : maxBytes(maxFirmwareFileSize) {}

std::optional<std::string> downloadFirmwareFile(const FirmwareUrl& first, const std::string& target,
                                                const FirmwareDownloadLimits& limits)
{
    // One deadline for all attempts: each new DeadlineWatch waits for this same point, so time
    // spent on redirects is used up.
    const auto deadline = std::chrono::steady_clock::now() + limits.transferDeadline;
    const juce::File file(juce::String::fromUTF8(target.c_str()));
    FirmwareUrl url = first;

    // With maxRedirects 5, the answers to requests 1 to 5 may redirect, and a redirect answered to
    // the sixth request is refused.
    for (int redirects = 0;; ++redirects)
    {
        juce::WebInputStream stream(juce::URL(juce::String::fromUTF8(url.text.c_str())), false);
        // Redirects are followed here, one by one, so that each target is
        // checked as the first URL was (no https page may send us to http).
        stream.withConnectionTimeout(toMilliseconds(limits.connectDeadline)).withNumRedirectsToFollow(0);
        // Declared after stream, so it is destroyed first, and its join keeps cancel from touching
        // a destroyed stream.
        DeadlineWatch watch(deadline, [&stream] { stream.cancel(); });
        // The clock check covers the moment before the watch thread has marked the deadline as
        // expired.
        const auto timedOut = [&] { return watch.hasExpired() || std::chrono::steady_clock::now() >= deadline; };

        const auto attemptStarted = std::chrono::steady_clock::now();
        const bool connected = stream.connect(nullptr);
        const int status = connected ? stream.getStatusCode() : 0;
        if (status == 0)
        {
            // No HTTP answer at all: refused, unreachable, or silent until a
            // deadline ran out.
            const bool slow = std::chrono::steady_clock::now() - attemptStarted >= limits.connectDeadline;
            return timedOut() || slow ? std::string("it did not finish in time") : "no connection to " + url.authority;
        }

        if (isRedirect(status))
        {
            if (redirects >= limits.maxRedirects)
                return "more than " + std::to_string(limits.maxRedirects) + " redirects";
            const auto headers = stream.getResponseHeaders();
            // An empty or missing Location is refused by resolve, being neither an absolute URL
            // nor a path.
            const std::string location = headers.getValue("Location", {}).trim().toStdString();
            std::string why;
            auto next = url.resolve(location, why);
            if (!next)
                return "refused redirect to " + location + ": " + why;
            url = std::move(*next);
            continue;
        }
        if (status != 200)
            return "the server answered HTTP " + std::to_string(status);

        // A negative length means it is unknown. The check then passes, and the running count
        // below enforces maxBytes instead.
        const juce::int64 announced = stream.getTotalLength();
        if (announced > limits.maxBytes)
            return "the file is larger than " + std::to_string(limits.maxBytes) + " bytes";

        // JUCE's FileOutputStream appends to an existing file, so deleting it first makes the
        // download replace the file.
        file.deleteFile();
        juce::FileOutputStream out(file);
        if (!out.openedOk())
            return "cannot write " + target;

        juce::HeapBlock<char> buffer(readChunkSize);
        juce::int64 received = 0;
        while (!stream.isExhausted())
        {
            if (timedOut())
                return std::string("it did not finish in time");
            const int count = stream.read(buffer.get(), readChunkSize);
            if (count < 0 || stream.isError())
                return timedOut() ? std::string("it did not finish in time") : std::string("the transfer broke off");
            // An empty read that has not reached the end simply loops. The deadline check at the
            // top of the loop bounds a run of such reads.
            if (count == 0)
            {
                if (stream.isExhausted())
                    break;
                continue;
            }
            received += count;
            // Checked before writing: with maxBytes 100 and chunks of 60, the second chunk brings
            // received to 120 and returns without writing it.
            if (received > limits.maxBytes)
                return "the file is larger than " + std::to_string(limits.maxBytes) + " bytes";
            if (!out.write(buffer.get(), static_cast<size_t>(count)))
                return "cannot write " + target;
        }
        if (timedOut())
            return std::string("it did not finish in time");
        // An announced length that is not reached counts as a break: 800 bytes received out of
        // 1000 announced fails.
        if (stream.isError() || (announced >= 0 && received < announced))
            return std::string("the transfer broke off");
        // Flushing before reading the status makes write errors that were held in the buffer show
        // up here.
        out.flush();
        if (out.getStatus().failed())
            return "cannot write " + target;
        return std::nullopt;
    }
}

} // namespace Corvane
