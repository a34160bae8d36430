/*
 * Classifies outputs by the command in their reserve bytes, sums their values, and gives
 * transactions their ids, sizes and printable texts. ReservePayloadCommand reads that command for
 * the asset, application and plain-coin tests, and GetValueOut uses the asset test to choose what
 * it adds. Both transaction kinds hash the same serialized form; CTransaction keeps the result,
 * while CMutableTransaction computes it on request.
 */
#include <primitives/transaction.h>

#include <primitives/streams.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <stdexcept>

namespace {

constexpr size_t VPOS_MARK_MIN_SIZE = 31;

// The size test must come first: it keeps the reads of bytes 4 to 7 in bounds. A 30-byte reserve
// with the tag does not count as marked.
bool HasVposMark(const std::vector<unsigned char>& r)
{
    return r.size() >= VPOS_MARK_MIN_SIZE && r[4] == 'v' && r[5] == 'p' && r[6] == 'o' && r[7] == 's';
}

// A text shorter than the limit comes back whole. 24 digits show the first 12 bytes.
std::string HexPrefix(const std::string& hex, size_t digits) { return hex.substr(0, digits); }

} // namespace

const std::vector<unsigned char>& DefaultTxOutReserve()
{
    // Built on first use, so outputs constructed during static initialization find it ready.
    static const std::vector<unsigned char> reserve{'v', 'e', 's', 'k'};
    return reserve;
}

std::string COutPoint::ToString() const { return FormatToString("COutPoint(%s, %u)", hash.ToString(), n); }

std::string COutPoint::ToHashIndexString() const { return FormatToString("%s-%u", hash.ToString(), n); }

std::string CTxIn::ToString() const
{
    std::string str = "CTxIn(";
    str += prevout.ToString();
    if (prevout.IsNull()) {
        str += FormatToString(", coinbase %s", ToHex(scriptSig));
    } else {
        str += FormatToString(", scriptSig=%s", HexPrefix(ToHex(scriptSig), 24));
    }
    if (nSequence != SEQUENCE_FINAL) str += FormatToString(", nSequence=%u", nSequence);
    str += ")";
    return str;
}

uint256 CTxOut::GetHash() const
{
    CHashStream ss(SER_GETHASH, TX_PROTOCOL_VERSION);
    // Passing true bypasses the stream version test of Serialize, so the fork fields always enter
    // the hash.
    SerializeFields(ss, true);
    return ss.GetHash();
}

std::string CTxOut::ToString() const
{
    return FormatToString("CTxOut(nValue=%d.%08d, scriptPubKey=%s, nUnlockedHeight=%lu, vReserve=%s)",
                          nValue / ZELLS_PER_COIN, nValue % ZELLS_PER_COIN, HexPrefix(ToHex(scriptPubKey), 30),
                          nUnlockedHeight, HexPrefix(ToHex(vReserve), 30));
}

bool CTxOut::IsVposMarked() const { return HasVposMark(vReserve); }

bool CTxOut::IsPlainCoinOutput(uint32_t* pCommand) const
{
    uint32_t command = 0;
    // Without a payload the caller's variable keeps its old value, so set it before the call.
    if (!ReservePayloadCommand(vReserve, command)) return true;
    if (pCommand) *pCommand = command;
    return command == TRANSFER_VESK_CMD;
}

// On false, command is left untouched. The bytes are read as little-endian on any platform: 2C 01
// 00 00 gives 0x2C + (0x01 << 8) = 44 + 256 = 300.
bool ReservePayloadCommand(const std::vector<unsigned char>& r, uint32_t& command)
{
    if (r.size() < APP_HEADER_SIZE || HasVposMark(r)) return false;
    const unsigned char* p = r.data() + APP_COMMAND_OFFSET;
    command = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return true;
}

bool IsAssetTxOut(const CTxOut& out)
{
    // The coinbase of a masternode-produced block is marked "vpos" and never holds an asset.
    uint32_t command = 0;
    // A range test: any command number between the two ends counts as an asset command.
    return ReservePayloadCommand(out.vReserve, command) && command >= ISSUE_ASSET_CMD && command <= GET_CANDY_CMD;
}

bool IsAppTxOut(const CTxOut& out, uint32_t* pCommand)
{
    uint32_t command = 0;
    if (!ReservePayloadCommand(out.vReserve, command) || command < REGISTER_APP_CMD || command > CREATE_EXTEND_TX_CMD) {
        return false;
    }
    // Written only for an application command, whereas IsPlainCoinOutput hands back any command it
    // reads.
    if (pCommand) *pCommand = command;
    return true;
}

