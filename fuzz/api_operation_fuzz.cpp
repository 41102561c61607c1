// Runs every operation of the device tables on page parameters made from the
// fuzzer's bytes, against a device that answers at once, and checks the
// UTF-8/UTF-16 conversion of the same bytes. Page parameters are outside
// input: no shape of them may crash an operation or over-read.

#include "api/ApiFunction.h"
#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefValue.h"
#include "tests/support/ProgrammableDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool empty() const { return position >= size; }
    uint8_t byte() { return position < size ? data[position++] : 0; }
    int32_t int32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return static_cast<int32_t>(value);
    }
    std::string text()
    {
        const size_t length = byte() % 16;
        std::string result;
        for (size_t i = 0; i < length && !empty(); ++i)
            result.push_back(static_cast<char>(byte()));
        return result;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

constexpr int deepestNesting = 3;

CefRefPtr<CefValue> valueFrom(Bytes& in, int depth)
{
    auto value = CefValue::Create();
    switch (in.byte() % 9)
    {
    case 0: value->SetInt(in.int32()); break;
    case 1: value->SetDouble(in.int32() / 3.0); break;
    case 2: value->SetBool(in.byte() & 1); break;
    case 3: value->SetString(in.text()); break;
    case 4: break; // null
    case 5:
    case 6: {
        // An object with arbitrary keys, or a page array keyed "0", "1", ...
        const bool array = (in.byte() & 1) != 0;
        auto dictionary = CefDictionaryValue::Create();
        const int count = depth < deepestNesting ? in.byte() % 6 : 0;
        for (int i = 0; i < count && !in.empty(); ++i)
            dictionary->SetValue(array ? std::to_string(i) : in.text(), valueFrom(in, depth + 1));
        value->SetDictionary(dictionary);
        break;
    }
    case 7: {
        auto list = CefListValue::Create();
        const int count = depth < deepestNesting ? in.byte() % 4 : 0;
        for (int i = 0; i < count && !in.empty(); ++i)
            list->SetValue(list->GetSize(), valueFrom(in, depth + 1));
        value->SetList(list);
        break;
    }
    default: {
        std::vector<uint8_t> binary = {in.byte(), in.byte()};
        value->SetBinary(binary);
        break;
    }
    }
    return value;
}

std::vector<ApiRow> allRows()
{
    std::vector<ApiRow> rows;
    // The audio table comes last, so that the committed seeds keep choosing
    // the rows they were written for.
    for (const auto* list : {&deviceApiRows(), &midiApiRows(), &ethernetApiRows(), &audioApiRows()})
        rows.insert(rows.end(), list->begin(), list->end());
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The readers report every bad parameter on standard output.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string once = CefString(raw).ToString();
    // Whatever came in, what comes out is UTF-8 that converts unchanged.
    if (CefString(once).ToString() != once)
        std::abort();

    static const std::vector<ApiRow> rows = allRows();
    Bytes in(data, size);
    const ApiRow& row = rows[in.byte() % rows.size()];
    auto request = CefProcessMessage::Create(row.name);
    auto arguments = request->GetArgumentList();
    arguments->SetInt(0, 1);
    arguments->SetValue(1, valueFrom(in, 0));
    while (!in.empty() && arguments->GetSize() < 8)
        arguments->SetValue(arguments->GetSize(), valueFrom(in, 0));

    auto device = std::make_shared<Corvane::ProgrammableDevice>();
    auto reply = CefProcessMessage::Create("FunctionReturn");
    reply->GetArgumentList()->SetInt(0, 1);
    row.function(request, device, reply);
    if (reply->GetArgumentList()->GetInt(0) != 1 || reply->GetArgumentList()->GetSize() > 4)
        std::abort();
    return 0;
}
