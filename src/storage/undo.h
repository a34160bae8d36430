#ifndef VESK_STORAGE_UNDO_H
#define VESK_STORAGE_UNDO_H

#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <storage/compressor.h>

#include <cstdint>
#include <vector>

/**
 * What restores one spent output. The transaction fields are set only when spending the
 * output emptied its coins entry, so that disconnecting the block can rebuild the entry;
 * nTxHeight 0 means they are absent.
 *
 * Stored form: VarInt(nTxHeight * 2 + coinbase), VarInt version only when the height is not
 * 0, then the compressed output.
 */
class CInputUndo
{
public:
    CTxOut outSpent;
    bool fCoinbaseTx = false;
    uint32_t nTxHeight = 0;
    int32_t nTxVersion = 0;

    CInputUndo() = default;
    explicit CInputUndo(const CTxOut& out, bool coinbase = false, uint32_t height = 0, int32_t version = 0)
        : outSpent(out), fCoinbaseTx(coinbase), nTxHeight(height), nTxVersion(version) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteVarInt<Stream, uint32_t>(s, uint32_t(nTxHeight * 2 + (fCoinbaseTx ? 1 : 0)));
        if (nTxHeight != 0) WriteVarInt<Stream, int32_t>(s, nTxVersion);
        ::Serialize(s, CCompressedTxOut(const_cast<CTxOut&>(outSpent)));
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        const uint32_t nCode = ReadVarInt<uint32_t>(s);
        nTxHeight = nCode / 2;
        fCoinbaseTx = (nCode & 1) != 0;
        nTxVersion = nTxHeight != 0 ? ReadVarInt<int32_t>(s) : 0;
        CCompressedTxOut out(outSpent);
        ::Unserialize(s, out);
    }
};

/** One record per input of a transaction, in input order. */
class CTransactionUndo
{
public:
    std::vector<CInputUndo> vInputUndo;

    SERIALIZE_METHODS(CTransactionUndo, obj) { READWRITE(obj.vInputUndo); }
};

/** The undo data of one block, as stored in the undo files and covered by their checksum. */
class CBlockUndoData
{
public:
    std::vector<CTransactionUndo> vTxUndo;

    SERIALIZE_METHODS(CBlockUndoData, obj) { READWRITE(obj.vTxUndo); }
};

/** Serialized size of an undo record, to reserve its place in the undo file. */
size_t GetBlockUndoSerializeSize(const CBlockUndoData& undo, int type, int version);

#endif // VESK_STORAGE_UNDO_H
