#include <primitives/streams.h>
#include <primitives/uint256.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;
constexpr int VER = 2060200;

std::string FailureText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "(no failure)";
}

// A temporary file holding the given bytes, positioned at its start.
FILE* FileWith(const Bytes& bytes)
{
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t((i * 131 + i / 256) & 0xff);
    return b;
}

} // namespace

TEST(DataStream, ReadRules)
{
    CDataStream ss(Bytes{1, 2, 3, 4, 5}, SER_DISK, VER);
    char buf[5];
    ss.read(buf, 3);
    EXPECT_EQ(ss.size(), 2u);
    EXPECT_EQ(ss.GetReadPosition(), 3u);
    ss.read(buf, 2);
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(ss.GetReadPosition(), 0u);
    EXPECT_EQ(buf[0], 4);
    // Read to the end, the stream is reusable for writing from a clean start.
    ss << uint8_t(9);
    EXPECT_EQ(ss.GetBytes(), Bytes{9});

    CDataStream t(Bytes{1, 2, 3, 4, 5}, SER_DISK, VER);
    t.read(buf, 3);
    EXPECT_EQ(FailureText([&] { t.read(buf, 3); }), "CDataStream::read(): end of data");
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t.GetBytes(), (Bytes{4, 5}));
    t.read(buf, 0);
    EXPECT_EQ(t.size(), 2u);

    CDataStream empty(SER_NETWORK, 70210);
    EXPECT_EQ(FailureText([&] { uint8_t b; empty >> b; }), "CDataStream::read(): end of data");
    EXPECT_EQ(empty.GetType(), SER_NETWORK);
    EXPECT_EQ(empty.GetVersion(), 70210);
}

TEST(DataStream, XorWithKey)
{
    struct Case {
        Bytes data;
        Bytes key;
        Bytes out;
    };
    const Case cases[] = {
        {{1, 2, 3}, {}, {1, 2, 3}},
        {{0, 0, 0, 0, 0, 0, 0}, {0xa, 0xb, 0xc}, {0xa, 0xb, 0xc, 0xa, 0xb, 0xc, 0xa}},
        {{0xff, 0x0f}, {0xff}, {0x00, 0xf0}},
        {{}, {1, 2}, {}},
        {{1, 2}, {1, 2, 3, 4}, {0, 0}},
    };
    for (const auto& c : cases) {
        CDataStream ss(c.data, SER_DISK, VER);
        ss.XorWithKey(c.key);
        EXPECT_EQ(ss.GetBytes(), c.out);
        ss.XorWithKey(c.key);
        EXPECT_EQ(ss.GetBytes(), c.data);
    }
}

TEST(DataStream, AppendStringReserveAndEmbedding)
{
    CDataStream key(SER_DISK, VER);
    key.reserve(6);
    key.AppendString("appid");
    EXPECT_EQ(key.GetBytes(), (Bytes{5, 'a', 'p', 'p', 'i', 'd'}));
    EXPECT_EQ(key.str(), std::string("\x05" "appid"));

    // Embedding writes the raw buffer, no length prefix.
    CDataStream outer(SER_DISK, VER);
    outer << uint8_t(7) << key;
    EXPECT_EQ(outer.GetBytes(), (Bytes{7, 5, 'a', 'p', 'p', 'i', 'd'}));
    EXPECT_EQ(GetSerializeSize(key, SER_DISK, VER), 6u);

    // Indexing and iteration see only the unread part.
    uint8_t first;
    outer >> first;
    EXPECT_EQ(outer[0], 5);
    EXPECT_EQ(Bytes(outer.begin(), outer.end()), key.GetBytes());
}

TEST(AutoFile, ReadWriteAndErrors)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        CAutoFile file(f, SER_DISK, VER);
        EXPECT_FALSE(file.IsNull());
        uint256 h = uint256S("0xabcdef");
        file << h << uint32_t(0x01020304);
        EXPECT_EQ(ftell(file.Get()), 36);
        WriteCompactSizeToFile(file, 65536);
        uint32_t v = 300;
        file << VARINT(v);
        rewind(file.Get());
        uint256 back;
        uint32_t n;
        file >> back >> n;
        EXPECT_EQ(back, h);
        EXPECT_EQ(n, 0x01020304u);
        EXPECT_EQ(ReadCompactSize(file), 65536u);
        EXPECT_EQ(ReadVarIntFromFile(file), 300u);
        char c;
        EXPECT_EQ(FailureText([&] { file.read(&c, 1); }), "CAutoFile::read: end of file");
        f = file.release();
        EXPECT_TRUE(file.IsNull());
    }
    // release() handed the handle back: it is still open.
    EXPECT_EQ(fseek(f, 0, SEEK_SET), 0);
    fclose(f);

    CAutoFile null(nullptr, SER_DISK, VER);
    char c = 0;
    EXPECT_EQ(FailureText([&] { null.read(&c, 1); }), "CAutoFile::read: file handle is NULL");
    EXPECT_EQ(FailureText([&] { null.write(&c, 1); }), "CAutoFile::write: file handle is NULL");
    EXPECT_EQ(FailureText([&] { null << uint8_t(1); }), "CAutoFile::operator<<: file handle is NULL");
    EXPECT_EQ(FailureText([&] { uint8_t b; null >> b; }), "CAutoFile::operator>>: file handle is NULL");

    // A read error that is not the end of the file, and a failed write.
    char path[] = "/tmp/vesk_autofile_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        CAutoFile wo(fopen(path, "wb"), SER_DISK, VER);
        ASSERT_FALSE(wo.IsNull());
        EXPECT_EQ(FailureText([&] { wo.read(&c, 1); }), "CAutoFile::read: fread failed");
    }
    {
        CAutoFile ro(fopen(path, "rb"), SER_DISK, VER);
        ASSERT_FALSE(ro.IsNull());
        EXPECT_EQ(FailureText([&] { ro.write("x", 1); }), "CAutoFile::write: write failed");
    }
    unlink(path);
}

