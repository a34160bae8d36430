#ifndef VESK_PRIMITIVES_SALTEDHASHER_H
#define VESK_PRIMITIVES_SALTEDHASHER_H

#include <primitives/uint256.h>

#include <cstddef>

/**
 * Hash maps keyed by ids that peers choose: salted so that nobody can pick ids that pile into one
 * bucket. One salt serves the whole process; it is as unknown to peers as one per map, and the
 * maps made per block or per request draw nothing from the random generator.
 */
class SaltedTxidHasher
{
    uint256 m_salt;

public:
    SaltedTxidHasher()
    {
        static const uint256 salt = RandomHash256();
        m_salt = salt;
    }
    size_t operator()(const uint256& id) const noexcept { return static_cast<size_t>(id.GetSaltedHash(m_salt)); }
};

#endif // VESK_PRIMITIVES_SALTEDHASHER_H
