#ifndef VESK_PRIMITIVES_SERIALIZE_H
#define VESK_PRIMITIVES_SERIALIZE_H

#include <primitives/prevector.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ios>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

/** Largest compact size accepted on reading: the maximum serialized size of anything. */
static constexpr uint64_t MAX_SIZE = 0x02000000;

/** Containers read from untrusted data grow by at most this many bytes at a time, so a forged
 *  length costs little more memory than the bytes that really arrive. */
static constexpr size_t MAX_VECTOR_ALLOCATE = 5000000;

/** Stream types: a bit set consulted by records whose form depends on the destination. */
enum {
    SER_NETWORK = (1 << 0),
    SER_DISK = (1 << 1),
    SER_GETHASH = (1 << 2),
};

/**
 * The failure every stream reports. Its text is exactly the message given: the standard
 * library's ios_base::failure would append the error category's text, and callers match on it.
 */
class CStreamFailure : public std::ios_base::failure
{
    std::string m_message;

public:
    explicit CStreamFailure(const std::string& message) : std::ios_base::failure(message), m_message(message) {}
    const char* what() const noexcept override { return m_message.c_str(); }
};

[[noreturn]] inline void ThrowStreamFailure(const char* message) { throw CStreamFailure(message); }

/** Tag for constructors that build an object straight from a stream. */
struct deserialize_type {
};
constexpr deserialize_type deserialize{};

// ---------------------------------------------------------------------------------------------
// Fixed-width little-endian and big-endian primitives.

template <typename Stream, typename U>
inline void SerWriteLE(Stream& s, U v)
{
    static_assert(std::is_unsigned<U>::value, "unsigned only");
    unsigned char b[sizeof(U)];
    for (size_t i = 0; i < sizeof(U); i++) b[i] = static_cast<unsigned char>(v >> (8 * i));
    s.write(reinterpret_cast<const char*>(b), sizeof(U));
}

template <typename U, typename Stream>
inline U SerReadLE(Stream& s)
{
    static_assert(std::is_unsigned<U>::value, "unsigned only");
    unsigned char b[sizeof(U)];
    s.read(reinterpret_cast<char*>(b), sizeof(U));
    U v = 0;
    for (size_t i = sizeof(U); i-- > 0;) v = U(U(v << 8) | b[i]);
    return v;
}

template <typename Stream>
inline void SerWriteBE32(Stream& s, uint32_t v)
{
    const unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    s.write(reinterpret_cast<const char*>(b), 4);
}