TEST(BufferedFile, WindowRules)
{
    // Buffer 10, rewind 4: each fill takes at most 6 bytes and stops at the ring's end, so the
    // bytes fetched from the file (the source position) go 6, 10, 16, 20, 26, ...
    const Bytes data = Pattern(100);
    CBufferedFile bf(FileWith(data), 10, 4, SER_DISK, VER);
    char buf[16];
    auto expectBytes = [&](size_t from, size_t n) {
        EXPECT_EQ(Bytes(buf, buf + n), Bytes(data.begin() + from, data.begin() + from + n)) << from;
    };

    // n + rewind must fit the buffer; the check comes before any file access.
    EXPECT_EQ(FailureText([&] { bf.Read(buf, 7); }), "Read larger than buffer size");
    EXPECT_EQ(bf.GetReadPosition(), 0u);
    bf.Read(buf, 6); // source position 6
    expectBytes(0, 6);

    // Back within the rewind window of the source position works; further back clamps.
    EXPECT_TRUE(bf.SetReadPosition(2));
    bf.Read(buf, 4);
    expectBytes(2, 4);
    EXPECT_FALSE(bf.SetReadPosition(1));
    EXPECT_EQ(bf.GetReadPosition(), 2u);
    // Beyond what was fetched clamps to the source position.
    EXPECT_FALSE(bf.SetReadPosition(7));
    EXPECT_EQ(bf.GetReadPosition(), 6u);

    bf.Read(buf, 6); // two fills, across the ring's end: source position 16
    expectBytes(6, 6);
    EXPECT_EQ(bf.GetReadPosition(), 12u);
    EXPECT_FALSE(bf.SetReadPosition(11));
    EXPECT_EQ(bf.GetReadPosition(), 12u);
    EXPECT_TRUE(bf.SetReadPosition(16));
    EXPECT_FALSE(bf.SetReadPosition(17));
    EXPECT_EQ(bf.GetReadPosition(), 16u);

    // Read limit.
    EXPECT_FALSE(bf.SetReadLimit(15));
    EXPECT_TRUE(bf.SetReadLimit(19));
    bf.Read(buf, 3);
    expectBytes(16, 3);
    EXPECT_EQ(FailureText([&] { bf.Read(buf, 1); }), "Read attempted past buffer limit");
    EXPECT_EQ(bf.GetReadPosition(), 19u);
    EXPECT_TRUE(bf.SetReadLimit());
    bf.Read(buf, 1);
    expectBytes(19, 1);

    // SkipToByte stops on the byte without consuming it.
    const unsigned char target = data[40];
    size_t first = 20;
    while (data[first] != target) first++;
    bf.SkipToByte(char(target));
    EXPECT_EQ(bf.GetReadPosition(), first);
    bf.Read(buf, 1);
    EXPECT_EQ(uint8_t(buf[0]), target);

    // Reading to the end of the file.
    while (bf.GetReadPosition() < 100) bf.Read(buf, 1);
    EXPECT_EQ(FailureText([&] { bf.Read(buf, 1); }), "CBufferedFile::Fill: end of file");
    EXPECT_TRUE(bf.AtEnd());
    EXPECT_EQ(FailureText([&] { bf.SkipToByte('\x01'); }), "CBufferedFile::Fill: end of file");
    // Still inside the window after the end: the tail can be re-read.
    EXPECT_TRUE(bf.SetReadPosition(96));
    EXPECT_FALSE(bf.AtEnd());
    bf.Read(buf, 4);
    expectBytes(96, 4);
}

TEST(BufferedFile, BlockImportSizes)
{
    // The importer's geometry: reads up to buffer - rewind bytes at once.
    const size_t buffer = 4000000, rewind = 2000008;
    const Bytes data = Pattern(2100000);
    CBufferedFile bf(FileWith(data), buffer, rewind, SER_DISK, VER);
    std::vector<char> buf(2000000);
    EXPECT_EQ(FailureText([&] { bf.Read(buf.data(), 1999993); }), "Read larger than buffer size");
    bf.Read(buf.data(), 1999992);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 1999992), Bytes(data.begin(), data.begin() + 1999992));
    EXPECT_TRUE(bf.SetReadPosition(0));
    // The file was read in pieces of at most buffer - rewind bytes.
    bf.Read(buf.data(), 1999992);
    bf.Read(buf.data(), 100000);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 100000), Bytes(data.begin() + 1999992, data.begin() + 2099992));
    EXPECT_FALSE(bf.SetReadPosition(0));
    EXPECT_EQ(bf.GetReadPosition(), data.size() - rewind);
}

