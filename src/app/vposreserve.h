#ifndef VESK_APP_VPOSRESERVE_H
#define VESK_APP_VPOSRESERVE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/*
 * The reserve of a masternode-produced block's coinbase output:
 *   0..3   flag "vesk"
 *   4..7   tag "vpos"
 *   8..9   version, little-endian
 *   10..29 key id of the producer's key
 *   30..   the producer's signature over bytes 0..29
 */
static constexpr size_t VPOS_TAG_SIZE = 4;
static constexpr size_t VPOS_KEY_ID_SIZE = 20;
static constexpr size_t VPOS_SIGNED_SIZE = 4 + VPOS_TAG_SIZE + 2 + VPOS_KEY_ID_SIZE;

/**
 * Splits a reserve longer than 30 bytes; the out lists are appended to, in the order tag,
 * version, key id, signature, signed bytes. Neither the flag nor the tag is judged here: the
 * block check compares them. False for 30 bytes or fewer, with nothing written.
 */
bool ParseVposReserve(const std::vector<unsigned char>& vReserve, std::vector<unsigned char>& vchKeyId,
                      std::vector<unsigned char>& vchSig, std::vector<unsigned char>& vchTag, uint16_t& nVersion,
                      std::string& strSigned);

#endif // VESK_APP_VPOSRESERVE_H