template <typename Stream>
inline uint32_t SerReadBE32(Stream& s)
{
    unsigned char b[4];
    s.read(reinterpret_cast<char*>(b), 4);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// ---------------------------------------------------------------------------------------------
// Size counter: a pseudo-stream that only counts what a serialization would produce.

class CSizeCounter
{
    uint64_t m_size = 0;
    const int m_type;
    const int m_version;

public:
    CSizeCounter(int type, int version) : m_type(type), m_version(version) {}

    void write(const char*, size_t n) { m_size += n; }
    void Seek(size_t n) { m_size += n; }
    uint64_t size() const { return m_size; }
    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    template <typename T>
    CSizeCounter& operator<<(const T& obj);
};

// ---------------------------------------------------------------------------------------------
// Compact size: 1, 3, 5 or 9 bytes.

inline unsigned int GetCompactSizeLength(uint64_t n)
{
    if (n < 253) return 1;
    if (n < 0x10000) return 3;
    if (n < 0x100000000ULL) return 5;
    return 9;
}

template <typename Stream>
void WriteCompactSize(Stream& s, uint64_t n)
{
    if (n < 253) {
        SerWriteLE(s, uint8_t(n));
    } else if (n < 0x10000) {
        SerWriteLE(s, uint8_t(253));
        SerWriteLE(s, uint16_t(n));
    } else if (n < 0x100000000ULL) {
        SerWriteLE(s, uint8_t(254));
        SerWriteLE(s, uint32_t(n));
    } else {
        SerWriteLE(s, uint8_t(255));
        SerWriteLE(s, uint64_t(n));
    }
}

inline void WriteCompactSize(CSizeCounter& s, uint64_t n) { s.Seek(GetCompactSizeLength(n)); }
inline void WriteCompactSizeToSizeCounter(CSizeCounter& s, uint64_t n) { WriteCompactSize(s, n); }

/** Reads a compact size; refuses forms longer than needed and values above MAX_SIZE. */
template <typename Stream>
uint64_t ReadCompactSize(Stream& s)
{
    const uint8_t c = SerReadLE<uint8_t>(s);
    uint64_t n;
    if (c < 253) {
        n = c;
    } else if (c == 253) {
        n = SerReadLE<uint16_t>(s);
        if (n < 253) ThrowStreamFailure("non-canonical ReadCompactSize()");
    } else if (c == 254) {
        n = SerReadLE<uint32_t>(s);
        if (n < 0x10000) ThrowStreamFailure("non-canonical ReadCompactSize()");
    } else {
        n = SerReadLE<uint64_t>(s);
        if (n < 0x100000000ULL) ThrowStreamFailure("non-canonical ReadCompactSize()");
    }
    if (n > MAX_SIZE) ThrowStreamFailure("ReadCompactSize(): size too large");
    return n;
}

// ---------------------------------------------------------------------------------------------
// VarInt: base-128 with an offset per continuation byte, so each value has one encoding.

template <typename I>
inline unsigned int GetVarIntLength(I value)
{
    using U = typename std::make_unsigned<I>::type;
    U n = U(value);
    unsigned int len = 1;
    while (n > 0x7F) {
        n = U((n >> 7) - 1);
        len++;
    }
    return len;
}

template <typename Stream, typename I>
void WriteVarInt(Stream& s, I value)
{
    using U = typename std::make_unsigned<I>::type;
    U n = U(value);
    unsigned char tmp[(sizeof(U) * 8 + 6) / 7];
    int len = 0;
    while (true) {
        tmp[len] = uint8_t((n & 0x7F) | (len ? 0x80 : 0x00));
        if (n <= 0x7F) break;
        n = U((n >> 7) - 1);
        len++;
    }
    do {
        SerWriteLE(s, uint8_t(tmp[len]));
    } while (len--);
}

/**
 * Refuses an encoding whose value does not fit the width of I ("ReadVarInt(): size too large")
 * instead of wrapping it into a small number. Signed values are written as their unsigned bit
 * pattern, so the bound is the unsigned width: every value the writer produces reads back.
 */
template <typename I, typename Stream>
I ReadVarInt(Stream& s)
{
    using U = typename std::make_unsigned<I>::type;
    constexpr U MAX = std::numeric_limits<U>::max();
    U n = 0;
    while (true) {
        const uint8_t b = SerReadLE<uint8_t>(s);
        if (n > (MAX >> 7)) ThrowStreamFailure("ReadVarInt(): size too large");
        n = U(U(n << 7) | (b & 0x7F));
        if (b & 0x80) {
            if (n == MAX) ThrowStreamFailure("ReadVarInt(): size too large");
            n = U(n + 1);
        } else {
            return I(n);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Dispatch: integers and floating point here, records through their own Serialize/Unserialize.

template <typename Stream, typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
inline void Serialize(Stream& s, T v)
{
    if constexpr (std::is_same<T, bool>::value) {
        SerWriteLE(s, uint8_t(v ? 1 : 0));
    } else {
        SerWriteLE(s, typename std::make_unsigned<T>::type(v));
    }
}

template <typename Stream, typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
inline void Unserialize(Stream& s, T& v)
{
    if constexpr (std::is_same<T, bool>::value) {
        v = SerReadLE<uint8_t>(s) != 0;
    } else {
        v = T(SerReadLE<typename std::make_unsigned<T>::type>(s));
    }
}

template <typename Stream>
inline void Serialize(Stream& s, double v)
{
    static_assert(sizeof(double) == 8, "IEEE double");
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    SerWriteLE(s, bits);
}
template <typename Stream>
inline void Unserialize(Stream& s, double& v)
{
    const uint64_t bits = SerReadLE<uint64_t>(s);
    std::memcpy(&v, &bits, 8);
}
template <typename Stream>
inline void Serialize(Stream& s, float v)
{
    static_assert(sizeof(float) == 4, "IEEE float");
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    SerWriteLE(s, bits);
}
template <typename Stream>
inline void Unserialize(Stream& s, float& v)
{
    const uint32_t bits = SerReadLE<uint32_t>(s);
    std::memcpy(&v, &bits, 4);
}

/** Fixed byte arrays (message starts, commands) are their bytes with no prefix. */
template <typename Stream, typename C, size_t N, typename std::enable_if<sizeof(C) == 1 && std::is_integral<C>::value, int>::type = 0>
inline void Serialize(Stream& s, const C (&a)[N])
{
    s.write(reinterpret_cast<const char*>(a), N);
}
template <typename Stream, typename C, size_t N, typename std::enable_if<sizeof(C) == 1 && std::is_integral<C>::value, int>::type = 0>
inline void Unserialize(Stream& s, C (&a)[N])
{
    s.read(reinterpret_cast<char*>(a), N);
}

template <typename Stream, typename T>
inline auto Serialize(Stream& s, const T& a) -> decltype(a.Serialize(s))
{
    a.Serialize(s);
}
template <typename Stream, typename T>
inline auto Unserialize(Stream& s, T& a) -> decltype(a.Unserialize(s))
{
    a.Unserialize(s);
}

// Containers (declared first so that nested containers find each other).
template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& s, const std::basic_string<C, Tr, A>& str);
template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& s, std::basic_string<C, Tr, A>& str);
template <typename Stream, typename T, typename A>
void Serialize(Stream& s, const std::vector<T, A>& v);
template <typename Stream, typename T, typename A>
void Unserialize(Stream& s, std::vector<T, A>& v);
template <typename Stream, unsigned int N, typename T>
void Serialize(Stream& s, const InlineVector<N, T>& v);
template <typename Stream, unsigned int N, typename T>
void Unserialize(Stream& s, InlineVector<N, T>& v);
template <typename Stream, typename K, typename V>
void Serialize(Stream& s, const std::pair<K, V>& p);
template <typename Stream, typename K, typename V>
void Unserialize(Stream& s, std::pair<K, V>& p);
template <typename Stream, typename K, typename V, typename P, typename A>
void Serialize(Stream& s, const std::map<K, V, P, A>& m);
template <typename Stream, typename K, typename V, typename P, typename A>
void Unserialize(Stream& s, std::map<K, V, P, A>& m);
template <typename Stream, typename K, typename P, typename A>
void Serialize(Stream& s, const std::set<K, P, A>& m);
template <typename Stream, typename K, typename P, typename A>
void Unserialize(Stream& s, std::set<K, P, A>& m);
template <typename Stream, typename T>
void Serialize(Stream& s, const std::shared_ptr<const T>& p);
template <typename Stream, typename T>
void Unserialize(Stream& s, std::shared_ptr<const T>& p);

template <typename T>
struct IsByteType : std::integral_constant<bool, std::is_integral<T>::value && sizeof(T) == 1 && !std::is_same<T, bool>::value> {
};

/** Compact size of the count, then the bytes. */
template <typename Stream>
void SerializeByteRange(Stream& s, const unsigned char* p, size_t n)
{
    WriteCompactSize(s, n);
    if (n) s.write(reinterpret_cast<const char*>(p), n);
}

/** Reads a length-prefixed byte container in bounded chunks: the announced length is never
 *  allocated before its bytes have arrived. Works for strings, byte vectors and scripts. */
template <typename Stream, typename Container>
void UnserializeByteContainer(Stream& s, Container& c)
{
    c.clear();
    const size_t total = size_t(ReadCompactSize(s));
    size_t done = 0;
    while (done < total) {
        const size_t chunk = std::min(total - done, MAX_VECTOR_ALLOCATE);
        c.resize(done + chunk);
        s.read(reinterpret_cast<char*>(&c[0]) + done, chunk);
        done += chunk;
    }
}

template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& s, const std::basic_string<C, Tr, A>& str)
{
    static_assert(sizeof(C) == 1, "byte strings only");
    SerializeByteRange(s, reinterpret_cast<const unsigned char*>(str.data()), str.size());
}
template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& s, std::basic_string<C, Tr, A>& str)
{
    static_assert(sizeof(C) == 1, "byte strings only");
    UnserializeByteContainer(s, str);
}

