#ifndef VESK_CANDY_CANDYTABLES_H
#define VESK_CANDY_CANDYTABLES_H

#include <util/sync.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include <boost/filesystem/path.hpp>

/**
 * The candy tables in the folder "height": all.dat (balance of every address), one
 * "<height>.change" per candy height (net changes since that height) and detail.dat (one
 * record per block from the fork height on). The formats are fixed byte for byte: the shipped
 * archive holds such files.
 */

/** 48 bytes: a NUL-padded base58 address, 4 pad bytes, a little-endian amount. */
struct AddressAmountRecord {
    static constexpr size_t SIZE = 48;
    static constexpr size_t ADDRESS_SIZE = 36;
    char szAddress[ADDRESS_SIZE] = {};
    unsigned char pad[4] = {};
    int64_t nAmount = 0;

    void SetAddress(const std::string& address);
    std::string Address() const;
    void Encode(unsigned char out[SIZE]) const;
    void Decode(const unsigned char in[SIZE]);
};

/** 32 bytes, little-endian: height, last candy height, change, filter amount, candy flag, 7 pad bytes. */
struct DetailRecord {
    static constexpr size_t SIZE = 32;
    int32_t nHeight = 0;
    int32_t nLastCandyHeight = 0;
    int64_t nChangeAmount = 0;
    int64_t nFilterAmount = 0;
    bool fCandy = false;

    void Encode(unsigned char out[SIZE]) const;
    void Decode(const unsigned char in[SIZE]);
};

/** Held by the writer while it changes the tables and by balance lookups while they read them. */
extern Mutex cs_heightFiles;

/** The folder "height" of the data directory; a test may point it elsewhere (empty: back to the default). */
boost::filesystem::path GetHeightDirectory();
void SetHeightDirectoryForTesting(const boost::filesystem::path& dir);

/** Last height covered by detail.dat (fork height - 1 when empty); throws when the file is missing. */
int GetDetailFileLastHeight();
/** The same for the detail.dat of another folder of tables (the unpacked archive of a reset). */
int GetDetailFileLastHeight(const boost::filesystem::path& folder);

/** 0 found, 1 not found (index: insert position), 2 past the last record (index: count), -1 error. */
int BinarySearchFromFile(FILE* file, const std::string& address, int64_t& amount, int* index);
/** Writes to target the records of source with the changes applied; records reaching 0 are dropped. */
bool MergeFileAndMap(const std::string& source, const std::map<std::string, int64_t>& changes, const std::string& target);
/**
 * Applies the changes to a table file: merged into path + ".temp", forced to disk, then renamed
 * over the table in one step, so the table is always whole, old or new.
 */
bool WriteChangeFile(const std::string& path, const std::map<std::string, int64_t>& changes);
/** Searches a table of the folder; a missing file is an empty table (0, amount untouched). */
int SearchAddressInHeightFile(const std::string& fileName, const std::string& address, int64_t& amount);

#endif // VESK_CANDY_CANDYTABLES_H
