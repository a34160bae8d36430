/*
 * Computes how many bytes a block's undo data takes once serialized.
 */
#include <storage/undo.h>

size_t GetBlockUndoSerializeSize(const CBlockUndoData& undo, int type, int version)
{
    return GetSerializeSize(undo, type, version);
}
