#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Corvane
{

// A reply whose payload ends before the fields of its layout. Interfaces and
// broken links do send such replies; decoding them must fail cleanly instead
// of reading past the received bytes.
class ShortReplyError : public std::length_error
{
public:
    using std::length_error::length_error;
};

// Reads the payload of one first-generation reply field by field, the way
// the decoders walk their layouts, but never past the last received byte:
// a field that is not there throws ShortReplyError naming the reply.
class ReplyReader
{
public:
    ReplyReader(const std::vector<uint8_t>& payload, std::string replyName)
        : bytes(payload), name(std::move(replyName))
    {
    }

    std::size_t remaining() const { return bytes.size() - position; }
    bool atEnd() const { return position >= bytes.size(); }

    // n 7-bit digits, most significant first; bit 7 of every byte ignored.
    uint32_t sevenBit(std::size_t n)
    {
        require(n);
        uint32_t value = 0;
        for (std::size_t i = 0; i < n; ++i)
            value = (value << 7) | (bytes[position++] & 0x7F);
        return value;
    }

    uint8_t byte()
    {
        require(1);
        return bytes[position++];
    }

    void skip(std::size_t n)
    {
        require(n);
        position += n;
    }

    std::vector<uint8_t> raw(std::size_t n)
    {
        require(n);
        std::vector<uint8_t> out(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(position + n));
        position += n;
        return out;
    }

    // Every byte that is left, byte for byte (zero bytes kept).
    std::string restAsText()
    {
        std::string out(bytes.begin() + static_cast<std::ptrdiff_t>(position), bytes.end());
        position = bytes.size();
        return out;
    }

    // One 7-bit length byte, then that many raw bytes.
    std::string countedText()
    {
        const std::size_t length = sevenBit(1);
        const auto text = raw(length);
        return std::string(text.begin(), text.end());
    }

private:
    void require(std::size_t n) const
    {
        if (remaining() < n)
            throw ShortReplyError(name + " reply is too short: " + std::to_string(bytes.size())
                                  + " payload bytes, a field at byte " + std::to_string(position)
                                  + " needs " + std::to_string(n));
    }

    const std::vector<uint8_t>& bytes;
    std::string name;
    std::size_t position = 0;
};

} // namespace Corvane
