/*
 * Keeps address amounts in binary files of fixed-size records sorted by address, and turns a table
 * into its successor by merging in a sorted map of changes. Lookups binary-search the open file,
 * and the merge uses the same search to find where each change belongs, so both depend on the
 * records staying in byte order. WriteChangeFile builds the merged table beside the old one,
 * flushes it and then renames it into place. The per-height records of detail.dat are also encoded
 * here, and that file's size alone gives the last height covered.
 */
#include <candy/candytables.h>

#include <consensus/forkconsensus.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/tinyformat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <boost/filesystem/operations.hpp>

// The functions below do not lock this themselves. ResetCandyHeight holds it while it swaps the
// whole table folder, so code that uses the files alongside a reset has to hold it too.
Mutex cs_heightFiles;

namespace {

// Signed long, because it is multiplied into the offsets that fseek and ftell work with.
constexpr long RECORD = static_cast<long>(AddressAmountRecord::SIZE);
constexpr size_t COPY_RECORDS = 10000;

Mutex g_dirMutex;
// Empty means the folder under the data directory is used.
boost::filesystem::path g_testDir GUARDED_BY(g_dirMutex);

// Writes the low n bytes, lowest first, whatever the machine's own byte order: 0x0102 with n = 4
// becomes 02 01 00 00.
void PutLE(unsigned char* p, uint64_t v, int n)
{
    for (int i = 0; i < n; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint64_t GetLE(const unsigned char* p, int n)
{
    uint64_t v = 0;
    // Widened before the shift, since shifting a promoted int by 32 or more bits would be
    // undefined.
    for (int i = 0; i < n; i++) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// False covers both the end of the file and a read error; the caller tells them apart with feof.
// The record is unchanged then.
bool ReadRecord(FILE* file, AddressAmountRecord& rec)
{
    unsigned char buf[AddressAmountRecord::SIZE];
    if (fread(buf, 1, sizeof(buf), file) != sizeof(buf)) return false;
    rec.Decode(buf);
    return true;
}
bool WriteRecord(FILE* file, const AddressAmountRecord& rec)
{
    unsigned char buf[AddressAmountRecord::SIZE];
    rec.Encode(buf);
    return fwrite(buf, 1, sizeof(buf), file) == sizeof(buf);
}
bool WriteNewRecord(FILE* file, const std::string& address, int64_t amount)
{
    AddressAmountRecord rec;
    rec.SetAddress(address);
    rec.nAmount = amount;
    return WriteRecord(file, rec);
}

/** Compares NUL-terminated texts byte by byte as unsigned values. */
int CompareAddress(const AddressAmountRecord& rec, const std::string& address)
{
    // This must stay the order std::map gives its std::string keys, because MergeFileAndMap walks
    // file and map side by side. On a common prefix the shorter text comes first: "ab" before
    // "abc".
    const std::string mine = rec.Address();
    const int c = std::memcmp(mine.data(), address.data(), std::min(mine.size(), address.size()));
    if (c != 0) return c;
    return mine.size() < address.size() ? -1 : (mine.size() > address.size() ? 1 : 0);
}

// The result is always false, so callers can close their files, log and return in one statement.
// Pass null for a file that is already closed or that the caller still owns.
bool Fail(FILE* a, FILE* b, const std::string& text)
{
    if (a) fclose(a);
    if (b) fclose(b);
    LogError("%s", text);
    return false;
}

// Copies from the current position of both files in bounded chunks: 25000 records go as two chunks
// of 10000 and a rest of 5000. On failure both files stay open, because the caller closes them.
bool CopyRecords(FILE* src, FILE* dst, long count, const std::string& source, const std::string& target)
{
    std::vector<unsigned char> buf(COPY_RECORDS * AddressAmountRecord::SIZE);
    const long chunks = count / static_cast<long>(COPY_RECORDS);
    for (long i = 0; i < chunks; i++) {
        if (fread(buf.data(), AddressAmountRecord::SIZE, COPY_RECORDS, src) != COPY_RECORDS) {
            return Fail(nullptr, nullptr, FormatToString("MergeFileAndMap: 1-read %s failed", source));
        }
        if (fwrite(buf.data(), AddressAmountRecord::SIZE, COPY_RECORDS, dst) != COPY_RECORDS) {
            return Fail(nullptr, nullptr, FormatToString("MergeFileAndMap: 1-write %s failed", target));
        }
    }
    const size_t rest = static_cast<size_t>(count % static_cast<long>(COPY_RECORDS));
    if (rest > 0) {
        if (fread(buf.data(), AddressAmountRecord::SIZE, rest, src) != rest) {
            return Fail(nullptr, nullptr, FormatToString("MergeFileAndMap: 2-read %s failed", source));
        }
        if (fwrite(buf.data(), AddressAmountRecord::SIZE, rest, dst) != rest) {
            return Fail(nullptr, nullptr, FormatToString("MergeFileAndMap: 2-write %s failed", target));
        }
    }
    return true;
}

void RemoveIfThere(const std::string& path)
{
    boost::system::error_code ec;
    boost::filesystem::remove(path, ec);
}

} // namespace

void AddressAmountRecord::SetAddress(const std::string& address)
{
    std::memset(szAddress, 0, sizeof(szAddress));
    // An address longer than ADDRESS_SIZE - 1 bytes is cut, so the last byte stays zero and ends
    // the text.
    std::memcpy(szAddress, address.data(), std::min(address.size(), ADDRESS_SIZE - 1));
}

// The length is bounded because a decoded record may hold no zero byte at all.
std::string AddressAmountRecord::Address() const { return std::string(szAddress, strnlen(szAddress, ADDRESS_SIZE)); }

void AddressAmountRecord::Encode(unsigned char out[SIZE]) const
{
    std::memcpy(out, szAddress, ADDRESS_SIZE);
    // The padding is carried through, so a record that is read, changed and written back keeps
    // these bytes.
    std::memcpy(out + 36, pad, 4);
    PutLE(out + 40, static_cast<uint64_t>(nAmount), 8);
}

void AddressAmountRecord::Decode(const unsigned char in[SIZE])
{
    std::memcpy(szAddress, in, ADDRESS_SIZE);
    std::memcpy(pad, in + 36, 4);
    nAmount = static_cast<int64_t>(GetLE(in + 40, 8));
}

void DetailRecord::Encode(unsigned char out[SIZE]) const
{
    // Clears the bytes that no field covers, so equal records always encode to equal bytes.
    std::memset(out, 0, SIZE);
    PutLE(out, static_cast<uint32_t>(nHeight), 4);
    PutLE(out + 4, static_cast<uint32_t>(nLastCandyHeight), 4);
    PutLE(out + 8, static_cast<uint64_t>(nChangeAmount), 8);
    PutLE(out + 16, static_cast<uint64_t>(nFilterAmount), 8);
    out[24] = fCandy ? 1 : 0;
}

void DetailRecord::Decode(const unsigned char in[SIZE])
{
    // The narrowing restores the sign: -1 is stored as four FF bytes and comes back as -1.
    nHeight = static_cast<int32_t>(GetLE(in, 4));
    nLastCandyHeight = static_cast<int32_t>(GetLE(in + 4, 4));
    nChangeAmount = static_cast<int64_t>(GetLE(in + 8, 8));
    nFilterAmount = static_cast<int64_t>(GetLE(in + 16, 8));
    fCandy = in[24] != 0;
}

boost::filesystem::path GetHeightDirectory()
{
    {
        LockGuard<Mutex> lock(g_dirMutex);
        if (!g_testDir.empty()) return g_testDir;
    }
    return GetDataDirectory() / "height";
}

void SetHeightDirectoryForTesting(const boost::filesystem::path& dir)
{
    LockGuard<Mutex> lock(g_dirMutex);
    g_testDir = dir;
}

int GetDetailFileLastHeight() { return GetDetailFileLastHeight(GetHeightDirectory()); }

// Records run without gaps from the fork height: with a fork at 1000, five records give 1004 and
// an empty file gives 999. A missing file makes file_size throw, so callers must be ready for an
// exception.
int GetDetailFileLastHeight(const boost::filesystem::path& folder)
{
    const uintmax_t size = boost::filesystem::file_size(folder / "detail.dat");
    return g_nForkHeight + static_cast<int>(size / DetailRecord::SIZE) - 1;
}

// Returns 0 when found, 1 when absent with a larger record after it, 2 when it sorts after every
// record, and -1 on failure. For 1 and 2 index is the insertion position: among b, d, f, searching
// e gives 1 with index 2, and g gives 2 with index 3. amount is set only on 0.
int BinarySearchFromFile(FILE* file, const std::string& address, int64_t& amount, int* index)
{
    if (!file) return -1;
    if (fseek(file, 0, SEEK_END) != 0) {
        LogPrintCategory(nullptr, "%s: fseek failed\n", "BinarySearchFromFile");
        return -1;
    }
    const long pos = ftell(file);
    if (pos < 0) {
        LogPrintCategory(nullptr, "%s: ftell failed\n", "BinarySearchFromFile");
        return -1;
    }
    const long n = pos / RECORD;
    // hi starts one past the last record on purpose: only an address larger than all of them gets
    // there, and the read then hits the end of the file.
    long lo = 0, hi = n;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        if (fseek(file, mid * RECORD, SEEK_SET) != 0) {
            LogPrintCategory(nullptr, "%s: fseek failed\n", "BinarySearchFromFile");
            return -1;
        }
        AddressAmountRecord rec;
        if (!ReadRecord(file, rec)) {
            if (feof(file)) {
                if (index) *index = static_cast<int>(hi);
                return 2;
            }
            LogPrintCategory(nullptr, "%s: fread failed\n", "BinarySearchFromFile");
            return -1;
        }
        const int c = CompareAddress(rec, address);
        if (c < 0) {
            lo = mid + 1;
        } else if (c > 0) {
            hi = mid - 1;
        } else {
            amount = rec.nAmount;
            if (index) *index = static_cast<int>(mid);
            return 0;
        }
    }
    if (index) *index = static_cast<int>(lo);
    return 1;
}

// Source must be sorted. With a=5, c=7 and changes a=-5, b=2, d=1 the target becomes b=2, c=7,
// d=1. A failure can leave a partly written target, which the caller has to remove.
bool MergeFileAndMap(const std::string& source, const std::map<std::string, int64_t>& changes, const std::string& target)
{
    const char* name = "MergeFileAndMap";
    FILE* src = fopen(source.c_str(), "rb");
    if (!src) return Fail(nullptr, nullptr, FormatToString("%s: open %s failed", name, source));
    FILE* dst = fopen(target.c_str(), "wb");
    if (!dst) return Fail(src, nullptr, FormatToString("%s: open %s failed", name, target));
    // Index of the first source record not yet handled; everything before it has been copied,
    // changed or dropped.
    long p = 0;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        int64_t found = 0;
        int i = 0;
        const int r = BinarySearchFromFile(src, it->first, found, &i);
        if (r == -1) return Fail(src, dst, FormatToString("%s: search %s from %s failed", name, it->first, source));
        // The search moved the file position, so go back to the first unhandled record before
        // copying.
        if (fseek(src, p * RECORD, SEEK_SET) != 0) return Fail(src, dst, FormatToString("%s: fseek %s failed", name, source));
        const long d = i - p;
        // In a sorted file each later key lands at or after p, so a negative distance means the
        // order is broken.
        if (d < 0) return Fail(src, dst, FormatToString("%s: unorder data from %s and map", name, source));
        if (!CopyRecords(src, dst, d, source, target)) return Fail(src, dst, FormatToString("%s: copy from %s failed", name, source));
        if (r == 0) {
            AddressAmountRecord rec;
            if (!ReadRecord(src, rec)) return Fail(src, dst, FormatToString("%s: 3-read: %s failed", name, source));
            rec.nAmount += it->second;
            // Record i is used up here, whereas an insertion leaves it for the next round. A sum
            // of zero, such as 5 and -5, drops the address from the table.
            p = i + 1;
            if (rec.nAmount != 0 && !WriteRecord(dst, rec)) return Fail(src, dst, FormatToString("%s: 3-write %s failed", name, target));
        } else if (r == 1) {
            if (!WriteNewRecord(dst, it->first, it->second)) return Fail(src, dst, FormatToString("%s: 3-write %s failed", name, target));
            p = i;
        } else {
            // All source records are copied by now and the remaining keys are larger still, so
            // they are appended without searching, beginning with the current one.
            for (; it != changes.end(); ++it) {
                if (it->second == 0) continue;
                if (!WriteNewRecord(dst, it->first, it->second)) {
                    return Fail(src, dst, FormatToString("%s: 5-write %s failed", name, target));
                }
            }
            fclose(src);
            if (fclose(dst) != 0) return Fail(nullptr, nullptr, FormatToString("%s: close %s failed", name, target));
            return true;
        }
    }
    // Copies what follows the last change, or the whole table when there are no changes.
    if (fseek(src, p * RECORD, SEEK_SET) != 0) return Fail(src, dst, FormatToString("%s: fseek %s failed", name, source));
    std::vector<unsigned char> buf(COPY_RECORDS * AddressAmountRecord::SIZE);
    while (true) {
        const size_t got = fread(buf.data(), AddressAmountRecord::SIZE, COPY_RECORDS, src);
        if (got == 0) {
            if (feof(src)) break;
            return Fail(src, dst, FormatToString("%s: 6-read from %s failed", name, source));
        }
        if (fwrite(buf.data(), AddressAmountRecord::SIZE, got, dst) != got) {
            return Fail(src, dst, FormatToString("%s: 6-write to %s failed", name, target));
        }
    }
    fclose(src);
    // Buffered data may fail to be written only at the close, so its result decides success too.
    if (fclose(dst) != 0) return Fail(nullptr, nullptr, FormatToString("%s: close %s failed", name, target));
    return true;
}

// The table must already exist, since the merge opens it as its source. Each failure removes the
// temporary file and leaves the old table in use.
bool WriteChangeFile(const std::string& path, const std::map<std::string, int64_t>& changes)
{
    const char* name = "WriteChangeFile";
    const std::string temp = path + ".temp";
    RemoveIfThere(temp);
    if (!MergeFileAndMap(path, changes, temp)) {
        RemoveIfThere(temp);
        return Fail(nullptr, nullptr, FormatToString("%s: merge address information to %s failed", name, path));
    }
    // The new content reaches the disk before it replaces the table: a crash leaves the old
    // table or the new one, never none.
    FILE* f = fopen(temp.c_str(), "rb+");
    // The merge has closed its handle, so the file is reopened for the flush; failing to reopen
    // counts as not flushed.
    const bool fSynced = f && FlushFileToDisk(f);
    if (f) fclose(f);
    if (!fSynced) {
        RemoveIfThere(temp);
        return Fail(nullptr, nullptr, FormatToString("%s: flush %s failed", name, temp));
    }
    if (!RenameReplacing(temp, path)) {
        RemoveIfThere(temp);
        return Fail(nullptr, nullptr, FormatToString("%s: rename %s to %s failed", name, temp, path));
    }
    return true;
}

// Passes on the search result, but a file that cannot be opened gives 0 as well. amount is written
// only on a hit, so the caller must set it beforehand.
int SearchAddressInHeightFile(const std::string& fileName, const std::string& address, int64_t& amount)
{
    const std::string path = (GetHeightDirectory() / fileName).string();
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return 0;
    const int r = BinarySearchFromFile(file, address, amount, nullptr);
    fclose(file);
    return r;
}
