// Feeds arbitrary bytes to the readers of a peer's "mnp" and "mnb" payloads and of a list
// entry's cache form. Reading must fail with a stream failure or give a record that writes
// back to bytes that read again to the same record.
#include <masternode/masternode.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnping.h>
#include <primitives/streams.h>

#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>

namespace {

[[noreturn]] void Fail() { std::abort(); }

template <typename T>
void RoundTrip(const char* begin, size_t size)
{
    CDataStream ss(begin, begin + size, SER_NETWORK, 70210);
    T record;
    try {
        ss >> record;
    } catch (const std::ios_base::failure&) {
        return;
    }
    CDataStream out(SER_NETWORK, 70210);
    out << record;
    const std::string first = out.str();
    T again;
    out >> again;
    CDataStream second(SER_NETWORK, 70210);
    second << again;
    if (second.str() != first) Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const char* begin = reinterpret_cast<const char*>(data + 1);
    switch (selector % 3) {
    case 0: RoundTrip<CMasternodePing>(begin, size - 1); break;
    case 1: RoundTrip<CMasternodeBroadcast>(begin, size - 1); break;
    default: RoundTrip<CMasternode>(begin, size - 1); break;
    }
    return 0;
}
