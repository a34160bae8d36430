#ifndef VESK_PRIMITIVES_STREAMS_H
#define VESK_PRIMITIVES_STREAMS_H

#include <crypto/sha256.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <support/allocators/zeroafterfree.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

/** Byte buffer of data streams: wiped over its whole capacity before it is released. */
typedef std::vector<char, ZeroAfterFreeAllocator<char>> CSerializeData;

/** In-memory stream: writes append at the end, reads consume from the read position. */
class CDataStream
{
    CSerializeData m_buf;
    size_t m_readPos = 0;
    int m_type;
    int m_version;

public:
    typedef CSerializeData::size_type size_type;
    typedef CSerializeData::value_type value_type;
    typedef CSerializeData::iterator iterator;
    typedef CSerializeData::const_iterator const_iterator;

    CDataStream(int type, int version) : m_type(type), m_version(version) {}
    CDataStream(const char* first, const char* last, int type, int version)
        : m_buf(first, last), m_type(type), m_version(version) {}
    CDataStream(const unsigned char* first, const unsigned char* last, int type, int version)
        : m_buf(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(last)), m_type(type), m_version(version) {}
    CDataStream(const std::vector<unsigned char>& bytes, int type, int version)
        : CDataStream(bytes.data(), bytes.data() + bytes.size(), type, version) {}
    CDataStream(const std::vector<char>& bytes, int type, int version)
        : CDataStream(bytes.data(), bytes.data() + bytes.size(), type, version) {}

    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }
    void SetVersion(int version) { m_version = version; }

    /** The unread bytes. */
    std::string str() const { return std::string(begin(), end()); }
    std::vector<unsigned char> GetBytes() const { return std::vector<unsigned char>(begin(), end()); }
    iterator begin() { return m_buf.begin() + m_readPos; }
    iterator end() { return m_buf.end(); }
    const_iterator begin() const { return m_buf.begin() + m_readPos; }
    const_iterator end() const { return m_buf.end(); }
    size_type size() const { return m_buf.size() - m_readPos; }
    bool empty() const { return size() == 0; }
    bool eof() const { return empty(); }
    char* data() { return m_buf.data() + m_readPos; }
    const char* data() const { return m_buf.data() + m_readPos; }
    char& operator[](size_type i) { return m_buf[m_readPos + i]; }
    const char& operator[](size_type i) const { return m_buf[m_readPos + i]; }
    /** Position of the next unread byte within the buffer. */
    size_t GetReadPosition() const { return m_readPos; }

    void reserve(size_type n) { m_buf.reserve(m_readPos + n); }
    void resize(size_type n, char c = 0) { m_buf.resize(m_readPos + n, c); }
    void clear()
    {
        m_buf.clear();
        m_readPos = 0;
    }

    void write(const char* p, size_t n)
    {
        if (n) m_buf.insert(m_buf.end(), p, p + n);
    }

    /** Copies out the next n bytes; a request beyond the end consumes nothing and throws.
     *  Reading exactly to the end empties the stream so it can be reused for writing. */
    void read(char* dst, size_t n)
    {
        if (n == 0) return;
        const size_t next = m_readPos + n;
        if (next > m_buf.size()) ThrowStreamFailure("CDataStream::read(): end of data");
        if (dst) std::memcpy(dst, m_buf.data() + m_readPos, n);
        if (next == m_buf.size()) {
            clear();
        } else {
            m_readPos = next;
        }
    }
    void ignore(size_t n) { read(nullptr, n); }

    /** XORs the content with key, repeated; counted from the buffer start (callers read from 0). */
    void XorWithKey(const std::vector<unsigned char>& key)
    {
        if (key.empty()) return;
        const size_t n = size();
        for (size_t i = 0, j = 0; i < n; i++) {
            m_buf[i] ^= char(key[j]);
            if (++j == key.size()) j = 0;
        }
    }

    /** Appends a text as compact size plus bytes (the form of database key prefixes). */
    void AppendString(const std::string& text) { ::Serialize(*this, text); }

    template <typename T>
    CDataStream& operator<<(const T& obj)
    {
        ::Serialize(*this, obj);
        return *this;
    }
    template <typename T>
    CDataStream& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj);
        return *this;
    }

    /** Embedding a stream in another writes its buffer raw, with no length prefix. */
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (!m_buf.empty()) s.write(m_buf.data(), m_buf.size());
    }
};

