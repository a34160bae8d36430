// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#ifndef VESK_APP_APPINIT_H
#define VESK_APP_APPINIT_H

#include <string>

/** Start-up of the application layer for the network ("main", "test" or "regtest"): selects its
 *  fixed addresses and hands the relay policy the codec's asset payload test. Runs once, after the
 *  network is chosen and before any transaction is checked; false for an unknown network. */
bool InitAppLayer(const std::string& network);

#endif // VESK_APP_APPINIT_H
