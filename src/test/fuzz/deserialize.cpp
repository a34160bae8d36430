// Feeds arbitrary bytes to the readers of the serialization framework. Every reader must either
// fail with a stream failure or produce a value that writes back to exactly the bytes it consumed
// (each accepted encoding is canonical), and nothing may allocate far beyond the input.
#include <primitives/amount.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct CFuzzRecord {
    uint32_t height = 0;
    int64_t value = 0;
    std::string name;
    uint64_t count = 0;
    uint256 id;
    std::vector<uint16_t> list;
    int32_t key = 0;

    SERIALIZE_METHODS(CFuzzRecord, obj)
    {
        READWRITE(VARINT(obj.height), obj.value, LIMITED_STRING<50>(obj.name), COMPACTSIZE(obj.count));
        READWRITE(obj.id, obj.list, BIGENDIAN32(obj.key));
    }
};

[[noreturn]] void Fail() { std::abort(); }

// Reads a T; on success checks that writing it back reproduces the consumed bytes and that the
// size counter agrees.
template <typename T>
void RoundTrip(const uint8_t* data, size_t size, bool canonical = true)
{
    CDataStream ss(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, SER_NETWORK, 70210);
    T value{};
    try {
        ss >> value;
    } catch (const std::ios_base::failure&) {
        return;
    }
    const size_t consumed = size - ss.size();
    CDataStream out(SER_NETWORK, 70210);
    out << value;
    if (GetSerializeSize(value, SER_NETWORK, 70210) != out.size()) Fail();
    if (canonical) {
        if (out.size() != consumed) Fail();
        if (std::memcmp(out.data(), data, consumed) != 0) Fail();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the reader so the fuzzer can steer each one.
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 12) {
    case 0: {
        CDataStream ss(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, SER_NETWORK, 70210);
        try {
            const uint64_t n = ReadCompactSize(ss);
            if (n > MAX_SIZE) Fail();
            CDataStream out(SER_NETWORK, 70210);
            WriteCompactSize(out, n);
            if (out.size() != size - ss.size() || std::memcmp(out.data(), data, out.size()) != 0) Fail();
        } catch (const std::ios_base::failure&) {
        }
        break;
    }
    case 1: {
        CDataStream ss(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, SER_DISK, 2060200);
        try {
            const uint64_t n = ReadVarInt<uint64_t>(ss);
            const size_t consumed = size - ss.size();
            // Canonical unless the value wrapped past 64 bits.
            if (consumed <= 9 && GetVarIntLength(n) != consumed) Fail();
        } catch (const std::ios_base::failure&) {
        }
        break;
    }
    case 2: RoundTrip<std::string>(data, size); break;
    case 3: RoundTrip<std::vector<unsigned char>>(data, size); break;
    case 4: RoundTrip<std::vector<uint256>>(data, size); break;
    case 5: RoundTrip<CScript>(data, size); break;
    case 6: RoundTrip<std::vector<std::string>>(data, size); break;
    case 7: RoundTrip<std::map<std::string, uint32_t>>(data, size, false); break; // duplicate keys collapse
    case 8: RoundTrip<CFuzzRecord>(data, size, false); break; // bools/VarInt wrap are not canonical
    case 9: RoundTrip<std::pair<uint64_t, std::vector<int32_t>>>(data, size); break;
    case 10: {
        // Script number decoding and re-encoding.
        const std::vector<unsigned char> bytes(data, data + std::min<size_t>(size, 6));
        try {
            CScriptNumber n(bytes, true, 5);
            if (n.GetBytes() != bytes) Fail();
        } catch (const scriptnum_error&) {
        }
        CScript s(std::vector<unsigned char>(data, data + size));
        CScript pattern(std::vector<unsigned char>(data, data + std::min<size_t>(size, 2)));
        const size_t before = s.size();
        const int removed = s.EraseOccurrences(pattern);
        if (s.size() + size_t(removed) * pattern.size() != before) Fail();
        break;
    }
    case 11: {
        uint256 h;
        h.SetFromHex(std::string(reinterpret_cast<const char*>(data), size).c_str());
        uint256 back;
        back.SetFromHex(h.ToString().c_str());
        if (back != h) Fail();
        if (!uint256::FromBytes(data, size).has_value() != (size != 32)) Fail();
        break;
    }
    }
    return 0;
}
