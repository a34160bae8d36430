#ifndef VESK_INIT_LISTVIEWS_H
#define VESK_INIT_LISTVIEWS_H

// What governance, mixing and the instant locks ask of the masternode list, answered from one
// list in one place: lookups, counts, ranks, marks, bans and the list's periodic work.

class CMasternodeMan;

/** Fills the list's answers into the governance view, the mixing hooks and the instant locks'
 *  view, keeping every other answer as installed. */
void InstallFeatureListViews(CMasternodeMan& man);

#endif // VESK_INIT_LISTVIEWS_H
