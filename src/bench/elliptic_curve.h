#ifndef VESK_BENCH_ELLIPTIC_CURVE_H
#define VESK_BENCH_ELLIPTIC_CURVE_H

/**
 * Starts the signing and verification contexts once for the whole run, as the node does between
 * start-up and shutdown; every benchmark that signs or verifies calls it first.
 */
void EnsureEllipticCurve();

#endif // VESK_BENCH_ELLIPTIC_CURVE_H
