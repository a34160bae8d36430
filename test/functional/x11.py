"""The X11 chain hash of block headers (blake, bmw, groestl, skein, jh, keccak, luffa, cubehash,
shavite, simd, echo, each 512 bits wide, in that order), in plain Python, so the tests can search a
nonce without asking the node about each one. It follows the node's portable code in src/crypto/;
some 7 ms a header, plenty for regtest's target, which about every second header meets."""

import struct

M32 = (1 << 32) - 1
M64 = (1 << 64) - 1


def _rotl64(x, n):
    n &= 63
    return ((x << n) | (x >> (64 - n))) & M64 if n else x


# ---- stage 1: blake-512 -----------------------------------------------------

_BLAKE_IV = (
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
)
_BLAKE_K = (
    0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0, 0x082efa98ec4e6c89,
    0x452821e638d01377, 0xbe5466cf34e90c6c, 0xc0ac29b7c97c50dd, 0x3f84d5b5b5470917,
    0x9216d5d98979fb1b, 0xd1310ba698dfb5ac, 0x2ffd72dbd01adfb7, 0xb8e1afed6a267e96,
    0xba7c9045f12c7f99, 0x24a19947b3916cf7, 0x0801f2e2858efc16, 0x636920d871574e69,
)
_BLAKE_SIGMA = (
    (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
    (14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3),
    (11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4),
    (7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8),
    (9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13),
    (2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9),
    (12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11),
    (13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10),
    (6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5),
    (10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0),
)
_BLAKE_G = ((0, 4, 8, 12), (1, 5, 9, 13), (2, 6, 10, 14), (3, 7, 11, 15),
            (0, 5, 10, 15), (1, 6, 11, 12), (2, 7, 8, 13), (3, 4, 9, 14))


def _blake_compress(h, block, t0, t1):
    m = struct.unpack(">16Q", block)
    K = _BLAKE_K
    v = list(h) + [K[0], K[1], K[2], K[3], t0 ^ K[4], t0 ^ K[5], t1 ^ K[6], t1 ^ K[7]]
    for r in range(16):
        s = _BLAKE_SIGMA[r % 10]
        for i, (a, b, c, d) in enumerate(_BLAKE_G):
            x, y = s[2 * i], s[2 * i + 1]
            va, vb, vc, vd = v[a], v[b], v[c], v[d]
            va = (va + vb + (m[x] ^ K[y])) & M64
            vd ^= va
            vd = ((vd >> 32) | (vd << 32)) & M64
            vc = (vc + vd) & M64
            vb ^= vc
            vb = ((vb >> 25) | (vb << 39)) & M64
            va = (va + vb + (m[y] ^ K[x])) & M64
            vd ^= va
            vd = ((vd >> 16) | (vd << 48)) & M64
            vc = (vc + vd) & M64
            vb ^= vc
            vb = ((vb >> 11) | (vb << 53)) & M64
            v[a], v[b], v[c], v[d] = va, vb, vc, vd
    return [h[i] ^ v[i] ^ v[i + 8] for i in range(8)]


def blake512(data):
    h = list(_BLAKE_IV)
    n = len(data) // 128 * 128
    bits = 0
    for off in range(0, n, 128):
        bits += 1024
        h = _blake_compress(h, data[off:off + 128], bits & M64, bits >> 64)
    f = len(data) - n
    total = bits + 8 * f
    lo, hi = total & M64, total >> 64
    b = bytearray(128)
    b[:f] = data[n:]
    b[f] = 0x80
    tail = struct.pack(">QQ", hi, lo)
    if f <= 111:
        b[111] |= 1
        b[112:] = tail
        h = _blake_compress(h, bytes(b), 0, 0) if f == 0 else _blake_compress(h, bytes(b), lo, hi)
    else:
        h = _blake_compress(h, bytes(b), lo, hi)
        b = bytearray(128)
        b[111] = 1
        b[112:] = tail
        h = _blake_compress(h, bytes(b), 0, 0)
    return struct.pack(">8Q", *h)


# ---- stage 2: bmw-512 -------------------------------------------------------

def _bmw_s0(x): return ((x >> 1) ^ (x << 3) ^ _rotl64(x, 4) ^ _rotl64(x, 37)) & M64
def _bmw_s1(x): return ((x >> 1) ^ (x << 2) ^ _rotl64(x, 13) ^ _rotl64(x, 43)) & M64
def _bmw_s2(x): return ((x >> 2) ^ (x << 1) ^ _rotl64(x, 19) ^ _rotl64(x, 53)) & M64
def _bmw_s3(x): return ((x >> 2) ^ (x << 2) ^ _rotl64(x, 28) ^ _rotl64(x, 59)) & M64
def _bmw_s4(x): return x ^ (x >> 1)
def _bmw_s5(x): return x ^ (x >> 2)


_BMW_IV = tuple(int.from_bytes(bytes(range(b, b + 8)), "big") for b in range(0x80, 0x100, 8))
_BMW_FINAL = tuple(0xaaaaaaaaaaaaaaa0 + i for i in range(16))
# The words of x added and subtracted into q[0..15].
_BMW_F0 = (
    ((5, 10, 13, 14), (7,)), ((6, 11, 14), (8, 15)), ((0, 7, 9, 15), (12,)), ((0, 8, 13), (1, 10)),
    ((1, 2, 9), (11, 14)), ((3, 10, 15), (2, 12)), ((4, 13), (0, 3, 11)), ((1,), (4, 5, 12, 14)),
    ((2, 13), (5, 6, 15)), ((0, 6, 14), (3, 7)), ((8, 15), (1, 4, 7)), ((8, 9), (0, 2, 5)),
    ((1, 3, 10), (6, 9)), ((2, 4, 7, 10, 11), ()), ((3, 8), (5, 11, 12)), ((12, 13), (4, 6, 9)),
)
_BMW_S = (_bmw_s0, _bmw_s1, _bmw_s2, _bmw_s3, _bmw_s4)


def _bmw_compress(m, h):
    x = [m[i] ^ h[i] for i in range(16)]
    q = [0] * 32
    for i, (plus, minus) in enumerate(_BMW_F0):
        acc = sum(x[j] for j in plus) - sum(x[j] for j in minus)
        q[i] = (_BMW_S[i % 5](acc & M64) + h[(i + 1) % 16]) & M64
    for j in range(16, 32):
        add = ((_rotl64(m[(j - 16) % 16], (j - 16) % 16 + 1) + _rotl64(m[(j - 13) % 16], (j - 13) % 16 + 1)
                - _rotl64(m[(j - 6) % 16], (j - 6) % 16 + 1) + j * 0x0555555555555555) & M64) ^ h[(j - 16 + 7) % 16]
        if j < 18:
            s = 0
            for k in range(16):
                s += (_bmw_s1, _bmw_s2, _bmw_s3, _bmw_s0)[k % 4](q[j - 16 + k])
        else:
            s = (q[j - 16] + _rotl64(q[j - 15], 5) + q[j - 14] + _rotl64(q[j - 13], 11)
                 + q[j - 12] + _rotl64(q[j - 11], 27) + q[j - 10] + _rotl64(q[j - 9], 32)
                 + q[j - 8] + _rotl64(q[j - 7], 37) + q[j - 6] + _rotl64(q[j - 5], 43)
                 + q[j - 4] + _rotl64(q[j - 3], 53) + _bmw_s4(q[j - 2]) + _bmw_s5(q[j - 1]))
        q[j] = (s + add) & M64
    xl = 0
    for j in range(16, 24):
        xl ^= q[j]
    xh = xl
    for j in range(24, 32):
        xh ^= q[j]
    o = [0] * 16
    o[0] = ((((xh << 5) & M64) ^ (q[16] >> 5) ^ m[0]) + (xl ^ q[24] ^ q[0])) & M64
    o[1] = (((xh >> 7) ^ ((q[17] << 8) & M64) ^ m[1]) + (xl ^ q[25] ^ q[1])) & M64
    o[2] = (((xh >> 5) ^ ((q[18] << 5) & M64) ^ m[2]) + (xl ^ q[26] ^ q[2])) & M64
    o[3] = (((xh >> 1) ^ ((q[19] << 5) & M64) ^ m[3]) + (xl ^ q[27] ^ q[3])) & M64
    o[4] = (((xh >> 3) ^ q[20] ^ m[4]) + (xl ^ q[28] ^ q[4])) & M64
    o[5] = ((((xh << 6) & M64) ^ (q[21] >> 6) ^ m[5]) + (xl ^ q[29] ^ q[5])) & M64
    o[6] = (((xh >> 4) ^ ((q[22] << 6) & M64) ^ m[6]) + (xl ^ q[30] ^ q[6])) & M64
    o[7] = (((xh >> 11) ^ ((q[23] << 2) & M64) ^ m[7]) + (xl ^ q[31] ^ q[7])) & M64
    o[8] = (_rotl64(o[4], 9) + (xh ^ q[24] ^ m[8]) + (((xl << 8) & M64) ^ q[23] ^ q[8])) & M64
    o[9] = (_rotl64(o[5], 10) + (xh ^ q[25] ^ m[9]) + ((xl >> 6) ^ q[16] ^ q[9])) & M64
    o[10] = (_rotl64(o[6], 11) + (xh ^ q[26] ^ m[10]) + (((xl << 6) & M64) ^ q[17] ^ q[10])) & M64
    o[11] = (_rotl64(o[7], 12) + (xh ^ q[27] ^ m[11]) + (((xl << 4) & M64) ^ q[18] ^ q[11])) & M64
    o[12] = (_rotl64(o[0], 13) + (xh ^ q[28] ^ m[12]) + ((xl >> 3) ^ q[19] ^ q[12])) & M64
    o[13] = (_rotl64(o[1], 14) + (xh ^ q[29] ^ m[13]) + ((xl >> 4) ^ q[20] ^ q[13])) & M64
    o[14] = (_rotl64(o[2], 15) + (xh ^ q[30] ^ m[14]) + ((xl >> 7) ^ q[21] ^ q[14])) & M64
    o[15] = (_rotl64(o[3], 16) + (xh ^ q[31] ^ m[15]) + ((xl >> 2) ^ q[22] ^ q[15])) & M64
    return o


def bmw512(data):
    h = list(_BMW_IV)
    n = len(data) // 128 * 128
    for off in range(0, n, 128):
        h = _bmw_compress(struct.unpack("<16Q", data[off:off + 128]), h)
    f = len(data) - n
    b = bytearray(128)
    b[:f] = data[n:]
    b[f] = 0x80
    if f >= 120:
        h = _bmw_compress(struct.unpack("<16Q", bytes(b)), h)
        b = bytearray(128)
    b[120:] = struct.pack("<Q", (8 * len(data)) & M64)
    h = _bmw_compress(struct.unpack("<16Q", bytes(b)), h)
    h = _bmw_compress(h, _BMW_FINAL)
    return struct.pack("<8Q", *h[8:])

# ---- the AES field and S-box (stages 3, 9 and 11) ---------------------------

def _gf_mul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a <<= 1
        if a & 0x100:
            a ^= 0x11b
        b >>= 1
    return r


def _make_sbox():
    box = []
    for x in range(256):
        inv = next((y for y in range(1, 256) if _gf_mul(x, y) == 1), 0) if x else 0
        s = inv
        for k in range(1, 5):
            s ^= ((inv << k) | (inv >> (8 - k))) & 0xff
        box.append(s ^ 0x63)
    return tuple(box)


SBOX = _make_sbox()


# ---- stage 3: groestl-512 ---------------------------------------------------

def _groestl_tables():
    col = (2, 7, 5, 3, 5, 4, 3, 2)
    t0 = []
    for x in range(256):
        s = SBOX[x]
        t0.append(sum(_gf_mul(s, col[row]) << (8 * row) for row in range(8)))
    return tuple(tuple(_rotl64(w, 8 * k) for w in t0) for k in range(8))


_GROESTL_T = _groestl_tables()
_GROESTL_SHIFT_P = (0, 1, 2, 3, 4, 5, 6, 11)
_GROESTL_SHIFT_Q = (1, 3, 5, 11, 0, 2, 4, 6)


def _groestl_mix(x, shift):
    T0, T1, T2, T3, T4, T5, T6, T7 = _GROESTL_T
    s0, s1, s2, s3, s4, s5, s6, s7 = shift
    return [T0[x[j + s0 & 15] & 0xff] ^ T1[x[j + s1 & 15] >> 8 & 0xff]
            ^ T2[x[j + s2 & 15] >> 16 & 0xff] ^ T3[x[j + s3 & 15] >> 24 & 0xff]
            ^ T4[x[j + s4 & 15] >> 32 & 0xff] ^ T5[x[j + s5 & 15] >> 40 & 0xff]
            ^ T6[x[j + s6 & 15] >> 48 & 0xff] ^ T7[x[j + s7 & 15] >> 56] for j in range(16)]


def _groestl_p(x):
    for r in range(14):
        x = _groestl_mix([x[j] ^ (j << 4) ^ r for j in range(16)], _GROESTL_SHIFT_P)
    return x


def _groestl_q(x):
    for r in range(14):
        x = _groestl_mix([x[j] ^ (~(((j << 4) ^ r) << 56) & M64) for j in range(16)], _GROESTL_SHIFT_Q)
    return x


def groestl512(data):
    h = [0] * 15 + [2 << 48]  # the output size, 512 bits, big-endian in the state's last bytes
    fill = len(data) % 128
    pad_len = 128 - fill if fill < 120 else 256 - fill
    blocks = (len(data) + pad_len) // 128
    msg = bytes(data) + b"\x80" + bytes(pad_len - 9) + struct.pack(">Q", blocks)
    for off in range(0, len(msg), 128):
        m = struct.unpack("<16Q", msg[off:off + 128])
        p = _groestl_p([h[j] ^ m[j] for j in range(16)])
        q = _groestl_q(list(m))
        h = [h[j] ^ p[j] ^ q[j] for j in range(16)]
    p = _groestl_p(h)
    return struct.pack("<16Q", *[h[j] ^ p[j] for j in range(16)])[64:]

# ---- stage 4: skein-512 -----------------------------------------------------

_SKEIN_IV = (
    0x4903adff749c51ce, 0x0d95de399746df03, 0x8fd1934127c79bce, 0x9a255629ff352cb1,
    0x5db62599df6ca7b0, 0xeabe394ca9d5c3f4, 0x991112c71a75b523, 0xae18a40b660fcc33,
)
_SKEIN_FIRST, _SKEIN_FINAL = 1 << 62, 1 << 63
_SKEIN_MESSAGE, _SKEIN_OUTPUT = 48 << 56, 63 << 56
_SKEIN_PAIRS = ((0, 1), (2, 3), (4, 5), (6, 7), (2, 1), (4, 7), (6, 5), (0, 3),
                (4, 1), (6, 3), (0, 5), (2, 7), (6, 1), (0, 7), (2, 5), (4, 3))
_SKEIN_ROT = ((46, 36, 19, 37, 33, 27, 14, 42, 17, 49, 36, 39, 44, 9, 54, 56),
              (39, 30, 34, 24, 13, 50, 10, 17, 25, 29, 39, 43, 8, 35, 56, 22))


def _skein_ubi(h, block, t0, t1):
    m = struct.unpack("<8Q", block)
    k = list(h) + [0x1bd11bdaa9fc1a22]
    for w in h:
        k[8] ^= w
    t = (t0, t1, t0 ^ t1)
    v = list(m)

    def inject(s):
        for i in range(8):
            v[i] = (v[i] + k[(s + i) % 9]) & M64
        v[5] = (v[5] + t[s % 3]) & M64
        v[6] = (v[6] + t[(s + 1) % 3]) & M64
        v[7] = (v[7] + s) & M64

    inject(0)
    for s in range(1, 19):
        for (a, b), r in zip(_SKEIN_PAIRS, _SKEIN_ROT[(s - 1) % 2]):
            va = (v[a] + v[b]) & M64
            vb = v[b]
            v[a], v[b] = va, (((vb << r) | (vb >> (64 - r))) & M64) ^ va
        inject(s)
    return [v[i] ^ m[i] for i in range(8)]


def skein512(data):
    h = list(_SKEIN_IV)
    # Only a block known not to be the last is compressed before the finish, which marks the last.
    blocks = (len(data) - 1) // 64 if data else 0
    for i in range(blocks):
        first = _SKEIN_FIRST if i == 0 else 0
        h = _skein_ubi(h, data[64 * i:64 * i + 64], 64 * (i + 1), _SKEIN_MESSAGE | first)
    tail = data[64 * blocks:]
    first = _SKEIN_FIRST if blocks == 0 else 0
    h = _skein_ubi(h, bytes(tail) + bytes(64 - len(tail)), 64 * blocks + len(tail),
                   _SKEIN_MESSAGE | _SKEIN_FINAL | first)
    h = _skein_ubi(h, bytes(64), 8, _SKEIN_OUTPUT | _SKEIN_FIRST | _SKEIN_FINAL)
    return struct.pack("<8Q", *h)


# ---- stage 5: jh-512 --------------------------------------------------------

_JH_IV = (
    0x17aa003e964bd16f, 0x43d5157a052e6a63, 0x0bef970c8d5e228a, 0x61c3b3f2591234e9,
    0x1e806f53c1a01d89, 0x806d2bea6b05a92a, 0xa6ba7520dbcc8e58, 0xf73bf8ba763a0fa9,
    0x694ae34105e66901, 0x5ae66f2e8e8ab546, 0x243c84c1d0a74710, 0x99c15a2db1716e3b,
    0x56f8b19decf657cf, 0x56b116577c8806a7, 0xfb1785e6dffcc2e3, 0x4bdd8ccc78465a54,
)
_JH_RC = (
    (0x67f815dfa2ded572, 0x571523b70a15847b, 0xf6875a4d90d6ab81, 0x402bd1c3c54f9f4e),
    (0x9cfa455ce03a98ea, 0x9a99b26699d2c503, 0x8a53bbf2b4960266, 0x31a2db881a1456b5),
    (0xdb0e199a5c5aa303, 0x1044c1870ab23f40, 0x1d959e848019051c, 0xdccde75eadeb336f),
    (0x416bbf029213ba10, 0xd027bbf7156578dc, 0x5078aa3739812c0a, 0xd3910041d2bf1a3f),
    (0x907eccf60d5a2d42, 0xce97c0929c9f62dd, 0xac442bc70ba75c18, 0x23fcc663d665dfd1),
    (0x1ab8e09e036c6e97, 0xa8ec6c447e450521, 0xfa618e5dbb03f1ee, 0x97818394b29796fd),
    (0x2f3003db37858e4a, 0x956a9ffb2d8d672a, 0x6c69b8f88173fe8a, 0x14427fc04672c78a),
    (0xc45ec7bd8f15f4c5, 0x80bb118fa76f4475, 0xbc88e4aeb775de52, 0xf4a3a6981e00b882),
    (0x1563a3a9338ff48e, 0x89f9b7d524565faa, 0xfde05a7c20edf1b6, 0x362c42065ae9ca36),
    (0x3d98fe4e433529ce, 0xa74b9a7374f93a53, 0x86814e6f591ff5d0, 0x9f5ad8af81ad9d0e),
    (0x6a6234ee670605a7, 0x2717b96ebe280b8b, 0x3f1080c626077447, 0x7b487ec66f7ea0e0),
    (0xc0a4f84aa50a550d, 0x9ef18e979fe7e391, 0xd48d605081727686, 0x62b0e5f3415a9e7e),
    (0x7a205440ec1f9ffc, 0x84c9f4ce001ae4e3, 0xd895fa9df594d74f, 0xa554c324117e2e55),
    (0x286efebd2872df5b, 0xb2c4a50fe27ff578, 0x2ed349eeef7c8905, 0x7f5928eb85937e44),
    (0x4a3124b337695f70, 0x65e4d61df128865e, 0xe720b95104771bc7, 0x8a87d423e843fe74),
    (0xf2947692a3e8297d, 0xc1d9309b097acbdd, 0xe01bdc5bfb301b1d, 0xbf829cf24f4924da),
    (0xffbf70b431bae7a4, 0x48bcf8de0544320d, 0x39d3bb5332fcae3b, 0xa08b29e0c1c39f45),
    (0x0f09aef7fd05c9e5, 0x34f1904212347094, 0x95ed44e301b771a2, 0x4a982f4f368e3be9),
    (0x15f66ca0631d4088, 0xffaf52874b44c147, 0x30c60ae2f14abb7e, 0xe68c6eccc5b67046),
    (0x00ca4fbd56a4d5a4, 0xae183ec84b849dda, 0xadd1643045ce5773, 0x67255c1468cea6e8),
    (0x16e10ecbf28cdaa3, 0x9a99949a5806e933, 0x7b846fc220b2601f, 0x1885d1a07facced1),
    (0xd319dd8da15b5932, 0x46b4a5aac01c9a50, 0xba6b04e467633d9f, 0x7eee560bab19caf6),
    (0x742128a9ea79b11f, 0xee51363b35f7bde9, 0x76d350755aac571d, 0x01707da3fec2463a),
    (0x42d8a498afc135f7, 0x79676b9e20eced78, 0xa8db3aea15638341, 0x832c83324d3bc3fa),
    (0xf347271c1f3b40a7, 0x9a762db734f04059, 0xfd4f21d26c4e3ee7, 0xef5957dc398dfdb8),
    (0xdaeb492b490c9b8d, 0x0d70f36849d7a25b, 0x84558d7ad0ae3b7d, 0x658ef8e4f0e9a5f5),
    (0x533b1036f4a2b8a0, 0x5aec3e759e07a80c, 0x4f88e85692946891, 0x4cbcbaf8555cb05b),
    (0x7b9487f3993bbbe3, 0x5d1c6b72d6f4da75, 0x6db334dc28acae64, 0x71db28b850a5346c),
    (0x2a518d10f2e261f8, 0xfc75dd593364dbe3, 0xa23fce43f1bcac1c, 0xb043e8023cd1bb67),
    (0x75a12988ca5b0a33, 0x5c5316b44d19347f, 0x1e4d790ec3943b92, 0x3fafeeb6d7757479),
    (0x21391abef7d4a8ea, 0x5127234c097ef45c, 0xd23c32ba5324a326, 0xadd5a66d4a17a344),
    (0x08c9f2afa63e1db5, 0x563c6b91983d5983, 0x4d608672a17cf84c, 0xf6c76e08cc3ee246),
    (0x5e76bcb1b333982f, 0x2ae6c4efa566d62b, 0x36d4c1bee8b6f406, 0x6321efbc1582ee74),
    (0x69c953f40d4ec1fd, 0x26585806c45a7da7, 0x16fae0061614c17e, 0x3f9d63283daf907e),
    (0x0cd29b00e3f2c9d2, 0x300cd4b730ceaa5f, 0x9832e0f216512a74, 0x9af8cee3d830eb0d),
    (0x9279f1b57b9ec54b, 0xd36886046ee651ff, 0x316796e6574d239b, 0x05750a17f3a6e6cc),
    (0xce6c3213d98176b1, 0x62a205f88452173c, 0x47154778b3cb2bf4, 0x486a9323825446ff),
    (0x65655e4e0758df38, 0x8e5086fc897cfcf2, 0x86ca0bd0442e7031, 0x4e477830a20940f0),
    (0x8338f7d139eea065, 0xbd3a2ce437e95ef7, 0x6ff8130126b29721, 0xe7de9fefd1ed44a3),
    (0xd992257615dfa08b, 0xbe42dc12f6f7853c, 0x7eb027ab7ceca7d8, 0xdea83eaada7d8d53),
    (0xd86902bd93ce25aa, 0xf908731afd43f65a, 0xa5194a17daef5fc0, 0x6a21fd4c33664d97),
    (0x701541db3198b435, 0x9b54cdedbb0f1eea, 0x72409751a163d09a, 0xe26f4791bf9d75f6),
)
_JH_SWAP_MASK = (0x5555555555555555, 0x3333333333333333, 0x0f0f0f0f0f0f0f0f,
                 0x00ff00ff00ff00ff, 0x0000ffff0000ffff, 0x00000000ffffffff)


def _jh_sl(x, a, c0, c1):
    """The S-boxes steered by constants c0, c1, then the linear layer, on words a[0..7] of x."""
    i0, i1, i2, i3, i4, i5, i6, i7 = a
    m0, m1, m2, m3, m4, m5, m6, m7 = x[i0], x[i1], x[i2], x[i3], x[i4], x[i5], x[i6], x[i7]
    m3 ^= M64
    m7 ^= M64
    m0 ^= ~m2 & c0
    m4 ^= ~m6 & c1
    t0 = c0 ^ (m0 & m1)
    t1 = c1 ^ (m4 & m5)
    m0 ^= m2 & m3
    m4 ^= m6 & m7
    m3 ^= ~m1 & m2
    m7 ^= ~m5 & m6
    m1 ^= m0 & m2
    m5 ^= m4 & m6
    m2 ^= m0 & ~m3
    m6 ^= m4 & ~m7
    m0 ^= m1 | m3
    m4 ^= m5 | m7
    m3 ^= m1 & m2
    m7 ^= m5 & m6
    m1 ^= t0 & m0
    m5 ^= t1 & m4
    m2 ^= t0
    m6 ^= t1
    m4 ^= m1
    m5 ^= m2
    m6 ^= m0 ^ m3
    m7 ^= m0
    m0 ^= m5
    m1 ^= m6
    m2 ^= m4 ^ m7
    m3 ^= m4
    x[i0], x[i1], x[i2], x[i3], x[i4], x[i5], x[i6], x[i7] = m0, m1, m2, m3, m4, m5, m6, m7


def _jh_compress(x, block):
    m = struct.unpack("<8Q", block)
    for i in range(8):
        x[i] ^= m[i]
    for r in range(42):
        c = _JH_RC[r]
        _jh_sl(x, (0, 4, 8, 12, 2, 6, 10, 14), c[0], c[2])
        _jh_sl(x, (1, 5, 9, 13, 3, 7, 11, 15), c[1], c[3])
        k = r % 7
        if k == 6:
            for i in (2, 6, 10, 14):
                x[i], x[i + 1] = x[i + 1], x[i]
        else:
            mask, n = _JH_SWAP_MASK[k], 1 << k
            for i in (2, 3, 6, 7, 10, 11, 14, 15):
                w = x[i]
                x[i] = ((w & mask) << n) | ((w >> n) & mask)
    for i in range(8):
        x[8 + i] ^= m[i]


def jh512(data):
    x = list(_JH_IV)
    blocks, fill = divmod(len(data), 64)
    zeros = 47 if fill == 0 else 111 - fill
    msg = bytes(data) + b"\x80" + bytes(zeros) + struct.pack(">QQ", blocks >> 55, (blocks * 512 + fill * 8) & M64)
    for off in range(0, len(msg), 64):
        _jh_compress(x, msg[off:off + 64])
    return struct.pack("<16Q", *x)[64:]


# ---- stage 6: keccak-512 ----------------------------------------------------

_KECCAK_RC = (
    0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000,
    0x000000000000808b, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
    0x000000000000008a, 0x0000000000000088, 0x0000000080008009, 0x000000008000000a,
    0x000000008000808b, 0x800000000000008b, 0x8000000000008089, 0x8000000000008003,
    0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
)
# For each row of five output lanes: the input lane and its rotation, in order.
_KECCAK_PI = (
    ((0, 0), (6, 44), (12, 43), (18, 21), (24, 14)),
    ((3, 28), (9, 20), (10, 3), (16, 45), (22, 61)),
    ((1, 1), (7, 6), (13, 25), (19, 8), (20, 18)),
    ((4, 27), (5, 36), (11, 10), (17, 15), (23, 56)),
    ((2, 62), (8, 55), (14, 39), (15, 41), (21, 2)),
)
_KECCAK_RATE = 72


def _keccak_f(a):
    for rc in _KECCAK_RC:
        c = [a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20] for x in range(5)]
        d = [c[(x + 4) % 5] ^ (((c[(x + 1) % 5] << 1) | (c[(x + 1) % 5] >> 63)) & M64) for x in range(5)]
        e = []
        for row in _KECCAK_PI:
            b = [_rotl64(a[i] ^ d[i % 5], r) for i, r in row]
            e.extend(b[x] ^ (~b[(x + 1) % 5] & b[(x + 2) % 5]) for x in range(5))
        e[0] ^= rc
        a = e
    return a