TEST(BufferedFile, RandomReadsAndSeeksReturnFileBytes)
{
    // Whatever the ring holds, every byte handed out must be the file's byte at that position,
    // also after stepping back, and a seek reports false exactly when it was clamped.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 50; round++) {
        const size_t size = 8 + rng() % 64;
        const size_t rewind = rng() % (size - 1);
        const Bytes data = Pattern(500 + rng() % 500);
        CBufferedFile bf(FileWith(data), size, rewind, SER_DISK, VER);
        char buf[128];
        for (int step = 0; step < 300; step++) {
            const uint64_t pos = bf.GetReadPosition();
            if (rng() % 3 == 0) {
                const uint64_t to = pos - std::min<uint64_t>(pos, rng() % (rewind + 8)) + rng() % 4;
                const bool ok = bf.SetReadPosition(to);
                ASSERT_EQ(ok, bf.GetReadPosition() == to) << "round " << round << " step " << step;
                continue;
            }
            const size_t n = rng() % (size - rewind + 1);
            if (pos + n > data.size()) break;
            bf.Read(buf, n);
            ASSERT_EQ(Bytes(buf, buf + n), Bytes(data.begin() + pos, data.begin() + pos + n))
                << "round " << round << " step " << step;
        }
    }
    // The guaranteed window. Buffer 16, rewind 6: fills take 10 bytes, or 6 up to the ring's end,
    // so the source position runs 10, 16, 26, 32, ... Each time it has all been handed out, the
    // last 6 bytes can be re-read and the 7th-last cannot.
    const Bytes data = Pattern(300);
    CBufferedFile bf(FileWith(data), 16, 6, SER_DISK, VER);
    char buf[16];
    uint64_t src = 0;
    for (int i = 0; i < 20; i++) {
        src += (i % 2 == 0) ? 10 : 6;
        while (bf.GetReadPosition() < src) bf.Read(buf, 1);
        EXPECT_FALSE(bf.SetReadPosition(src + 1)) << src;
        EXPECT_EQ(bf.GetReadPosition(), src);
        EXPECT_FALSE(bf.SetReadPosition(src - 7)) << src;
        EXPECT_EQ(bf.GetReadPosition(), src - 6);
        bf.Read(buf, 6);
        EXPECT_EQ(Bytes(buf, buf + 6), Bytes(data.begin() + src - 6, data.begin() + src));
    }
}

TEST(HashStream, DoubleSha256)
{
    struct Case {
        Bytes data;
        const char* digest; // in byte order
    };
    const Case cases[] = {
        {{}, "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456"},
        {{'a', 'b', 'c'}, "4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358"},
        {Bytes{0xfd, 0x00, 0x01}, "8d7f01608f10339218d8f117c57971d4188710ef952f3d6dbc32e91b04e63170"},
    };
    for (const auto& c : cases) {
        CHashStream h(SER_GETHASH, 70210);
        h.write(reinterpret_cast<const char*>(c.data.data()), c.data.size());
        const uint256 d = h.GetHash();
        EXPECT_EQ(ToHex(d.begin(), d.end()), c.digest);
    }
    // Serializing into the hash stream hashes the serialized bytes.
    Bytes seq(32);
    for (int i = 0; i < 32; i++) seq[i] = uint8_t(i);
    const uint256 v(seq);
    EXPECT_EQ(ToHex(SerializeHash(v, SER_GETHASH, 70210)),
              "2f287b4d3d4910f6cada9e1bd1b4648099e8c52c81aa4a6aebfa6fc86f19834e");
    CHashStream h(SER_GETHASH, 70210);
    h << uint16_t(256);
    const uint256 viaCompact = [] {
        CHashStream c(SER_GETHASH, 70210);
        WriteCompactSizeToHash(c, 256);
        return c.GetHash();
    }();
    EXPECT_EQ(ToHex(viaCompact), "8d7f01608f10339218d8f117c57971d4188710ef952f3d6dbc32e91b04e63170");
    EXPECT_NE(h.GetHash(), viaCompact);
}

TEST(SizeCounter, AgreesWithDataStream)
{
    const std::string longText(70000, 'x');
    const std::vector<uint64_t> words(300, 5);
    const std::vector<std::string> texts = {"", "a", longText};
    uint32_t var = 0x12345678;
    CSizeCounter counter(SER_DISK, VER);
    CDataStream ss(SER_DISK, VER);
    counter << longText << words << texts << uint256() << blob160() << VARINT(var) << true;
    ss << longText << words << texts << uint256() << blob160() << VARINT(var) << true;
    EXPECT_EQ(counter.size(), ss.size());
    EXPECT_EQ(counter.GetType(), SER_DISK);
    EXPECT_EQ(counter.GetVersion(), VER);
}