template <typename Stream, typename T, typename A>
void Serialize(Stream& s, const std::vector<T, A>& v)
{
    if constexpr (IsByteType<T>::value) {
        SerializeByteRange(s, reinterpret_cast<const unsigned char*>(v.data()), v.size());
    } else {
        WriteCompactSize(s, v.size());
        for (const auto& e : v) Serialize(s, e);
    }
}

template <typename Stream, typename T, typename A>
void Unserialize(Stream& s, std::vector<T, A>& v)
{
    if constexpr (IsByteType<T>::value) {
        UnserializeByteContainer(s, v);
    } else {
        v.clear();
        const size_t total = size_t(ReadCompactSize(s));
        const size_t step = std::max<size_t>(1, MAX_VECTOR_ALLOCATE / sizeof(T));
        size_t done = 0;
        while (done < total) {
            v.resize(std::min(total, done + step));
            for (; done < v.size(); done++) Unserialize(s, v[done]);
        }
    }
}

template <typename Stream, unsigned int N, typename T>
void Serialize(Stream& s, const InlineVector<N, T>& v)
{
    static_assert(IsByteType<T>::value, "byte inline vectors only");
    SerializeByteRange(s, reinterpret_cast<const unsigned char*>(v.data()), v.size());
}
template <typename Stream, unsigned int N, typename T>
void Unserialize(Stream& s, InlineVector<N, T>& v)
{
    static_assert(IsByteType<T>::value, "byte inline vectors only");
    UnserializeByteContainer(s, v);
}

