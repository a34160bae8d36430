#ifndef VESK_MASTERNODE_MNCONF_H
#define VESK_MASTERNODE_MNCONF_H

// The operator's list of masternodes run from this wallet, "masternode.conf" (-mnconf).

#include <primitives/transaction.h>

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

/** One line of the file: five texts kept as written. */
struct CMasternodeConfigEntry {
    std::string strAlias;
    std::string strAddress;
    std::string strPrivateKey;
    std::string strCollateralTxid;
    std::string strCollateralIndex;

    /** The collateral the line names, read as the list reads it (an index that does not parse is 0). */
    COutPoint CollateralOutpoint() const;
};

class CMasternodeConfFile
{
public:
    /**
     * Reads the file at the path (-mnconf inside the network's data directory when none is given).
     * A missing file is created, readable by its owner only, with a commented template. False with
     * the explanation in strErr when a line does not parse or names a port the network refuses.
     */
    bool Load(std::string& strErr);
    bool Load(const boost::filesystem::path& path, std::string& strErr);

    void AddEntry(const std::string& strAlias, const std::string& strAddress, const std::string& strPrivateKey,
                  const std::string& strCollateralTxid, const std::string& strCollateralIndex);
    const std::vector<CMasternodeConfigEntry>& GetEntries() const { return m_entries; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    void Clear() { m_entries.clear(); }

private:
    std::vector<CMasternodeConfigEntry> m_entries;
};

/** Filled once at start-up before other threads run; read-only afterwards. */
extern CMasternodeConfFile masternodeConfFile;

/** The three comment lines a missing file is created with. */
std::string MasternodeConfTemplate();

/** Whether users other than the owner may read the file (it holds private keys); false when it is missing. */
bool IsReadableByOthers(const boost::filesystem::path& path);

#endif // VESK_MASTERNODE_MNCONF_H
