#include <net/bloom.h>

#include <primitives/hash.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <util/random.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double LN2SQUARED_INVERSE = 2.0813689810056077; // 1 / ln(2)^2
constexpr double LN2 = 0.6931471805599453;
constexpr uint32_t SEED_MULTIPLIER = 0xFBA4C795;

std::vector<unsigned char> OutPointBytes(const COutPoint& outpoint)
{
    CDataStream stream(SER_NETWORK, TX_PROTOCOL_VERSION);
    stream << outpoint;
    return stream.GetBytes();
}

// Calls found(push) for every non-empty data push of the script, until it returns true.
template <typename F>
bool AnyPush(const CScript& script, F found)
{
    CScript::const_iterator pc = script.begin();
    std::vector<unsigned char> data;
    OpcodeType op;
    while (pc < script.end()) {
        if (!script.ReadOpcode(pc, op, data)) break;
        if (!data.empty() && found(data)) return true;
    }
    return false;
}
} // namespace

CTxBloomFilter::CTxBloomFilter(uint32_t nElements, double fpRate, uint32_t tweak, unsigned char flags, bool capped)
    : isFull(false), isEmpty(true), nTweak(tweak), nFlags(flags)
{
    const uint32_t n = std::max<uint32_t>(nElements, 1);
    const double bits = static_cast<double>(n) * -LN2SQUARED_INVERSE * std::log(fpRate);
    size_t bytes;
    if (capped && bits > MAX_BLOOM_FILTER_SIZE * 8.0) {
        bytes = MAX_BLOOM_FILTER_SIZE;
    } else {
        // Truncates; a non-finite or negative size (a rate outside (0, 1)) gives no bytes.
        bytes = bits >= 8.0 && bits < 1e12 ? static_cast<size_t>(static_cast<uint64_t>(bits) / 8) : 0;
    }
    vData.assign(bytes, 0);
    const double funcs = static_cast<double>(static_cast<uint64_t>(bytes) * 8 / n) * LN2;
    nHashFuncs = static_cast<uint32_t>(capped ? std::min(funcs, static_cast<double>(MAX_HASH_FUNCS)) : funcs);
}

CTxBloomFilter::CTxBloomFilter(uint32_t nElements, double fpRate, uint32_t tweak, unsigned char flags)
    : CTxBloomFilter(nElements, fpRate, tweak, flags, true)
{
}

CTxBloomFilter::CTxBloomFilter() : isFull(true), isEmpty(false), nHashFuncs(0), nTweak(0), nFlags(0) {}

CTxBloomFilter CTxBloomFilter::CreateUncapped(uint32_t nElements, double fpRate, uint32_t tweak)
{
    return CTxBloomFilter(nElements, fpRate, tweak, BLOOM_UPDATE_NONE, false);
}

unsigned int CTxBloomFilter::Hash(unsigned int nHashNum, const std::vector<unsigned char>& data) const
{
    return MurmurHash3(nHashNum * SEED_MULTIPLIER + nTweak, data) % (static_cast<uint32_t>(vData.size()) * 8);
}

void CTxBloomFilter::Insert(const std::vector<unsigned char>& key)
{
    // A filter without bytes counts as full, whether or not its flags were recomputed.
    if (isFull || vData.empty()) return;
    for (unsigned int i = 0; i < nHashFuncs; ++i) {
        const unsigned int bit = Hash(i, key);
        vData[bit >> 3] |= static_cast<unsigned char>(1 << (bit & 7));
    }
    isEmpty = false;
}

void CTxBloomFilter::InsertHash(const uint256& hash)
{
    Insert(std::vector<unsigned char>(hash.begin(), hash.end()));
}

void CTxBloomFilter::InsertOutPoint(const COutPoint& outpoint)
{
    Insert(OutPointBytes(outpoint));
}

bool CTxBloomFilter::Contains(const std::vector<unsigned char>& key) const
{
    if (isFull || vData.empty()) return true;
    if (isEmpty) return false;
    for (unsigned int i = 0; i < nHashFuncs; ++i) {
        const unsigned int bit = Hash(i, key);
        if (!(vData[bit >> 3] & (1 << (bit & 7)))) return false;
    }
    return true;
}