def keccak512(data):
    # The competition padding: 0x01 first, 0x80 last (0x81 when they share a byte).
    fill = len(data) % _KECCAK_RATE
    if fill == _KECCAK_RATE - 1:
        msg = bytes(data) + b"\x81"
    else:
        msg = bytes(data) + b"\x01" + bytes(_KECCAK_RATE - fill - 2) + b"\x80"
    a = [0] * 25
    for off in range(0, len(msg), _KECCAK_RATE):
        m = struct.unpack("<9Q", msg[off:off + _KECCAK_RATE])
        for i in range(9):
            a[i] ^= m[i]
        a = _keccak_f(a)
    return struct.pack("<8Q", *a[:8])


# ---- stage 7: luffa-512 -----------------------------------------------------

_LUFFA_IV = (
    (0x6d251e69, 0x44b051e0, 0x4eaa6fb4, 0xdbf78465, 0x6e292011, 0x90152df4, 0xee058139, 0xdef610bb),
    (0xc3b44b95, 0xd9d2f256, 0x70eee9a0, 0xde099fa3, 0x5d9b0557, 0x8fc944b3, 0xcf1ccf0e, 0x746cd581),
    (0xf7efc89d, 0x5dba5781, 0x04016ce5, 0xad659c05, 0x0306194f, 0x666d1836, 0x24aa230a, 0x8b264ae7),
    (0x858075d5, 0x36d79cce, 0xe571f7d7, 0x204b1f67, 0x35870c6a, 0x57e9e923, 0x14bcb808, 0x7cde72ce),
    (0x6c68e9be, 0x5ec41e22, 0xc825b7c7, 0xaffb4363, 0xf5df3999, 0x0fc688f1, 0xb07224cc, 0x03e86cea),
)
_LUFFA_RC = (
    ((0x303994a6, 0xe0337818), (0xc0e65299, 0x441ba90d), (0x6cc33a12, 0x7f34d442), (0xdc56983e, 0x9389217f),
     (0x1e00108f, 0xe5a8bce6), (0x7800423d, 0x5274baf4), (0x8f5b7882, 0x26889ba7), (0x96e1db12, 0x9a226e9d)),
    ((0xb6de10ed, 0x01685f3d), (0x70f47aae, 0x05a17cf4), (0x0707a3d4, 0xbd09caca), (0x1c1e8f51, 0xf4272b28),
     (0x707a3d45, 0x144ae5cc), (0xaeb28562, 0xfaa7ae2b), (0xbaca1589, 0x2e48f1c1), (0x40a46f3e, 0xb923c704)),
    ((0xfc20d9d2, 0xe25e72c1), (0x34552e25, 0xe623bb72), (0x7ad8818f, 0x5c58a4a4), (0x8438764a, 0x1e38e2e7),
     (0xbb6de032, 0x78e38b9d), (0xedb780c8, 0x27586719), (0xd9847356, 0x36eda57f), (0xa2c78434, 0x703aace7)),
    ((0xb213afa5, 0xe028c9bf), (0xc84ebe95, 0x44756f91), (0x4e608a22, 0x7e8fce32), (0x56d858fe, 0x956548be),
     (0x343b138f, 0xfe191be2), (0xd0ec4e3d, 0x3cb226e5), (0x2ceb4882, 0x5944a28e), (0xb3ad2208, 0xa1c4c355)),
    ((0xf0d2e9e3, 0x5090d577), (0xac11d7fa, 0x2d1925ab), (0x1bcb66f2, 0xb46496ac), (0x6f2d9bc9, 0xd1925ab0),
     (0x78602649, 0x29131ab6), (0x8edae952, 0x0fc053c3), (0x3b6ba548, 0x3f014f0c), (0xedae9520, 0xfc053c31)),
)