template <typename Stream, typename K, typename V>
void Serialize(Stream& s, const std::pair<K, V>& p)
{
    Serialize(s, p.first);
    Serialize(s, p.second);
}
template <typename Stream, typename K, typename V>
void Unserialize(Stream& s, std::pair<K, V>& p)
{
    Unserialize(s, p.first);
    Unserialize(s, p.second);
}

template <typename Stream, typename K, typename V, typename P, typename A>
void Serialize(Stream& s, const std::map<K, V, P, A>& m)
{
    WriteCompactSize(s, m.size());
    for (const auto& e : m) Serialize(s, e);
}
template <typename Stream, typename K, typename V, typename P, typename A>
void Unserialize(Stream& s, std::map<K, V, P, A>& m)
{
    m.clear();
    const uint64_t n = ReadCompactSize(s);
    auto hint = m.begin();
    for (uint64_t i = 0; i < n; i++) {
        std::pair<K, V> e;
        Unserialize(s, e);
        hint = m.insert(hint, std::move(e));
    }
}

template <typename Stream, typename K, typename P, typename A>
void Serialize(Stream& s, const std::set<K, P, A>& m)
{
    WriteCompactSize(s, m.size());
    for (const auto& e : m) Serialize(s, e);
}
template <typename Stream, typename K, typename P, typename A>
void Unserialize(Stream& s, std::set<K, P, A>& m)
{
    m.clear();
    const uint64_t n = ReadCompactSize(s);
    auto hint = m.begin();
    for (uint64_t i = 0; i < n; i++) {
        K k;
        Unserialize(s, k);
        hint = m.insert(hint, std::move(k));
    }
}

/** Shared immutable records (transactions in a block) serialize as the record itself; reading
 *  builds a new one through its stream constructor. */
template <typename Stream, typename T>
void Serialize(Stream& s, const std::shared_ptr<const T>& p)
{
    Serialize(s, *p);
}
template <typename Stream, typename T>
void Unserialize(Stream& s, std::shared_ptr<const T>& p)
{
    p = std::make_shared<const T>(deserialize, s);
}

// ---------------------------------------------------------------------------------------------
// Wrappers that pick another encoding for one field.

/** A field written as a VarInt. */
template <typename I>
class CVarInt
{
    I& m_n;

public:
    explicit CVarInt(I& n) : m_n(n) {}
    template <typename Stream>
    void Serialize(Stream& s) const { WriteVarInt<Stream, typename std::remove_const<I>::type>(s, m_n); }
    template <typename Stream>
    void Unserialize(Stream& s) { m_n = ReadVarInt<I>(s); }
};
template <typename I>
CVarInt<I> VARINT(I& n)
{
    return CVarInt<I>(n);
}

/** A 64-bit field written as a compact size. */
template <typename I>
class CCompactSizeField
{
    I& m_n;

public:
    explicit CCompactSizeField(I& n) : m_n(n) {}
    template <typename Stream>
    void Serialize(Stream& s) const { WriteCompactSize(s, uint64_t(m_n)); }
    template <typename Stream>
    void Unserialize(Stream& s) { m_n = I(ReadCompactSize(s)); }
};
template <typename I>
CCompactSizeField<I> COMPACTSIZE(I& n)
{
    return CCompactSizeField<I>(n);
}

/** A 32-bit field written most significant byte first, so that database keys sort numerically. */
template <typename I>
class CBigEndian32
{
    static_assert(sizeof(I) == 4, "32-bit fields only");
    I& m_n;

public:
    explicit CBigEndian32(I& n) : m_n(n) {}
    template <typename Stream>
    void Serialize(Stream& s) const { SerWriteBE32(s, uint32_t(m_n)); }
    template <typename Stream>
    void Unserialize(Stream& s) { m_n = static_cast<typename std::remove_const<I>::type>(SerReadBE32(s)); }
};
template <typename I>
CBigEndian32<I> BIGENDIAN32(I& n)
{
    return CBigEndian32<I>(n);
}