/** Stream over a C file handle, which it owns and closes. */
class CAutoFile
{
    int m_type;
    int m_version;
    FILE* m_file;

public:
    CAutoFile(FILE* file, int type, int version) : m_type(type), m_version(version), m_file(file) {}
    ~CAutoFile() { fclose(); }
    CAutoFile(const CAutoFile&) = delete;
    CAutoFile& operator=(const CAutoFile&) = delete;

    void fclose()
    {
        if (m_file) {
            ::fclose(m_file);
            m_file = nullptr;
        }
    }
    /** Gives up ownership: the caller closes the handle. */
    FILE* release()
    {
        FILE* f = m_file;
        m_file = nullptr;
        return f;
    }
    FILE* Get() const { return m_file; }
    bool IsNull() const { return m_file == nullptr; }
    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    void read(char* dst, size_t n)
    {
        if (!m_file) ThrowStreamFailure("CAutoFile::read: file handle is NULL");
        if (fread(dst, 1, n, m_file) != n)
            ThrowStreamFailure(feof(m_file) ? "CAutoFile::read: end of file" : "CAutoFile::read: fread failed");
    }
    void write(const char* p, size_t n)
    {
        if (!m_file) ThrowStreamFailure("CAutoFile::write: file handle is NULL");
        if (fwrite(p, 1, n, m_file) != n) ThrowStreamFailure("CAutoFile::write: write failed");
    }

    template <typename T>
    CAutoFile& operator<<(const T& obj)
    {
        if (!m_file) ThrowStreamFailure("CAutoFile::operator<<: file handle is NULL");
        ::Serialize(*this, obj);
        return *this;
    }
    template <typename T>
    CAutoFile& operator>>(T&& obj)
    {
        if (!m_file) ThrowStreamFailure("CAutoFile::operator>>: file handle is NULL");
        ::Unserialize(*this, obj);
        return *this;
    }
};

/**
 * Buffered reader over a C file handle for scanning block files. The ring buffer is refilled
 * only once everything read has been handed out, and a refill never overwrites the `rewind`
 * bytes just before the read position, so the caller can step back that far.
 */
class CBufferedFile
{
    int m_type;
    int m_version;
    FILE* m_src;
    uint64_t m_srcPos = 0;
    uint64_t m_readPos = 0;
    uint64_t m_readLimit = std::numeric_limits<uint64_t>::max();
    uint64_t m_rewind;
    std::vector<char> m_buf;

    void Fill()
    {
        const size_t pos = size_t(m_srcPos % m_buf.size());
        size_t want = m_buf.size() - pos;
        want = std::min<size_t>(want, size_t(m_buf.size() - m_rewind));
        const size_t got = m_src ? fread(m_buf.data() + pos, 1, want, m_src) : 0;
        if (got == 0)
            ThrowStreamFailure(m_src && feof(m_src) ? "CBufferedFile::Fill: end of file" : "CBufferedFile::Fill: fread failed");
        m_srcPos += got;
    }

public:
    /** rewind must be below bufferSize: every refill needs at least one free byte. */
    CBufferedFile(FILE* file, uint64_t bufferSize, uint64_t rewind, int type, int version)
        : m_type(type), m_version(version), m_src(file), m_rewind(rewind), m_buf(size_t(bufferSize))
    {
        if (rewind >= bufferSize) throw std::invalid_argument("CBufferedFile: rewind must be smaller than the buffer");
    }
    ~CBufferedFile() { fclose(); }
    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    void fclose()
    {
        if (m_src) {
            ::fclose(m_src);
            m_src = nullptr;
        }
    }