def _rotl32(x, n):
    n &= 31
    return ((x << n) | (x >> (32 - n))) & M32 if n else x


def _luffa_double(a):
    """Multiplication by 2 in the ring of eight 32-bit words."""
    t = a[7]
    return [t, a[0] ^ t, a[1], a[2] ^ t, a[3] ^ t, a[4], a[5], a[6]]


def _xor8(a, b):
    return [a[i] ^ b[i] for i in range(8)]


def _luffa_subcrumb(a0, a1, a2, a3):
    t = a0
    a0 |= a1
    a2 ^= a3
    a1 ^= M32
    a0 ^= a3
    a3 &= t
    a1 ^= a3
    a3 ^= a2
    a2 &= a0
    a0 ^= M32
    a2 ^= a1
    a1 |= a3
    t ^= a1
    a3 ^= a2
    a2 &= a1
    a1 ^= a0
    return t, a1, a2, a3


def _luffa_steps(v, j):
    x0, x1, x2, x3 = v[0], v[1], v[2], v[3]
    x4, x5, x6, x7 = (_rotl32(w, j) for w in v[4:])
    for c0, c1 in _LUFFA_RC[j]:
        x0, x1, x2, x3 = _luffa_subcrumb(x0, x1, x2, x3)
        x5, x6, x7, x4 = _luffa_subcrumb(x5, x6, x7, x4)
        words = [x0, x1, x2, x3, x4, x5, x6, x7]
        for i in range(4):
            u, w = words[i], words[i + 4]
            w ^= u
            u = _rotl32(u, 2) ^ w
            w = _rotl32(w, 14) ^ u
            u = _rotl32(u, 10) ^ w
            w = _rotl32(w, 1)
            words[i], words[i + 4] = u, w
        x0, x1, x2, x3, x4, x5, x6, x7 = words
        x0 ^= c0
        x4 ^= c1
    return [x0, x1, x2, x3, x4, x5, x6, x7]