/** A text whose length is refused above Limit on reading (checked before any byte is read). */
template <size_t Limit, typename Str>
class BoundedString
{
    Str& m_str;

public:
    explicit BoundedString(Str& str) : m_str(str) {}
    template <typename Stream>
    void Serialize(Stream& s) const { ::Serialize(s, m_str); }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        m_str.clear();
        const size_t total = size_t(ReadCompactSize(s));
        if (total > Limit) ThrowStreamFailure("String length limit exceeded");
        size_t done = 0;
        while (done < total) {
            const size_t chunk = std::min(total - done, MAX_VECTOR_ALLOCATE);
            m_str.resize(done + chunk);
            s.read(&m_str[done], chunk);
            done += chunk;
        }
    }
};
template <size_t Limit, typename Str>
BoundedString<Limit, Str> LIMITED_STRING(Str& str)
{
    return BoundedString<Limit, Str>(str);
}

/** Raw bytes of a fixed-size field, no prefix. */
class CFlatData
{
    char* m_begin;
    char* m_end;

public:
    template <typename T>
    explicit CFlatData(T& obj) : m_begin(reinterpret_cast<char*>(const_cast<typename std::remove_const<T>::type*>(&obj))), m_end(m_begin + sizeof(T))
    {
        static_assert(std::is_trivially_copyable<T>::value, "flat data only");
    }
    template <typename Stream>
    void Serialize(Stream& s) const { s.write(m_begin, size_t(m_end - m_begin)); }
    template <typename Stream>
    void Unserialize(Stream& s) { s.read(m_begin, size_t(m_end - m_begin)); }
};
#define FLATDATA(obj) CFlatData(obj)

// ---------------------------------------------------------------------------------------------
// One method per record for both directions and for size counting.

struct CSerActionSerialize {
    static constexpr bool ForRead() { return false; }
};
struct CSerActionUnserialize {
    static constexpr bool ForRead() { return true; }
};

template <typename Stream, typename... Args>
inline void SerReadWriteMany(Stream& s, CSerActionSerialize, const Args&... args)
{
    (Serialize(s, args), ...);
}
template <typename Stream, typename... Args>
inline void SerReadWriteMany(Stream& s, CSerActionUnserialize, Args&&... args)
{
    (Unserialize(s, args), ...);
}

/**
 * Declares Serialize and Unserialize of a record through one body, written after the macro:
 *   SERIALIZE_METHODS(CThing, obj) { READWRITE(obj.a, VARINT(obj.b)); }
 * obj is const while writing, so the body cannot change the record by accident.
 */
#define SERIALIZE_METHODS(cls, obj)                                                             \
    template <typename Stream>                                                                  \
    void Serialize(Stream& s) const                                                             \
    {                                                                                           \
        static_assert(std::is_same<const cls&, decltype(*this)>::value, "wrong class name");    \
        SerializationOps(*this, s, CSerActionSerialize());                                      \
    }                                                                                           \
    template <typename Stream>                                                                  \
    void Unserialize(Stream& s)                                                                 \
    {                                                                                           \
        SerializationOps(*this, s, CSerActionUnserialize());                                    \
    }                                                                                           \
    template <typename Stream, typename Type, typename Operation>                               \
    static void SerializationOps(Type& obj, Stream& s, Operation ser_action)

#define READWRITE(...) SerReadWriteMany(s, ser_action, __VA_ARGS__)
/** Runs code only while reading (to set derived fields) or only while writing. */
#define SER_READ(obj, code)                   \
    do {                                      \
        if constexpr (Operation::ForRead()) { \
            code;                             \
        }                                     \
    } while (0)
#define SER_WRITE(obj, code)                   \
    do {                                       \
        if constexpr (!Operation::ForRead()) { \
            code;                              \
        }                                      \
    } while (0)

template <typename T>
CSizeCounter& CSizeCounter::operator<<(const T& obj)
{
    ::Serialize(*this, obj);
    return *this;
}

/** Bytes that serializing obj would produce for this stream type and version. */
template <typename T>
size_t GetSerializeSize(const T& obj, int type, int version)
{
    CSizeCounter counter(type, version);
    ::Serialize(counter, obj);
    return size_t(counter.size());
}

#endif // VESK_PRIMITIVES_SERIALIZE_H
