#ifndef VESK_P2P_SENDALERT_H
#define VESK_P2P_SENDALERT_H

// The alert sender: with the alert private key, a node signs and broadcasts one fixed upgrade
// alert (-sendalert) or only prints it (-printalert).

class CAlert;
class CConnman;

/** The site named in the upgrade alert's status-bar text. */
static const char* const ALERT_UPGRADE_SITE = "https://vesk.example";

/**
 * Takes -alertkey out of the option maps at start-up: the text is decoded into locked memory
 * and wiped wherever the options kept it. Logs a warning when the key came from the command
 * line (other users see it in the process list) or from a configuration file that others may
 * read. The key itself is never logged.
 */
void TakeAlertKeyOption();
/** Drops the key taken by TakeAlertKeyOption. */
void ForgetAlertKey();

/** Clears the alert and fills in the fixed upgrade alert. */
void FillUpgradeAlert(CAlert& alert);

/** Once per run: builds, signs, checks and prints the upgrade alert, and with -sendalert sends it. */
void ThreadSendAlert(CConnman& connman);

#endif // VESK_P2P_SENDALERT_H