    /** True when everything read from the file has been handed out and the file is at its end. */
    bool AtEnd() const { return m_readPos == m_srcPos && m_src && feof(m_src); }

    void Read(char* dst, size_t n)
    {
        if (n + m_readPos > m_readLimit) ThrowStreamFailure("Read attempted past buffer limit");
        if (n + m_rewind > m_buf.size()) ThrowStreamFailure("Read larger than buffer size");
        while (n > 0) {
            if (m_readPos == m_srcPos) Fill();
            const size_t pos = size_t(m_readPos % m_buf.size());
            size_t k = std::min<size_t>(n, m_buf.size() - pos);
            k = std::min<size_t>(k, size_t(m_srcPos - m_readPos));
            std::memcpy(dst, m_buf.data() + pos, k);
            dst += k;
            m_readPos += k;
            n -= k;
        }
    }
    void read(char* dst, size_t n) { Read(dst, n); }

    uint64_t GetReadPosition() const { return m_readPos; }

    /** Moves the read position; outside the window that can be re-read it clamps and returns false. */
    bool SetReadPosition(uint64_t pos)
    {
        m_readPos = pos;
        if (m_readPos + m_rewind < m_srcPos) {
            m_readPos = m_srcPos - m_rewind;
            return false;
        }
        if (m_readPos > m_srcPos) {
            m_readPos = m_srcPos;
            return false;
        }
        return true;
    }

    bool SetReadLimit(uint64_t pos = std::numeric_limits<uint64_t>::max())
    {
        if (pos < m_readPos) return false;
        m_readLimit = pos;
        return true;
    }

    /** Advances to the next occurrence of ch without consuming it. */
    void SkipToByte(char ch)
    {
        while (true) {
            if (m_readPos == m_srcPos) Fill();
            if (m_buf[size_t(m_readPos % m_buf.size())] == ch) return;
            m_readPos++;
        }
    }

    template <typename T>
    CBufferedFile& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj);
        return *this;
    }
};

/** Stream whose result is the double SHA-256 of everything written. Used once. */
class CHashStream
{
    CSha256Hasher m_ctx;
    int m_type;
    int m_version;

public:
    CHashStream(int type, int version) : m_type(type), m_version(version) {}
    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    void write(const char* p, size_t n) { m_ctx.Update(reinterpret_cast<const unsigned char*>(p), n); }

    uint256 GetHash()
    {
        unsigned char first[CSha256Hasher::OUTPUT_SIZE];
        m_ctx.Finish(first);
        uint256 result;
        m_ctx.Restart().Update(first, sizeof(first)).Finish(result.begin());
        return result;
    }

    template <typename T>
    CHashStream& operator<<(const T& obj)
    {
        ::Serialize(*this, obj);
        return *this;
    }
};

/** Double SHA-256 of an object's serialization. */
template <typename T>
uint256 SerializeHash(const T& obj, int type, int version)
{
    CHashStream ss(type, version);
    ss << obj;
    return ss.GetHash();
}

// The compact-size and VarInt forms of each stream kind are the generic ones; these names
// give call sites a non-template entry point.
inline void WriteCompactSizeToStream(CDataStream& s, uint64_t n) { WriteCompactSize(s, n); }
inline void WriteCompactSizeToHash(CHashStream& s, uint64_t n) { WriteCompactSize(s, n); }
inline void WriteCompactSizeToFile(CAutoFile& s, uint64_t n) { WriteCompactSize(s, n); }
template <typename I>
I ReadVarIntFromStream(CDataStream& s) { return ReadVarInt<I>(s); }
inline uint32_t ReadVarIntFromFile(CAutoFile& s) { return ReadVarInt<uint32_t>(s); }

#endif // VESK_PRIMITIVES_STREAMS_H
