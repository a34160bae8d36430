/*
 * Cuts a block producer's reserve at fixed offsets into tag, version, key id, signature and signed
 * bytes.
 */
#include <app/vposreserve.h>

bool ParseVposReserve(const std::vector<unsigned char>& vReserve, std::vector<unsigned char>& vchKeyId,
                      std::vector<unsigned char>& vchSig, std::vector<unsigned char>& vchTag, uint16_t& nVersion,
                      std::string& strSigned)
{
    // Must come before the offsets are used; 31 bytes is the least accepted, leaving a signature
    // of one byte.
    if (vReserve.size() <= VPOS_SIGNED_SIZE) return false;
    const auto begin = vReserve.begin();
    vchTag.insert(vchTag.end(), begin + 4, begin + 4 + VPOS_TAG_SIZE);
    nVersion = static_cast<uint16_t>(vReserve[8] | (vReserve[9] << 8));
    vchKeyId.insert(vchKeyId.end(), begin + 10, begin + 10 + VPOS_KEY_ID_SIZE);
    vchSig.insert(vchSig.end(), begin + VPOS_SIGNED_SIZE, vReserve.end());
    strSigned.append(begin, begin + VPOS_SIGNED_SIZE);
    return true;
}