bool CTxBloomFilter::ContainsHash(const uint256& hash) const
{
    return Contains(std::vector<unsigned char>(hash.begin(), hash.end()));
}

bool CTxBloomFilter::ContainsOutPoint(const COutPoint& outpoint) const
{
    return Contains(OutPointBytes(outpoint));
}

void CTxBloomFilter::Clear()
{
    std::fill(vData.begin(), vData.end(), 0);
    isFull = false;
    isEmpty = true;
}

void CTxBloomFilter::Reset(uint32_t tweak)
{
    Clear();
    nTweak = tweak;
}

bool CTxBloomFilter::IsWithinSizeLimits() const
{
    return vData.size() <= MAX_BLOOM_FILTER_SIZE && nHashFuncs <= MAX_HASH_FUNCS;
}

void CTxBloomFilter::RecomputeEmptyFull()
{
    isFull = std::all_of(vData.begin(), vData.end(), [](unsigned char b) { return b == 0xFF; });
    isEmpty = std::all_of(vData.begin(), vData.end(), [](unsigned char b) { return b == 0; });
}

bool CTxBloomFilter::MatchesTransactionAndUpdate(const CTransaction& tx)
{
    if (isFull || vData.empty()) return true;
    if (isEmpty) return false;
    const uint256& txid = tx.GetHash();
    bool found = ContainsHash(txid);
    for (uint32_t i = 0; i < tx.vout.size(); ++i) {
        const CScript& script = tx.vout[i].scriptPubKey;
        const bool matched = AnyPush(script, [this](const std::vector<unsigned char>& push) { return Contains(push); });
        if (!matched) continue;
        found = true;
        const unsigned char mode = nFlags & BLOOM_UPDATE_MASK;
        if (mode == BLOOM_UPDATE_ALL) {
            InsertOutPoint(COutPoint(txid, i));
        } else if (mode == BLOOM_UPDATE_P2PUBKEY_ONLY) {
            OutputType type;
            std::vector<std::vector<unsigned char>> solutions;
            if (SolveScriptTemplate(script, type, solutions) && (type == OUTPUT_PUBKEY || type == OUTPUT_MULTISIG)) {
                InsertOutPoint(COutPoint(txid, i));
            }
        }
    }
    if (found) return true;
    for (const CTxIn& in : tx.vin) {
        if (ContainsOutPoint(in.prevout)) return true;
        if (AnyPush(in.scriptSig, [this](const std::vector<unsigned char>& push) { return Contains(push); })) return true;
    }
    return false;
}

// ---- CRollingTxFilter -------------------------------------------------------------------

CRollingTxFilter::CRollingTxFilter(uint32_t nElements, double fpRate)
    : nCycle(std::max<uint32_t>(nElements, 1) * 2), nInsertions(0),
      b1(CTxBloomFilter::CreateUncapped(std::max<uint32_t>(nElements, 1) * 2, fpRate, 0)),
      b2(CTxBloomFilter::CreateUncapped(std::max<uint32_t>(nElements, 1) * 2, fpRate, 0))
{
    Reset();
}

void CRollingTxFilter::Reset()
{
    const uint32_t tweak = static_cast<uint32_t>(RandomBelow(4294967295u));
    b1.Reset(tweak);
    b2.Reset(tweak);
    nInsertions = 0;
}

void CRollingTxFilter::BeforeInsert()
{
    if (nInsertions == 0) {
        b1.Clear();
    } else if (nInsertions == nCycle / 2) {
        b2.Clear();
    }
}

void CRollingTxFilter::Insert(const std::vector<unsigned char>& key)
{
    BeforeInsert();
    b1.Insert(key);
    b2.Insert(key);
    if (++nInsertions == nCycle) nInsertions = 0;
}

void CRollingTxFilter::InsertHash(const uint256& hash)
{
    Insert(std::vector<unsigned char>(hash.begin(), hash.end()));
}

bool CRollingTxFilter::Contains(const std::vector<unsigned char>& key) const
{
    return nInsertions < nCycle / 2 ? b2.Contains(key) : b1.Contains(key);
}

bool CRollingTxFilter::ContainsHash(const uint256& hash) const
{
    return Contains(std::vector<unsigned char>(hash.begin(), hash.end()));
}
