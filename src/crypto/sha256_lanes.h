#ifndef VESK_CRYPTO_SHA256_LANES_H
#define VESK_CRYPTO_SHA256_LANES_H

// Double SHA-256 of several 64-byte messages at once, one message per 32-bit vector lane.
// Included only by the files built for one instruction set; everything here has internal
// linkage so that the copies built with different flags never meet at link time.
//
// Ops provides: V, Add, Xor, And, Or, Shr<n>, Shl<n>, Set1, Load(in, word), Store(out, state).
// The byte-order helpers of crypto/common.h are safe here because they have internal linkage.

#include <crypto/common.h>
#include <crypto/sha256_internal.h>

namespace {

using namespace sha256_detail;

template <typename Ops>
struct Sha256Lanes {
    using V = typename Ops::V;

    template <int N>
    static V Ror(V x) { return Ops::Or(Ops::template Shr<N>(x), Ops::template Shl<32 - N>(x)); }

    static V BigSigma0(V x) { return Ops::Xor(Ops::Xor(Ror<2>(x), Ror<13>(x)), Ror<22>(x)); }
    static V BigSigma1(V x) { return Ops::Xor(Ops::Xor(Ror<6>(x), Ror<11>(x)), Ror<25>(x)); }
    static V SmallSigma0(V x) { return Ops::Xor(Ops::Xor(Ror<7>(x), Ror<18>(x)), Ops::template Shr<3>(x)); }
    static V SmallSigma1(V x) { return Ops::Xor(Ops::Xor(Ror<17>(x), Ror<19>(x)), Ops::template Shr<10>(x)); }
    static V Ch(V x, V y, V z) { return Ops::Xor(z, Ops::And(x, Ops::Xor(y, z))); }
    static V Maj(V x, V y, V z) { return Ops::Or(Ops::And(x, y), Ops::And(z, Ops::Or(x, y))); }

    __attribute__((always_inline)) static void Round(V a, V b, V c, V& d, V e, V f, V g, V& h, V wk)
    {
        V t1 = Ops::Add(Ops::Add(h, BigSigma1(e)), Ops::Add(Ch(e, f, g), wk));
        V t2 = Ops::Add(BigSigma0(a), Maj(a, b, c));
        d = Ops::Add(d, t1);
        h = Ops::Add(t1, t2);
    }

    // Eight rounds starting at round i; wk(i) yields message word plus constant.
    template <typename WK>
    __attribute__((always_inline)) static void Rounds8(V* s, int i, WK&& wk)
    {
        V& a = s[0]; V& b = s[1]; V& c = s[2]; V& d = s[3];
        V& e = s[4]; V& f = s[5]; V& g = s[6]; V& h = s[7];
        Round(a, b, c, d, e, f, g, h, wk(i + 0));
        Round(h, a, b, c, d, e, f, g, wk(i + 1));
        Round(g, h, a, b, c, d, e, f, wk(i + 2));
        Round(f, g, h, a, b, c, d, e, wk(i + 3));
        Round(e, f, g, h, a, b, c, d, wk(i + 4));
        Round(d, e, f, g, h, a, b, c, wk(i + 5));
        Round(c, d, e, f, g, h, a, b, wk(i + 6));
        Round(b, c, d, e, f, g, h, a, wk(i + 7));
    }

    // 64 rounds over the message words w[0..15] (overwritten by the schedule), added into s.
    __attribute__((always_inline)) static void Block(V* s, V* w)
    {
        V t[8];
        for (int i = 0; i < 8; ++i) t[i] = s[i];
        auto wk = [w](int i) {
            if (i >= 16) {
                w[i & 15] = Ops::Add(Ops::Add(w[i & 15], SmallSigma1(w[(i - 2) & 15])),
                                     Ops::Add(w[(i - 7) & 15], SmallSigma0(w[(i - 15) & 15])));
            }
            return Ops::Add(w[i & 15], Ops::Set1(K[i]));
        };
#pragma GCC unroll 8
        for (int i = 0; i < 64; i += 8) Rounds8(t, i, wk);
        for (int i = 0; i < 8; ++i) s[i] = Ops::Add(s[i], t[i]);
    }

    static void D64(unsigned char* out, const unsigned char* in)
    {
        V s[8], w[16];
        for (int i = 0; i < 8; ++i) s[i] = Ops::Set1(IV[i]);
        for (int i = 0; i < 16; ++i) w[i] = Ops::Load(in, i);
        Block(s, w);

        V t[8];
        for (int i = 0; i < 8; ++i) t[i] = s[i];
        auto pad = [](int i) { return Ops::Set1(PAD64_WK.v[i]); };
#pragma GCC unroll 8
        for (int i = 0; i < 64; i += 8) Rounds8(t, i, pad);
        for (int i = 0; i < 8; ++i) w[i] = Ops::Add(s[i], t[i]);

        for (int i = 0; i < 8; ++i) w[8 + i] = Ops::Set1(PAD32_TAIL[i]);
        for (int i = 0; i < 8; ++i) s[i] = Ops::Set1(IV[i]);
        Block(s, w);
        Ops::Store(out, s);
    }
};

} // namespace

#endif // VESK_CRYPTO_SHA256_LANES_H