CTransaction::CTransaction() : nVersion(DEFAULT_TX_VERSION), nLockTime(0) {}

CTransaction::CTransaction(const CMutableTransaction& tx)
    : nVersion(tx.nVersion), vin(tx.vin), vout(tx.vout), nLockTime(tx.nLockTime)
{
    // Runs after the member initializers, so the hash covers the copied fields.
    RecomputeHash();
}

// The fields are public, and changing one leaves the old hash in place until this runs; GetHash
// and the equality operators would go on using it.
void CTransaction::RecomputeHash() { hash = SerializeHash(*this, SER_GETHASH, TX_PROTOCOL_VERSION); }

CAmount CTransaction::GetValueOut(bool fAsset) const
{
    // Unsigned comparisons: a negative value or sum wraps above the bound and fails too.
    const uint64_t bound = uint64_t(fAsset ? MAX_ASSET_AMOUNT : MAX_MONEY);
    CAmount sum = 0;
    for (const CTxOut& out : vout) {
        // Outputs of the other kind are skipped without a range check. Application and "vpos"
        // outputs count as coin.
        if (IsAssetTxOut(out) != fAsset) continue;
        // Both operands are within [0, bound] here, so the addition cannot overflow.
        const bool valueOk = uint64_t(out.nValue) <= bound;
        if (valueOk) sum += out.nValue;
        if (!valueOk || uint64_t(sum) > bound) {
            throw std::runtime_error(fAsset ? "CTransaction::GetValueOut(): asset value out of range"
                                            : "CTransaction::GetValueOut(): vesk value out of range");
        }
    }
    return sum;
}

unsigned int CTransaction::SerializedSize() const
{
    return static_cast<unsigned int>(GetSerializeSize(*this, SER_NETWORK, TX_PROTOCOL_VERSION));
}

unsigned int CTransaction::ModifiedSize(unsigned int nTxSize) const
{
    if (nTxSize == 0) nTxSize = SerializedSize();
    for (const CTxIn& in : vin) {
        const unsigned int offset = 41U + static_cast<unsigned int>(std::min<size_t>(110U, in.scriptSig.size()));
        // Skipping an input that would use up the rest keeps the unsigned size from wrapping or
        // reaching zero. With a size of 100 and three inputs with empty scripts: 100 - 41 = 59, 59
        // - 41 = 18, and the third leaves 18.
        if (nTxSize > offset) nTxSize -= offset;
    }
    return nTxSize;
}

double CTransaction::PriorityFromInputs(double dPriorityInputs, unsigned int nTxSize) const
{
    const unsigned int size = ModifiedSize(nTxSize);
    // Keeps a zero divisor from yielding infinity or NaN.
    if (size == 0) return 0.0;
    return dPriorityInputs / size;
}

namespace {

// The hash is a parameter because one kind has it stored and the other must compute it.
template <typename Tx>
std::string TransactionText(const char* name, const uint256& hash, const Tx& tx)
{
    std::string str = FormatToString("%s(hash=%s, ver=%d, vin.size=%u, vout.size=%u, nLockTime=%u)\n", name,
                                     hash.ToString().substr(0, 10), tx.nVersion, tx.vin.size(), tx.vout.size(),
                                     tx.nLockTime);
    for (const CTxIn& in : tx.vin) str += "    " + in.ToString() + "\n";
    for (const CTxOut& out : tx.vout) str += "    " + out.ToString() + "\n";
    return str;
}

} // namespace

std::string CTransaction::ToString() const { return TransactionText("CTransaction", hash, *this); }

CMutableTransaction::CMutableTransaction() : nVersion(DEFAULT_TX_VERSION), nLockTime(0) {}

CMutableTransaction::CMutableTransaction(const CTransaction& tx)
    : nVersion(tx.nVersion), vin(tx.vin), vout(tx.vout), nLockTime(tx.nLockTime) {}

// Serializes and hashes the whole transaction, so keep the result when it is needed repeatedly. It
// equals the id of a CTransaction built from the same fields.
uint256 CMutableTransaction::ComputeHash() const { return SerializeHash(*this, SER_GETHASH, TX_PROTOCOL_VERSION); }

std::string CMutableTransaction::ToString() const { return TransactionText("CMutableTransaction", ComputeHash(), *this); }
