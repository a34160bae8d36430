/*
 * Starts the curve contexts on the first call and keeps the verification handle until exit.
 */
#include <bench/elliptic_curve.h>

#include <key/key.h>
#include <key/pubkey.h>

#include <memory>

void EnsureEllipticCurve()
{
    static const std::unique_ptr<CVerifyContextHandle> handle = [] {
        StartEllipticCurve();
        return std::make_unique<CVerifyContextHandle>();
    }();
}