def _luffa_round(v, block):
    m = list(struct.unpack(">8I", block))
    t = v[0]
    for j in range(1, 5):
        t = _xor8(t, v[j])
    t = _luffa_double(t)
    v = [_xor8(w, t) for w in v]
    b = _xor8(_luffa_double(v[0]), v[1])
    v1 = _xor8(_luffa_double(v[1]), v[2])
    v2 = _xor8(_luffa_double(v[2]), v[3])
    v3 = _xor8(_luffa_double(v[3]), v[4])
    v4 = _xor8(_luffa_double(v[4]), v[0])
    nb = _xor8(_luffa_double(b), v4)
    v4 = _xor8(_luffa_double(v4), v3)
    v3 = _xor8(_luffa_double(v3), v2)
    v2 = _xor8(_luffa_double(v2), v1)
    v1 = _xor8(_luffa_double(v1), b)
    v = [nb, v1, v2, v3, v4]
    for j in range(5):
        v[j] = _xor8(v[j], m)
        m = _luffa_double(m)
    return [_luffa_steps(v[j], j) for j in range(5)]


def luffa512(data):
    v = [list(w) for w in _LUFFA_IV]
    whole = len(data) // 32 * 32
    for off in range(0, whole, 32):
        v = _luffa_round(v, data[off:off + 32])
    tail = data[whole:]
    v = _luffa_round(v, bytes(tail) + b"\x80" + bytes(31 - len(tail)))
    out = b""
    for _ in range(2):
        v = _luffa_round(v, bytes(32))
        out += struct.pack(">8I", *[v[0][i] ^ v[1][i] ^ v[2][i] ^ v[3][i] ^ v[4][i] for i in range(8)])
    return out


