// Feeds arbitrary bytes to the readers of the address book ("peers.dat" body) and of a peer's
// bloom filter. Reading must fail with a stream failure or leave an object whose invariants
// hold: the book serializes again and reads back to the same size, and the filter answers
// and updates without touching memory outside its bytes.
#include <net/addrman.h>
#include <net/bloom.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>

#include <cstdint>
#include <cstdlib>
#include <ios>
#include <vector>

namespace {
[[noreturn]] void Fail() { std::abort(); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    const char* begin = reinterpret_cast<const char*>(data);
    if (selector % 2 == 0) {
        CDataStream ss(begin, begin + size, SER_DISK, 2060200);
        CAddrMan book;
        try {
            ss >> book;
        } catch (const std::ios_base::failure&) {
            return 0;
        }
        CDataStream out(SER_DISK, 2060200);
        out << book;
        CAddrMan again;
        out >> again;
        if (again.Size() != book.Size()) Fail();
        book.Select(false);
        book.SampleAddresses();
    } else {
        CDataStream ss(begin, begin + size, SER_NETWORK, 70210);
        CTxBloomFilter filter;
        try {
            ss >> filter;
        } catch (const std::ios_base::failure&) {
            return 0;
        }
        filter.RecomputeEmptyFull();
        // Only filters a peer may load are used; the handler refuses the rest.
        if (!filter.IsWithinSizeLimits()) return 0;
        std::vector<unsigned char> rest(ss.begin(), ss.end());
        filter.Contains(rest);
        filter.Insert(rest);
        if (!filter.Contains(rest)) Fail();
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(uint256(), 0), CScript(rest.begin(), rest.end()));
        mtx.vout.emplace_back(1, CScript(rest.begin(), rest.end()));
        filter.MatchesTransactionAndUpdate(CTransaction(mtx));
    }
    return 0;
}
