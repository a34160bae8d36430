#ifndef VESK_NODE_MIXLISTHOOKS_H
#define VESK_NODE_MIXLISTHOOKS_H

// The masternode list's part of the mixing hooks: the lookups a mixing session and a mixing
// broadcast need, the queue counter, and the list's periodic work.

class CMasternodeMan;

/** Fills the list's hooks from man, keeping every other hook as installed. */
void InstallMixingListHooks(CMasternodeMan& man);

#endif // VESK_NODE_MIXLISTHOOKS_H
