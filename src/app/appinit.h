#ifndef VESK_APP_APPINIT_H
#define VESK_APP_APPINIT_H

class CChainParams;

/** Start-up of the application layer for the selected network: selects its fixed addresses.
 *  Runs once, after the network is chosen and before any transaction is checked. */
void InitAppLayer(const CChainParams& params);

/** Hands the relay policy the codec's asset payload test (the wiring calls it). */
void InstallAssetPayloadRecogniser();

#endif // VESK_APP_APPINIT_H
