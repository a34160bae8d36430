/*
 * Checks the byte format of the serializer in both directions. Values are written to a stream and
 * compared with literal bytes; given bytes are read back, and failures are matched by their text.
 * Sizes computed without writing must equal the bytes written, and a sample record runs one method
 * for writing, reading and sizing. The state shared here is the peak counter raised by a tracking
 * allocator, which must be set to zero before each measured read. Tests with damaged or forged
 * input show where reading stops and how much memory it may ask for.
 */
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <primitives/uint256.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

constexpr int VER = 70210;

CDataStream StreamOf(const Bytes& b) { return CDataStream(b, SER_NETWORK, VER); }

// Returns every byte that writing v produces on a fresh stream. The type matters for records such
// as CSample, which write an extra field for SER_DISK.
template <typename T>
Bytes Ser(const T& v, int type = SER_NETWORK)
{
    CDataStream ss(type, VER);
    ss << v;
    return ss.GetBytes();
}

// A VarInt field on its own, so that it can be read with >>.
template <typename I>
struct CVarIntHolder {
    I n = 0;
    // A plain >> on an integer reads its fixed-width form, so the VarInt wrapper has to be applied
    // inside a type. There is no write method; this type can only be read.
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s >> VARINT(n);
    }
};

// Expects reading a T from bytes to throw a stream failure with exactly this text.
template <typename T>
void ExpectReadFailure(const Bytes& bytes, const std::string& text)
{
    CDataStream ss = StreamOf(bytes);
    T v{};
    try {
        ss >> v;
        ADD_FAILURE() << "read succeeded, expected: " << text;
    } catch (const std::ios_base::failure& e) {
        // Caught by reference, so a derived exception keeps its own what() text for the
        // comparison.
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// Allocator that remembers its largest single request, to see what a forged length costs.
size_t g_peak = 0;
// Holds no state: every instance reports to g_peak, whatever its element type. Any two compare
// equal, so a container may free through one instance what another allocated.
template <typename T>
struct PeakAllocator {
    using value_type = T;
    PeakAllocator() = default;
    // Containers may convert the allocator to another element type; there is nothing to carry
    // over, as the peak is global.
    template <typename U>
    PeakAllocator(const PeakAllocator<U>&) {}
    T* allocate(size_t n)
    {
        // Counts bytes, not elements: 1000 values of uint64_t are recorded as 8000.
        g_peak = std::max(g_peak, n * sizeof(T));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) { std::allocator<T>().deallocate(p, n); }
    friend bool operator==(const PeakAllocator&, const PeakAllocator&) { return true; }
    friend bool operator!=(const PeakAllocator&, const PeakAllocator&) { return false; }
};

struct CSample {
    uint32_t height = 0;
    uint64_t amount = 0;
    int32_t key = 0;
    std::string name;
    std::string label;
    uint64_t count = 0;
    uint256 id;
    bool flag = false;
    std::vector<uint16_t> list;
    uint32_t diskOnly = 0;
    bool readBack = false; // memory only: set while reading

    SERIALIZE_METHODS(CSample, obj)
    {
        // The order of the fields here is the byte order of the format, for writing and reading
        // alike. Moving a field changes the layout that the record test spells out.
        READWRITE(VARINT(obj.height), obj.amount, BIGENDIAN32(obj.key), obj.name);
        READWRITE(LIMITED_STRING<10>(obj.label), COMPACTSIZE(obj.count), obj.id, obj.flag, obj.list);
        // Comes last and depends on the stream type, so network and disk bytes are equal up to
        // this point and the disk form is 4 bytes longer.
        if (s.GetType() & SER_DISK) READWRITE(obj.diskOnly);
        // Runs while reading only. Writing and sizing leave the object untouched, which the record
        // test checks on the source object.
        SER_READ(obj, obj.readBack = true);
    }
};

} // namespace

TEST(Serialize, CompactSizeEncodings)
{
    struct Case {
        uint64_t n;
        Bytes bytes;
    };
    // Values up to 252 are one byte. The markers fd, fe and ff announce 2, 4 or 8 little-endian
    // bytes, so 253 needs three bytes because its own byte value is already a marker. The rows sit
    // on both sides of each step.
    const Case cases[] = {
        {0, {0x00}},
        {252, {0xfc}},
        {253, {0xfd, 0xfd, 0x00}},
        {65535, {0xfd, 0xff, 0xff}},
        {65536, {0xfe, 0x00, 0x00, 0x01, 0x00}},
        {0xffffffffULL, {0xfe, 0xff, 0xff, 0xff, 0xff}},
        {0x100000000ULL, {0xff, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {UINT64_MAX, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
    };
    for (const auto& c : cases) {
        CDataStream ss(SER_NETWORK, VER);
        WriteCompactSizeToStream(ss, c.n);
        EXPECT_EQ(ss.GetBytes(), c.bytes) << c.n;
        CSizeCounter counter(SER_NETWORK, VER);
        WriteCompactSizeToSizeCounter(counter, c.n);
        EXPECT_EQ(counter.size(), c.bytes.size()) << c.n;
        EXPECT_EQ(GetCompactSizeLength(c.n), c.bytes.size()) << c.n;
        // The hash stream sees the same bytes.
        CHashStream h(SER_GETHASH, VER);
        WriteCompactSizeToHash(h, c.n);
        CHashStream hb(SER_GETHASH, VER);
        // Hashes the expected bytes directly. Equal hashes show that the hash writer received the
        // same bytes, which cannot be read back from it.
        hb.write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(h.GetHash(), hb.GetHash()) << c.n;
    }
}

TEST(Serialize, ReadCompactSizeTable)
{
    struct Case {
        Bytes bytes;
        uint64_t value;
        const char* error;
    };
    // Longer forms than needed are refused: fd fc 00 is 252, which fits in one byte. The largest
    // accepted value is 0x02000000, and one more is too large. The nine-byte form of 0xffffffff
    // breaks both rules and reports the first, so the form is checked before the limit.
    const Case cases[] = {
        {{0xfc}, 252, nullptr},
        {{0xfd, 0xfd, 0x00}, 253, nullptr},
        {{0xfd, 0xfc, 0x00}, 0, "non-canonical ReadCompactSize()"},
        {{0xfd, 0x00, 0x00}, 0, "non-canonical ReadCompactSize()"},
        {{0xfe, 0xff, 0xff, 0x00, 0x00}, 0, "non-canonical ReadCompactSize()"},
        {{0xfe, 0x00, 0x00, 0x01, 0x00}, 65536, nullptr},
        {{0xfe, 0x00, 0x00, 0x00, 0x02}, 0x02000000, nullptr},
        {{0xfe, 0x01, 0x00, 0x00, 0x02}, 0, "ReadCompactSize(): size too large"},
        {{0xfe, 0xff, 0xff, 0xff, 0xff}, 0, "ReadCompactSize(): size too large"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00}, 0, "non-canonical ReadCompactSize()"},
        {{0xff, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 0, "ReadCompactSize(): size too large"},
        {{}, 0, "CDataStream::read(): end of data"},
        {{0xfd, 0x01}, 0, "CDataStream::read(): end of data"},
        {{0xff, 0x00, 0x00}, 0, "CDataStream::read(): end of data"},
    };
    for (const auto& c : cases) {
        CDataStream ss = StreamOf(c.bytes);
        try {
            const uint64_t v = ReadCompactSize(ss);
            EXPECT_EQ(c.error, nullptr) << "read " << v;
            EXPECT_EQ(v, c.value);
            EXPECT_TRUE(ss.empty());
        } catch (const std::ios_base::failure& e) {
            // ASSERT leaves the test before a null expected text would be compared below.
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(Serialize, VarIntEncodings)
{
    struct Case {
        uint64_t n;
        Bytes bytes;
    };
    // Groups of 7 bits, highest first, with the top bit set on all but the last byte. Each
    // continued byte also adds 1, which gives every value one encoding. For 80 00: 0 + 1 = 1, then
    // 1 * 128 + 0 = 128. For ff 7f: 127 + 1 = 128, then 128 * 128 + 127 = 16511, the last two-byte
    // value.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7f}},
        {128, {0x80, 0x00}},
        {255, {0x80, 0x7f}},
        {256, {0x81, 0x00}},
        {16383, {0xfe, 0x7f}},
        {16511, {0xff, 0x7f}},
        {16512, {0x80, 0x80, 0x00}},
        {0xffffffffULL, {0x8e, 0xfe, 0xfe, 0xfe, 0x7f}},
        {UINT64_MAX, {0x80, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0x7f}},
    };
    for (const auto& c : cases) {
        uint64_t n = c.n;
        EXPECT_EQ(Ser(VARINT(n)), c.bytes) << c.n;
        EXPECT_EQ(GetVarIntLength(c.n), c.bytes.size()) << c.n;
        EXPECT_EQ(GetSerializeSize(VARINT(n), SER_DISK, VER), c.bytes.size());
        CDataStream ss = StreamOf(c.bytes);
        EXPECT_EQ(ReadVarIntFromStream<uint64_t>(ss), c.n);
        EXPECT_TRUE(ss.empty());
        // Values that fit in 32 bits must have the same bytes whichever integer width writes or
        // reads them.
        if (c.n <= 0xffffffffULL) {
            uint32_t m = uint32_t(c.n);
            EXPECT_EQ(Ser(VARINT(m)), c.bytes);
            CDataStream s32 = StreamOf(c.bytes);
            EXPECT_EQ(ReadVarIntFromStream<uint32_t>(s32), m);
        }
    }
    // A value past the width of the type is refused, never wrapped into a small number.
    struct Overflow {
        Bytes bytes;
        bool fits32, fits64;
    };
    // Both the shift and the added 1 can pass the type's width, so each needs its own check. In 8e
    // fe fe fe ff 00 the first five bytes reach 4294967295; the fifth is continued, and adding 1
    // no longer fits in 32 bits.
    const Overflow overflows[] = {
        {{0x8e, 0xfe, 0xfe, 0xfe, 0x7f}, true, true},         // 2^32 - 1
        {{0x8f, 0x80, 0x80, 0x80, 0x00}, false, true},        // 2^32: the shift overflows
        {{0x8e, 0xfe, 0xfe, 0xfe, 0xff, 0x00}, false, true},  // the +1 of a continuation overflows
        {{0x80, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0x7f}, false, true},
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, false, false}, // 2^64
        {{0x80, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xff, 0x00}, false, false},
        {Bytes(40, 0xff), false, false}, // endless continuation stops at the bound, not the data
    };
    for (const auto& o : overflows) {
        SCOPED_TRACE(ToHex(o.bytes));
        // Reading consumes the stream, so each width gets its own copy of the bytes.
        CDataStream s32 = StreamOf(o.bytes), s64 = StreamOf(o.bytes);
        if (o.fits32) {
            EXPECT_NO_THROW(ReadVarIntFromStream<uint32_t>(s32));
        } else {
            ExpectReadFailure<CVarIntHolder<uint32_t>>(o.bytes, "ReadVarInt(): size too large");
        }
        if (o.fits64) {
            EXPECT_NO_THROW(ReadVarIntFromStream<uint64_t>(s64));
        } else {
            ExpectReadFailure<CVarIntHolder<uint64_t>>(o.bytes, "ReadVarInt(): size too large");
        }
    }
    // Signed fields are written as their bit pattern and read back whole, negatives included.
    for (int32_t v : {-1, INT32_MIN, INT32_MAX}) {
        int32_t w = v;
        CDataStream ss = StreamOf(Ser(VARINT(w)));
        EXPECT_EQ(ReadVarIntFromStream<int32_t>(ss), v);
    }
    // A truncated VarInt is an end of data.
    ExpectReadFailure<uint32_t>({0x80}, "CDataStream::read(): end of data");
    // The call above reads a plain four-byte uint32_t from one byte. This stream is for the VarInt
    // itself: 0x80 promises a further byte that never comes.
    CDataStream trunc = StreamOf({0x80});
    EXPECT_THROW(ReadVarIntFromStream<uint32_t>(trunc), std::ios_base::failure);
}

TEST(Serialize, FixedWidthIntegers)
{
    EXPECT_EQ(Ser(int8_t(-1)), (Bytes{0xff}));
    EXPECT_EQ(Ser(uint16_t(0x0102)), (Bytes{0x02, 0x01}));
    EXPECT_EQ(Ser(int16_t(-2)), (Bytes{0xfe, 0xff}));
    EXPECT_EQ(Ser(uint32_t(0x01020304)), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(Ser(int32_t(-2)), (Bytes{0xfe, 0xff, 0xff, 0xff}));
    EXPECT_EQ(Ser(int64_t(0x0102030405060708LL)), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Ser(true), Bytes{1});
    EXPECT_EQ(Ser(false), Bytes{0});
    // The eight bytes of the IEEE 754 value 0x3ff0000000000000, lowest byte first like the
    // integers.
    EXPECT_EQ(Ser(1.0), (Bytes{0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
    int32_t be = 0x01020304;
    EXPECT_EQ(Ser(BIGENDIAN32(be)), (Bytes{1, 2, 3, 4}));

    // Four bytes for the integer, then one for each of the three flags: 7, 2 and 0.
    CDataStream ss = StreamOf({0xfe, 0xff, 0xff, 0xff, 0x07, 0x02, 0x00});
    int32_t i;
    bool b1, b2, b3;
    double d;
    int32_t big;
    ss >> i >> b1 >> b2 >> b3;
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(b1); // any non-zero byte reads as true
    EXPECT_TRUE(b2);
    EXPECT_FALSE(b3);
    EXPECT_TRUE(ss.empty());
    CDataStream be_in = StreamOf({0x80, 0x00, 0x00, 0x01});
    be_in >> BIGENDIAN32(big);
    // The top bit makes the signed value negative, so the bit pattern is compared as unsigned.
    EXPECT_EQ(uint32_t(big), 0x80000001u);

    CDataStream dbl = StreamOf({0, 0, 0, 0, 0, 0, 0xf8, 0xbf});
    dbl >> d;
    EXPECT_EQ(d, -1.5);
}

TEST(Serialize, StringsAndLimits)
{
    const std::string text = "hello";
    EXPECT_EQ(Ser(text), (Bytes{5, 'h', 'e', 'l', 'l', 'o'}));
    std::string back;
    CDataStream ss = StreamOf({3, 'a', 'b', 'c'});
    ss >> back;
    EXPECT_EQ(back, "abc");
    EXPECT_TRUE(ss.empty());

    // Writing a limited text does not check the limit.
    std::string longer(25, 'x');
    EXPECT_EQ(Ser(LIMITED_STRING<20>(longer)), Ser(longer));

    struct Case {
        size_t stored;
        bool ok;
    };
    // Exactly at the limit, one above it, and empty. All three lengths are below 253, so the
    // prefix is a single byte.
    for (const Case& c : {Case{20, true}, Case{21, false}, Case{0, true}}) {
        Bytes in = {uint8_t(c.stored)};
        for (size_t i = 0; i < c.stored; i++) in.push_back('a' + i % 26);
        CDataStream ls = StreamOf(in);
        // Old contents must be replaced, also by an empty text in the row with length 0.
        std::string out = "old";
        if (c.ok) {
            ls >> LIMITED_STRING<20>(out);
            EXPECT_EQ(out, std::string(in.begin() + 1, in.end()));
        } else {
            try {
                ls >> LIMITED_STRING<20>(out);
                ADD_FAILURE() << "limit not enforced";
            } catch (const std::ios_base::failure& e) {
                EXPECT_STREQ(e.what(), "String length limit exceeded");
            }
            // Only the length was consumed, no text byte.
            EXPECT_EQ(ls.size(), c.stored);
        }
    }

    // A text that announces more than arrives fails with end of data.
    ExpectReadFailure<std::string>({10, 'a', 'b'}, "CDataStream::read(): end of data");
}

TEST(Serialize, ForgedLengthsAllocateInChunks)
{
    // A 3 MB message announcing 32 MiB: the read must fail without reserving the whole length.
    Bytes msg = {0xfe, 0x00, 0x00, 0x00, 0x02};
    msg.resize(msg.size() + 3000000, 'z');

    {
        // Reset before each measured read; otherwise the peak of an earlier block would be judged
        // here.
        g_peak = 0;
        typedef std::basic_string<char, std::char_traits<char>, PeakAllocator<char>> PeakString;
        PeakString str;
        CDataStream ss = StreamOf(msg);
        EXPECT_THROW(ss >> str, std::ios_base::failure);
        // Shows that the allocator was really used. A peak of 0 would satisfy the upper bound
        // without measuring anything.
        EXPECT_GT(g_peak, 0u);
        // The extra byte is room for the string's terminating zero; the vectors below have none.
        EXPECT_LE(g_peak, MAX_VECTOR_ALLOCATE + 1);
    }
    {
        g_peak = 0;
        std::vector<unsigned char, PeakAllocator<unsigned char>> bytes;
        CDataStream ss = StreamOf(msg);
        EXPECT_THROW(ss >> bytes, std::ios_base::failure);
        EXPECT_LE(g_peak, MAX_VECTOR_ALLOCATE);
    }
    {
        g_peak = 0;
        std::vector<uint64_t, PeakAllocator<uint64_t>> words;
        CDataStream ss = StreamOf(msg);
        // The announced length counts elements, so 0x02000000 words would be 268,435,456 bytes.
        // The bound is in bytes, so the reader has to scale its step by the element size.
        EXPECT_THROW(ss >> words, std::ios_base::failure);
        EXPECT_LE(g_peak, MAX_VECTOR_ALLOCATE);
    }
    {
        // Limited texts also grow by chunks.
        g_peak = 0;
        typedef std::basic_string<char, std::char_traits<char>, PeakAllocator<char>> PeakString;
        PeakString str;
        CDataStream ss = StreamOf(msg);
        // The limit equals the announced length, so the limit check passes and the read fails
        // later, when the data runs out.
        EXPECT_THROW(ss >> LIMITED_STRING<0x02000000>(str), std::ios_base::failure);
        EXPECT_LE(g_peak, MAX_VECTOR_ALLOCATE + 1);
    }

    // Lengths spanning several chunks still read back exactly.
    const size_t big = MAX_VECTOR_ALLOCATE * 2 + 17;
    std::string text(big, '\0');
    // Neighbouring bytes differ, so a byte lost or doubled where two chunks meet would be seen.
    for (size_t i = 0; i < big; i++) text[i] = char(i * 7);
    CDataStream ss(SER_DISK, VER);
    ss << text;
    std::vector<unsigned char> bytes(text.begin(), text.end());
    ss << bytes;
    std::string text2;
    std::vector<unsigned char> bytes2;
    ss >> text2 >> bytes2;
    EXPECT_EQ(text2, text);
    EXPECT_EQ(bytes2, bytes);
}

TEST(Serialize, ContainersRoundTrip)
{
    std::vector<uint32_t> v32 = {1, 0xffffffff, 7};
    EXPECT_EQ(Ser(v32), (Bytes{3, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 7, 0, 0, 0}));
    std::vector<std::string> vs = {"a", "", "bc"};
    EXPECT_EQ(Ser(vs), (Bytes{3, 1, 'a', 0, 2, 'b', 'c'}));
    std::pair<uint8_t, std::string> p = {9, "x"};
    EXPECT_EQ(Ser(p), (Bytes{9, 1, 'x'}));
    std::map<std::string, uint16_t> m = {{"b", 2}, {"a", 1}};
    // A map is written in key order behind its count, so "a" comes first although "b" was listed
    // first.
    EXPECT_EQ(Ser(m), (Bytes{2, 1, 'a', 1, 0, 1, 'b', 2, 0}));
    std::set<uint8_t> st = {3, 1};
    EXPECT_EQ(Ser(st), (Bytes{2, 1, 3}));
    unsigned char magic[4] = {0xbf, 0x0c, 0x6b, 0xbd};
    // A fixed array has a known size and is written without a count, unlike the vector above.
    EXPECT_EQ(Ser(magic), (Bytes{0xbf, 0x0c, 0x6b, 0xbd}));

    CDataStream ss(SER_NETWORK, VER);
    std::vector<std::vector<uint64_t>> nested = {{1, 2}, {}, {3}};
    // All values share one stream, so a reader that takes a byte too many or too few spoils the
    // next value or leaves bytes behind.
    ss << v32 << vs << p << m << st << nested;
    // Three of the targets are filled beforehand: reading must replace old elements, not add to
    // them.
    std::vector<uint32_t> v32b = {5};
    std::vector<std::string> vsb;
    std::pair<uint8_t, std::string> pb;
    std::map<std::string, uint16_t> mb = {{"z", 0}};
    std::set<uint8_t> stb = {42};
    std::vector<std::vector<uint64_t>> nestedb;
    ss >> v32b >> vsb >> pb >> mb >> stb >> nestedb;
    EXPECT_EQ(v32b, v32);
    EXPECT_EQ(vsb, vs);
    EXPECT_EQ(pb, p);
    EXPECT_EQ(mb, m);
    EXPECT_EQ(stb, st);
    EXPECT_EQ(nestedb, nested);
    EXPECT_TRUE(ss.empty());

    // uint256 and blob160 are their bytes with no prefix.
    uint256 h = uint256S("0x0102");
    Bytes hb = Ser(h);
    ASSERT_EQ(hb.size(), 32u);
    // The hex text has its highest digit first, while the stored bytes start with the lowest:
    // 0x0102 begins with 02 01.
    EXPECT_EQ(hb[0], 0x02);
    EXPECT_EQ(hb[1], 0x01);
    EXPECT_EQ(Ser(blob160()).size(), 20u);
}

TEST(Serialize, RecordOneMethodBothDirectionsAndSize)
{
    CSample a;
    // 16512 is the smallest value that needs a three-byte VarInt. The count of 300 likewise needs
    // a marker: fd 2c 01.
    a.height = 16512;
    a.amount = 5;
    a.key = 0x01020304;
    a.name = "nm";
    a.label = "lbl";
    a.count = 300;
    a.id = uint256S("ff");
    a.flag = true;
    a.list = {1, 2};
    a.diskOnly = 0xdeadbeef;

    const Bytes net = Ser(a, SER_NETWORK);
    const Bytes disk = Ser(a, SER_DISK);
    // The difference is the four bytes of diskOnly.
    EXPECT_EQ(disk.size(), net.size() + 4);
    EXPECT_EQ(GetSerializeSize(a, SER_NETWORK, VER), net.size());
    EXPECT_EQ(GetSerializeSize(a, SER_DISK, VER), disk.size());
    // Layout: VarInt 16512, LE amount, BE key, text.
    const Bytes head = {0x80, 0x80, 0x00, 5, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 2, 'n', 'm', 3, 'l', 'b', 'l', 0xfd, 0x2c, 0x01};
    // ASSERT, since the comparison below steps head.size() bytes into the output.
    ASSERT_GE(net.size(), head.size());
    EXPECT_EQ(Bytes(net.begin(), net.begin() + head.size()), head);

    for (int type : {SER_NETWORK, SER_DISK}) {
        // The stream type must match the one the bytes were written with. Disk bytes read as
        // network data would leave four bytes over.
        CDataStream ss(type == SER_NETWORK ? net : disk, type, VER);
        CSample b;
        ss >> b;
        EXPECT_TRUE(ss.empty());
        EXPECT_TRUE(b.readBack);
        EXPECT_EQ(b.height, a.height);
        EXPECT_EQ(b.amount, a.amount);
        EXPECT_EQ(b.key, a.key);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.label, a.label);
        EXPECT_EQ(b.count, a.count);
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(b.flag, a.flag);
        EXPECT_EQ(b.list, a.list);
        // The network form does not carry this field, so it keeps its default of 0.
        EXPECT_EQ(b.diskOnly, type == SER_DISK ? a.diskOnly : 0u);
    }
    EXPECT_FALSE(a.readBack);

    // The record's limited label is enforced on reading.
    CSample c = a;
    // One character over the limit of 10. Writing accepts it, because the limit is checked on
    // reading alone, so the failure appears at the reader below.
    c.label = std::string(11, 'q');
    CDataStream ss(SER_NETWORK, VER);
    ss << c;
    CSample d;
    try {
        ss >> d;
        ADD_FAILURE() << "label limit not enforced";
    } catch (const std::ios_base::failure& e) {
        EXPECT_STREQ(e.what(), "String length limit exceeded");
    }
}