# ---- stage 8: cubehash-512 --------------------------------------------------

_CUBE_IV = (
    0x2aea2a61, 0x50f494d4, 0x2d538b8b, 0x4167d83e, 0x3fee2313, 0xc701cf8c, 0xcc39968e, 0x50ac5695,
    0x4d42c787, 0xa647a8b3, 0x97cf0bef, 0x825b4537, 0xeef864d2, 0xf22090c4, 0xd0e5cd33, 0xa23911ae,
    0xfcd398d9, 0x148fe485, 0x1b017bef, 0xb6444532, 0x6a536159, 0x2ff5781c, 0x91fa7934, 0x0dbadea9,
    0xd65c8a2b, 0xa5a70e75, 0xb1c62456, 0xbc796576, 0x1921c8f7, 0xe7989af1, 0x7795d246, 0xd43e3b44,
)


def _lanes(word):
    """A 512-bit integer holding word in each of its sixteen 32-bit lanes."""
    return sum(word << (32 * i) for i in range(16))


# Each half of the state is one integer, word i in bits 32i..32i+31, so a round is a few
# operations on 512-bit integers rather than 32 on words: lane-wise sums keep each lane's carry
# out of the next, rotations mask what crosses a lane, and the word swaps (i ^ 8, i ^ 4, i ^ 2,
# i ^ 1) exchange the halves of 512-, 256-, 128- and 64-bit pieces.
_CUBE_LOW31, _CUBE_TOP = _lanes(0x7fffffff), _lanes(0x80000000)
_CUBE_ALL = (1 << 512) - 1
_CUBE_HALVES = {n: sum(((1 << n) - 1) << (2 * n * k) for k in range(256 // n)) for n in (128, 64, 32)}
_CUBE_ROT7 = (_lanes((M32 << 7) & M32), _lanes((1 << 7) - 1))
_CUBE_ROT11 = (_lanes((M32 << 11) & M32), _lanes((1 << 11) - 1))


def _cube_rounds(a, b, count):
    """count rounds on the halves a = x0..x15 and b = x16..x31."""
    low31, top = _CUBE_LOW31, _CUBE_TOP
    s4, s2, s1 = _CUBE_HALVES[128], _CUBE_HALVES[64], _CUBE_HALVES[32]
    h7, l7 = _CUBE_ROT7
    h11, l11 = _CUBE_ROT11
    for _ in range(count):
        b = ((a & low31) + (b & low31)) ^ ((a ^ b) & top)
        a = ((a >> 256) | (a << 256)) & _CUBE_ALL
        a = (((a << 7) & h7) | ((a >> 25) & l7)) ^ b
        b = ((b >> 64) & s2) | ((b << 64) & (s2 << 64))
        b = ((a & low31) + (b & low31)) ^ ((a ^ b) & top)
        a = ((a >> 128) & s4) | ((a << 128) & (s4 << 128))
        a = (((a << 11) & h11) | ((a >> 21) & l11)) ^ b
        b = ((b >> 32) & s1) | ((b << 32) & (s1 << 32))
    return a, b


def cubehash512(data):
    iv = b"".join(struct.pack("<I", w) for w in _CUBE_IV)
    a, b = int.from_bytes(iv[:64], "little"), int.from_bytes(iv[64:], "little")
    whole = len(data) // 32 * 32
    tail = data[whole:]
    msg = bytes(data[:whole]) + bytes(tail) + b"\x80" + bytes(31 - len(tail))
    for off in range(0, len(msg), 32):
        a ^= int.from_bytes(msg[off:off + 32], "little")
        a, b = _cube_rounds(a, b, 16)
    b ^= 1 << (32 * 15)
    a, b = _cube_rounds(a, b, 160)
    return a.to_bytes(64, "little")


# ---- one AES round without its key, on four little-endian columns (stages 9 and 11)

def _aes_tables():
    t0 = [_gf_mul(s, 2) | s << 8 | s << 16 | _gf_mul(s, 3) << 24 for s in SBOX]
    return tuple(tuple(((c << (8 * r)) | (c >> (32 - 8 * r))) & M32 if r else c for c in t0) for r in range(4))


_AES_T = _aes_tables()


def _aes_round(w0, w1, w2, w3):
    T0, T1, T2, T3 = _AES_T
    return (T0[w0 & 0xff] ^ T1[w1 >> 8 & 0xff] ^ T2[w2 >> 16 & 0xff] ^ T3[w3 >> 24],
            T0[w1 & 0xff] ^ T1[w2 >> 8 & 0xff] ^ T2[w3 >> 16 & 0xff] ^ T3[w0 >> 24],
            T0[w2 & 0xff] ^ T1[w3 >> 8 & 0xff] ^ T2[w0 >> 16 & 0xff] ^ T3[w1 >> 24],
            T0[w3 & 0xff] ^ T1[w0 >> 8 & 0xff] ^ T2[w1 >> 16 & 0xff] ^ T3[w2 >> 24])


# ---- stage 9: shavite-512 ---------------------------------------------------

_SHAVITE_IV = (
    0x72fccdd8, 0x79ca4727, 0x128a077b, 0x40d55aec, 0xd1901a06, 0x430ae307, 0xb29f5cd1, 0xdf07fbfc,
    0x8e45d73d, 0x681ab538, 0xbde86578, 0xdd577e47, 0xe275eade, 0x502d9fcd, 0xb9357178, 0x022a4b9a,
)
# Where the counter words enter the key schedule: position, then the counter word xored into
# each of the four key words (the last one complemented).
_SHAVITE_COUNTER_AT = {32: (0, 1, 2, 3), 164: (3, 2, 1, 0), 316: (2, 3, 0, 1), 440: (1, 0, 3, 2)}


def _shavite_compress(h, block, c):
    rk = list(struct.unpack("<32I", block)) + [0] * (448 - 32)
    for i in range(1, 14):
        base = 32 * i
        if i & 1:
            for p in range(base, base + 32, 4):
                w = _aes_round(rk[p - 31], rk[p - 30], rk[p - 29], rk[p - 32])
                for k in range(4):
                    rk[p + k] = w[k] ^ rk[p - 4 + k]
                at = _SHAVITE_COUNTER_AT.get(p)
                if at:
                    for k in range(4):
                        rk[p + k] ^= c[at[k]] ^ (M32 if k == 3 else 0)
        else:
            for p in range(base, base + 32):
                rk[p] = rk[p - 32] ^ rk[p - 7]
    p = [list(h[4 * b:4 * b + 4]) for b in range(4)]
    for i in range(14):
        p0, p1, p2, p3 = (p[(n - i % 4) % 4] for n in (4, 5, 6, 7))
        for src, dst, off in ((p1, p0, 32 * i), (p3, p2, 32 * i + 16)):
            a, b, cc, d = src
            for g in range(4):
                k = off + 4 * g
                a, b, cc, d = _aes_round(a ^ rk[k], b ^ rk[k + 1], cc ^ rk[k + 2], d ^ rk[k + 3])
            dst[0] ^= a
            dst[1] ^= b
            dst[2] ^= cc
            dst[3] ^= d
    return [h[4 * b + k] ^ p[(b + 2) % 4][k] for b in range(4) for k in range(4)]


def _counter_words(bits):
    return [(bits >> (32 * i)) & M32 for i in range(4)]


def shavite512(data):
    h = list(_SHAVITE_IV)
    blocks, fill = divmod(len(data), 128)
    for i in range(blocks):
        h = _shavite_compress(h, data[128 * i:128 * i + 128], _counter_words(1024 * (i + 1)))
    total = 8 * len(data)
    tail = (struct.pack("<4I", *_counter_words(total)) + struct.pack("<H", 512))
    # The block that ends with the length and holds no message bits is compressed with counter 0.
    if fill == 0:
        h = _shavite_compress(h, b"\x80" + bytes(109) + tail, _counter_words(0))
    elif fill < 110:
        h = _shavite_compress(h, bytes(data[128 * blocks:]) + b"\x80" + bytes(109 - fill) + tail,
                              _counter_words(total))
    else:
        h = _shavite_compress(h, bytes(data[128 * blocks:]) + b"\x80" + bytes(127 - fill), _counter_words(total))
        h = _shavite_compress(h, bytes(110) + tail, _counter_words(0))
    return struct.pack("<16I", *h)


# ---- stage 10: simd-512 -----------------------------------------------------

_SIMD_IV = (
    0x0ba16b95, 0x72f999ad, 0x9fecc2ae, 0xba3264fc, 0x5e894929, 0x8e9f30e5, 0x2f1daa37, 0xf0f2c558,
    0xac506643, 0xa90635a5, 0xe25b878b, 0xaab7878f, 0x88817f7a, 0x0a02892b, 0x559a7550, 0x598f657e,
    0x7eef60a1, 0x6b70e3e8, 0x9c1714d1, 0xb958e2a8, 0xab02675e, 0xed1c014f, 0xcd8d65bb, 0xfdb7a257,
    0x09254899, 0xd699c7bc, 0x9019b6dc, 0x2b9022e4, 0x8fa14956, 0x21bf9bd3, 0xb94d0943, 0x6ffddc22,
)
_SIMD_TWIDDLE = tuple(tuple(pow(41, i * j, 257) for j in range(16)) for i in range(16))


def _simd_offsets():
    a, b, plain, last = 1, 1, [], []
    for _ in range(256):
        plain.append(a)
        last.append((a + b) % 257)
        a = a * 163 % 257
        b = b * 40 % 257
    return tuple(plain), tuple(last)


_SIMD_OFFSET = _simd_offsets()
_REV4 = tuple(int("{:04b}".format(i)[::-1], 2) for i in range(16))
_SIMD_GROUPS = (4, 6, 0, 2, 7, 5, 3, 1, 15, 11, 12, 8, 9, 13, 10, 14,
                17, 18, 23, 20, 22, 21, 16, 19, 30, 24, 25, 31, 27, 29, 28, 26)
_SIMD_ROT = ((3, 23, 17, 27), (28, 19, 22, 7), (29, 9, 15, 5), (4, 13, 10, 25))
_SIMD_FINAL_ROT = ((4, 13), (13, 10), (10, 25), (25, 4))
_SIMD_PERM = (1, 6, 2, 3, 5, 7, 4)
# (index, partner, shift) of each butterfly of the 16-point transform, level by level.
_SIMD_BUTTERFLIES = tuple((i + k, i + k + n // 2, 16 * k // n)
                          for n in (2, 4, 8, 16) for k in range(n // 2) for i in range(0, 16, n))


def _simd_reduce(x):
    return (x & 255) - (x >> 8)


def _simd_ntt16(a):
    """The radix-2 rows of the transform on 16 vectors (lists) of values, in place."""
    width = len(a[0])
    for p, q, s in _SIMD_BUTTERFLIES:
        u, w = a[p], a[q]
        v = [_simd_reduce(w[e] << s) for e in range(width)]
        a[p] = [u[e] + v[e] for e in range(width)]
        a[q] = [u[e] - v[e] for e in range(width)]


def _simd_expand(block, final):
    rows = [[0] * 16 for _ in range(16)]
    for j1 in range(8):
        rows[_REV4[j1]] = list(block[16 * j1:16 * j1 + 16])
    _simd_ntt16(rows)
    t = [[_simd_reduce(rows[i][j] * _SIMD_TWIDDLE[i][j]) for j in range(16)] for i in range(16)]
    cols = [None] * 16
    for j in range(16):
        cols[_REV4[j]] = [t[i][j] for i in range(16)]
    _simd_ntt16(cols)
    off = _SIMD_OFFSET[final]
    y = []
    for i2 in range(16):
        for e in range(16):
            v = _simd_reduce(_simd_reduce(cols[i2][e])) + off[16 * i2 + e]
            if v < 0:
                v += 257
            if v > 256:
                v -= 257
            if v > 128:
                v -= 257
            y.append(v)
    return y


def _simd_words(lo, hi, mul):
    """Eight 32-bit words whose halves are the 16-bit products lo[j] * mul and hi[j] * mul."""
    return [((lo[j] * mul) & 0xffff) | (((hi[j] * mul) & 0xffff) << 16) for j in range(8)]


def _simd_compress(h, block, final):
    y = _simd_expand(block, final)
    w = []
    for t in range(32):
        g = _SIMD_GROUPS[t]
        if t < 16:
            w.append(_simd_words(y[16 * g:16 * g + 16:2], y[16 * g + 1:16 * g + 16:2], 185))
        else:
            # Words 16..23 pair the even values of a group with those of the group 128 on,
            # words 24..31 the odd ones.
            base = 16 * (g - (16 if t < 24 else 24)) + (0 if t < 24 else 1)
            w.append(_simd_words(y[base:base + 16:2], y[base + 128:base + 144:2], 233))
    m = struct.unpack("<32I", block)
    a = [h[j] ^ m[j] for j in range(8)]
    b = [h[8 + j] ^ m[8 + j] for j in range(8)]
    c = [h[16 + j] ^ m[16 + j] for j in range(8)]
    d = [h[24 + j] ^ m[24 + j] for j in range(8)]
    for t in range(36):
        if t < 32:
            i = t % 8
            r, s, maj, wt = _SIMD_ROT[t // 8][i % 4], _SIMD_ROT[t // 8][(i + 1) % 4], i >= 4, w[t]
        else:
            (r, s), maj, wt = _SIMD_FINAL_ROT[t - 32], False, h[8 * (t - 32):8 * (t - 32) + 8]
        perm = _SIMD_PERM[t % 7]
        rot = [((x << r) | (x >> (32 - r))) & M32 for x in a]
        na = []
        for j in range(8):
            aj, bj, cj = a[j], b[j], c[j]
            f = ((aj & bj) | (cj & (aj | bj))) if maj else (((bj ^ cj) & aj) ^ cj)
            x = (d[j] + wt[j] + f) & M32
            na.append(((((x << s) | (x >> (32 - s))) & M32) + rot[j ^ perm]) & M32)
        a, b, c, d = na, rot, b, c
    return a + b + c + d


def simd512(data):
    h = list(_SIMD_IV)
    blocks, fill = divmod(len(data), 128)
    for i in range(blocks):
        h = _simd_compress(h, data[128 * i:128 * i + 128], 0)
    if fill:
        h = _simd_compress(h, bytes(data[128 * blocks:]) + bytes(128 - fill), 0)
    h = _simd_compress(h, struct.pack("<Q", 8 * len(data)) + bytes(120), 1)
    return struct.pack("<16I", *h[:16])


# ---- stage 11: echo-512 -----------------------------------------------------

def _xtime4(x):
    return ((x & 0x7f7f7f7f) << 1) ^ (((x >> 7) & 0x01010101) * 0x1b)


def _echo_compress(v, block, counter):
    m = struct.unpack("<32I", block)
    w = [list(v[4 * i:4 * i + 4]) for i in range(8)] + [list(m[4 * i:4 * i + 4]) for i in range(8)]
    k = counter
    for _ in range(10):
        for i in range(16):
            x0, x1, x2, x3 = _aes_round(*w[i])
            x0, x1, x2, x3 = _aes_round(x0 ^ (k & M32), x1 ^ (k >> 32 & M32), x2 ^ (k >> 64 & M32), x3 ^ (k >> 96))
            w[i] = [x0, x1, x2, x3]
            k = (k + 1) & ((1 << 128) - 1)
        w = [w[(i & 3) + 4 * (((i & 3) + (i >> 2)) & 3)] for i in range(16)]
        for j in range(0, 16, 4):
            a, b, c, d = w[j], w[j + 1], w[j + 2], w[j + 3]
            for q in range(4):
                s = a[q] ^ b[q] ^ c[q] ^ d[q]
                ab, bc, cd, da = a[q] ^ b[q], b[q] ^ c[q], c[q] ^ d[q], d[q] ^ a[q]
                a[q] ^= s ^ _xtime4(ab)
                b[q] ^= s ^ _xtime4(bc)
                c[q] ^= s ^ _xtime4(cd)
                d[q] ^= s ^ _xtime4(da)
    return [v[4 * i + q] ^ m[4 * i + q] ^ w[i][q] ^ w[i + 8][q] for i in range(8) for q in range(4)]


def echo512(data):
    v = [512 if i % 4 == 0 else 0 for i in range(32)]
    blocks, fill = divmod(len(data), 128)
    for i in range(blocks):
        v = _echo_compress(v, data[128 * i:128 * i + 128], 1024 * (i + 1))
    total = 8 * len(data)
    # The block that holds no message bits runs with counter 0.
    counter = total if fill else 0
    buf = bytes(data[128 * blocks:]) + b"\x80" + bytes(127 - fill)
    trailer = struct.pack("<H", 512) + total.to_bytes(16, "little")
    if fill + 1 > 110:
        v = _echo_compress(v, buf, counter)
        buf, counter = bytes(128), 0
    v = _echo_compress(v, buf[:110] + trailer, counter)
    return struct.pack("<16I", *v[:16])


# ---- the chain --------------------------------------------------------------

STAGES = (blake512, bmw512, groestl512, skein512, jh512, keccak512,
          luffa512, cubehash512, shavite512, simd512, echo512)


def x11_hash(data):
    """The 32-byte chain hash of data, in the byte order the node stores it (shown reversed)."""
    for stage in STAGES:
        data = stage(data)
    return data[:32]
