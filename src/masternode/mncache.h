#ifndef VESK_MASTERNODE_MNCACHE_H
#define VESK_MASTERNODE_MNCACHE_H

#include <boost/filesystem.hpp>

#include <string>

class CMasternodeMan;

/**
 * "mncache.dat": magic text, the network's message start, the list, and a double SHA-256 of
 * everything before it. Same calls as the other flat-file caches, so that one frame can take
 * over the list's file.
 */
class CMasternodeCacheFile
{
public:
    enum ReadResult {
        Ok = 0,
        FileError = 1,
        HashReadError = 2,
        IncorrectHash = 3,
        IncorrectMagicMessage = 4,
        IncorrectMagicNumber = 5,
        IncorrectFormat = 6,
    };

    CMasternodeCacheFile(const std::string& strFilenameIn, const std::string& strMagicMessageIn);
    /** Reads into a path other than the data directory's (tests). */
    CMasternodeCacheFile(const boost::filesystem::path& pathIn, const std::string& strFilenameIn,
                         const std::string& strMagicMessageIn);

    ReadResult Read(CMasternodeMan& man, bool fDryRun = false) const;
    bool Write(const CMasternodeMan& man) const;
    /** Start-up: true unless the file is there but damaged, foreign or of another network. */
    bool Load(CMasternodeMan& man) const;
    /** Shutdown: never overwrites a file it cannot read as its own. */
    bool Dump(const CMasternodeMan& man) const;

    const boost::filesystem::path& Path() const { return pathCache; }

private:
    boost::filesystem::path pathCache;
    std::string strFilename;
    std::string strMagicMessage;
};

#endif // VESK_MASTERNODE_MNCACHE_H
