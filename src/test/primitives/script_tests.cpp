/*
 * Checks a byte vector that keeps short contents inside the object, the script class built on it,
 * and the number type used in scripts. Most tests walk a table: a row's input goes through one
 * operation, and the result is compared with literal bytes or counts, with the row's label or
 * value added to many of the failure messages. Scripts are usually turned into plain byte vectors
 * first, so a fault in the script's own comparison cannot hide a wrong byte. The later tests read
 * scripts back operation by operation, and the counting and classifying tests use the same
 * operation boundaries. Each test builds its own objects, so the tests can run in any order.
 */
#include <primitives/streams.h>
#include <primitives/script.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Copies the script out through its iterators, so the expected bytes are compared by std::vector
// and not by the script's own equality.
Bytes B(const CScript& s) { return Bytes(s.begin(), s.end()); }

// Counts up from start and wraps at 256: Seq(256, 3) ends with 2, because 3 + 255 = 258.
// Neighbouring bytes always differ, so a shifted or doubled byte shows up in a comparison.
Bytes Seq(size_t n, unsigned char start = 0)
{
    Bytes v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(start + i);
    return v;
}

} // namespace

// --- InlineVector ------------------------------------------------------------------------------

TEST(InlineVector, ObjectIsSizeFieldPlusInlineArea)
{
    // The inline capacity is 28, which leaves 4 of the 32 bytes for the size field. The second
    // check shows that CScript adds no data of its own; a new member in either class would break
    // this.
    EXPECT_EQ(sizeof(CScriptBase), 32u);
    EXPECT_EQ(sizeof(CScript), 32u);
}

TEST(InlineVector, GrowthAndModes)
{
    CScriptBase v;
    // Fills the inline area to its last byte. 28 is the largest size that still needs no heap.
    for (int i = 0; i < 28; i++) v.push_back(uint8_t(i));
    EXPECT_TRUE(v.IsInline());
    EXPECT_EQ(v.capacity(), 28u);
    EXPECT_EQ(v.RawSizeField(), 28u);
    // Byte 29 forces the move to the heap. The new capacity is the needed size plus half of it,
    // rounded down: 29 + 14 = 43.
    v.push_back(28);
    EXPECT_FALSE(v.IsInline());
    EXPECT_EQ(v.capacity(), 43u);
    EXPECT_EQ(v.size(), 29u);
    // The raw field stores the size and the mode together. Up to 28 it is the inline size; in heap
    // mode it is the size plus 29, so 29 bytes give 58. Code that reads the field directly must
    // subtract 29 first in heap mode.
    EXPECT_EQ(v.RawSizeField(), 29u + 29u);
    EXPECT_EQ(Bytes(v.begin(), v.end()), Seq(29));

    // Resizing a heap-mode vector to zero keeps the mode and capacity.
    v.Resize(0);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_TRUE(v.empty());
    // An empty heap-mode vector holds 29, the smallest heap value. That is how it differs from an
    // empty inline vector, whose field is 0.
    EXPECT_EQ(v.RawSizeField(), 29u);
    EXPECT_EQ(v.capacity(), 43u);
    // A few bytes in heap mode stay on the heap.
    v.push_back(7);
    EXPECT_FALSE(v.IsInline());
    EXPECT_EQ(v.size(), 1u);

    // Assigning a short vector moves it back inline.
    const CScriptBase small{1, 2, 3};
    // Assignment chooses the mode from the number of bytes it receives. Resize and push_back above
    // do not, which is why the vector was still on the heap until here.
    v = small;
    EXPECT_TRUE(v.IsInline());
    EXPECT_EQ(v.RawSizeField(), 3u);
    EXPECT_EQ(v, small);
    const CScriptBase& self = v; // through a reference, so the self-assignment is not written as one
    v = self;                    // self-assignment changes nothing
    EXPECT_EQ(v, small);
}

TEST(InlineVector, GrowthRuleTable)
{
    // A row starts with a vector of start bytes and adds append bytes in a single insert; capacity
    // is what must be allocated afterwards.
    struct Case {
        size_t start;
        size_t append;
        uint32_t capacity;
    };
    // Growth is worked out from the new total, not from the old capacity: 40 + 4 gives 44 + 22 =
    // 66, whatever was allocated before. The last row adds nothing and must not reallocate.
    const Case cases[] = {
        {0, 28, 28},   // fits inline
        {0, 29, 43},   // 29 + 29/2
        {0, 100, 150}, // one range append
        {28, 1, 43},
        {40, 3, 64},   // built with exactly 40: 43 + 21
        {40, 4, 66},   // 44 + 22
        {40, 0, 40},
    };
    for (const auto& c : cases) {
        const Bytes first = Seq(c.start);
        // Range construction allocates exactly the count, so the rows that start with 40 have no
        // spare room and the first added byte already forces growth.
        CScriptBase v(first.begin(), first.end());
        const Bytes more = Seq(c.append, 100);
        // One call is essential here. Adding 100 bytes one by one under the same rule would pass
        // through 43, 66 and 100 and stop at 100, while a single insert asks for 100 + 50 = 150.
        v.insert(v.end(), more.begin(), more.end());
        EXPECT_EQ(v.size(), c.start + c.append);
        EXPECT_EQ(v.capacity(), c.capacity) << c.start << "+" << c.append;
        Bytes want = first;
        want.insert(want.end(), more.begin(), more.end());
        EXPECT_EQ(Bytes(v.begin(), v.end()), want);
    }
}

TEST(InlineVector, ExactSizeAllocations)
{
    // Resize beyond capacity: exactly n, new bytes zero.
    CScriptBase v{9, 9};
    v.Resize(100);
    EXPECT_EQ(v.capacity(), 100u);
    EXPECT_EQ(v[0], 9);
    EXPECT_EQ(v[1], 9);
    // ASSERT ends the test at the first wrong byte, so a missing zero fill does not print 98
    // failures.
    for (size_t i = 2; i < 100; i++) ASSERT_EQ(v[i], 0) << i;
    // Shrinking changes the size alone; the allocation of 100 stays for later growth.
    v.Resize(10);
    EXPECT_EQ(v.capacity(), 100u);
    EXPECT_EQ(v.size(), 10u);

    // Range construction and copy: exactly the count, heap only above 28.
    const Bytes thirty = Seq(30);
    CScriptBase r(thirty.begin(), thirty.end());
    EXPECT_EQ(r.capacity(), 30u);
    // A copy allocates for the bytes it holds and adds no growth reserve, unlike insert and
    // push_back.
    CScriptBase c(r);
    EXPECT_EQ(c.capacity(), 30u);
    EXPECT_EQ(c, r);
    const Bytes ten = Seq(10);
    CScriptBase r2(ten.begin(), ten.end());
    EXPECT_TRUE(r2.IsInline());
    CScriptBase c2(r2);
    EXPECT_TRUE(c2.IsInline());

    // Copy of a heap vector holding few bytes is inline.
    CScriptBase h(thirty.begin(), thirty.end());
    // Leaves 5 bytes in a heap allocation of 30, a state that only shrinking can produce here. The
    // copy below must look at the count and not take over the source's mode.
    h.Resize(5);
    EXPECT_FALSE(h.IsInline());
    CScriptBase hc(h);
    EXPECT_TRUE(hc.IsInline());
    // Equality looks at the contents: one side is on the heap and the other inline, yet they
    // compare equal.
    EXPECT_EQ(hc, h);

    // Assignment of a long vector into a heap target reallocates to exactly its count.
    const Bytes hundred = Seq(100);
    CScriptBase target(hundred.begin(), hundred.end());
    // The target already has room for 100 bytes, but the old buffer is not reused for 30. Code
    // that relies on reserved room must not expect it to survive an assignment.
    target = r;
    EXPECT_EQ(target.capacity(), 30u);
    EXPECT_EQ(target, r);
}

TEST(InlineVector, InsertEraseAndSelfRanges)
{
    CScriptBase v{1, 2, 3};
    // The returned iterator points at the inserted byte. Its index is measured from a fresh
    // begin(), since an insert may move the storage and leave older iterators invalid.
    auto it = v.InsertByte(v.begin() + 1, 9);
    EXPECT_EQ(it - v.begin(), 1);
    EXPECT_EQ(Bytes(v.begin(), v.end()), (Bytes{1, 9, 2, 3}));
    // Means two copies of the value 7. Both arguments are ints, so an overload taking an iterator
    // range must not capture this call.
    v.insert(v.begin(), 2, 7);
    EXPECT_EQ(Bytes(v.begin(), v.end()), (Bytes{7, 7, 1, 9, 2, 3}));
    // The range is half open: indexes 1 and 2 go, which are the second 7 and the 1, and index 3
    // stays.
    v.erase(v.begin() + 1, v.begin() + 3);
    EXPECT_EQ(Bytes(v.begin(), v.end()), (Bytes{7, 9, 2, 3}));
    v.erase(v.begin());
    EXPECT_EQ(Bytes(v.begin(), v.end()), (Bytes{9, 2, 3}));

    // Appending a vector to itself across the inline/heap boundary.
    const Bytes twenty = Seq(20);
    CScriptBase w(twenty.begin(), twenty.end());
    // The source range lies in the vector that grows. 20 + 20 = 40 does not fit inline, so the
    // storage changes during the call, and the old bytes must be copied before they are
    // overwritten or given up.
    w.insert(w.end(), w.begin(), w.end());
    Bytes want = Seq(20);
    want.insert(want.end(), want.begin(), want.end());
    EXPECT_EQ(Bytes(w.begin(), w.end()), want);
    // push_back of its own element while growing.
    const Bytes twentyeight = Seq(28);
    CScriptBase x(twentyeight.begin(), twentyeight.end());
    // The vector is full at 28, so this call has to grow while its argument comes from the old
    // storage. The value 5 must be picked up before that storage goes away.
    x.push_back(x[5]);
    EXPECT_EQ(x.back(), 5);
}

TEST(InlineVector, MoveAndSwap)
{
    const Bytes forty = Seq(40);
    CScriptBase a(forty.begin(), forty.end());
    CScriptBase b{1};
    // Swaps across modes: 40 bytes on the heap against one inline byte. Exchanging pointers alone
    // would not be enough, as the inline byte lives in the object itself.
    a.swap(b);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(Bytes(b.begin(), b.end()), Seq(40));
    CScriptBase c(std::move(b));
    EXPECT_EQ(Bytes(c.begin(), c.end()), Seq(40));
    EXPECT_TRUE(b.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is specified
    // Move assignment into a target that currently holds one inline byte, which the 40 bytes must
    // replace.
    a = std::move(c);
    EXPECT_EQ(Bytes(a.begin(), a.end()), Seq(40));
}

TEST(InlineVector, Ordering)
{
    // Size decides before content: two bytes of 0xff sort below three zero bytes, the reverse of a
    // dictionary order.
    const CScriptBase two{0xff, 0xff}, three{0x00, 0x00, 0x00};
    EXPECT_TRUE(two < three);
    EXPECT_FALSE(three < two);
    // With equal sizes the first differing byte decides, taken as unsigned. As signed values 0xff
    // would be -1 and would sort below 0x00.
    const CScriptBase ff00{0xff, 0x00}, x00ff{0x00, 0xff};
    EXPECT_TRUE(x00ff < ff00);
    EXPECT_FALSE(ff00 < x00ff);
    // An element must not be less than itself. std::set needs this strict ordering, or lookups and
    // duplicate checks go wrong.
    EXPECT_FALSE(ff00 < ff00);
    EXPECT_NE(ff00, x00ff);
    // The scripts are given out of order, and the set must return them by size first: both
    // two-byte scripts come before 03 03 03.
    std::set<CScript> scripts{CScript(Bytes{3, 3, 3}), CScript(Bytes{0xff, 0}), CScript(Bytes{0, 0xff})};
    std::vector<Bytes> order;
    for (const auto& s : scripts) order.push_back(B(s));
    EXPECT_EQ(order, (std::vector<Bytes>{{0, 0xff}, {0xff, 0}, {3, 3, 3}}));
}

// --- CScript builders --------------------------------------------------------------------------

TEST(Script, PushInt64Table)
{
    struct Case {
        int64_t n;
        Bytes bytes;
    };
    // 0 becomes the empty push, -1 the byte 0x4f, and 1 to 16 become 0x50 + n, so 16 is 0x60.
    // Other values are a length byte followed by the number's bytes. 128 needs a second byte
    // because the top bit of 0x80 is the sign. INT64_MIN needs nine: its magnitude 2^63 fills
    // eight bytes up to the top bit, and that magnitude does not fit in int64_t.
    const Case cases[] = {
        {0, {0x00}},
        {-1, {0x4f}},
        {1, {0x51}},
        {16, {0x60}},
        {17, {0x01, 0x11}},
        {-2, {0x01, 0x82}},
        {127, {0x01, 0x7f}},
        {128, {0x02, 0x80, 0x00}},
        {-128, {0x02, 0x80, 0x80}},
        {256, {0x02, 0x00, 0x01}},
        {INT64_MAX, {0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
        {INT64_MIN, {0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x80}},
    };
    for (const auto& c : cases) {
        CScript s;
        s.PushInt64(c.n);
        EXPECT_EQ(B(s), c.bytes) << c.n;
        CScript t;
        // The stream operator for int64_t must write the same bytes as the named method.
        t << c.n;
        EXPECT_EQ(B(t), c.bytes) << c.n;
    }
}

TEST(Script, PushBytesHeaders)
{
    struct Case {
        size_t len;
        Bytes head;
    };
    // The shortest header is chosen. Up to 75 the length itself is the opcode; then 0x4c, 0x4d and
    // 0x4e announce one, two or four little-endian length bytes. The rows sit on both sides of
    // each switch. For 76 the header is 4c 4c: first the opcode, then a length that happens to
    // have the same value.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {75, {0x4b}},
        {76, {0x4c, 0x4c}},
        {255, {0x4c, 0xff}},
        {256, {0x4d, 0x00, 0x01}},
        {65535, {0x4d, 0xff, 0xff}},
        {65536, {0x4e, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        // For length 1 the data is the byte 3. It must stay the push 01 03 and not turn into the
        // number opcode 0x53, since pushing bytes does not look at their value.
        const Bytes data = Seq(c.len, 3);
        CScript s;
        s << data;
        // ASSERT, because the iterator arithmetic below would run past the end of a script that is
        // too short.
        ASSERT_EQ(s.size(), c.head.size() + c.len) << c.len;
        EXPECT_EQ(Bytes(s.begin(), s.begin() + c.head.size()), c.head) << c.len;
        EXPECT_EQ(Bytes(s.begin() + c.head.size(), s.end()), data) << c.len;
    }
}

TEST(Script, OpcodesNumbersAndConcatenation)
{
    CScript s;
    // 1 + 1 + 1 + 20 + 1 + 1 = 25 bytes, which fits in the 28 inline bytes. The third byte is the
    // push length, 20 = 0x14.
    s << OP_DUP << OP_HASH160 << Bytes(20, 0xab) << OP_EQUALVERIFY << OP_CHECKSIG;
    EXPECT_EQ(s.size(), 25u);
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(s[0], 0x76);
    EXPECT_EQ(s[2], 0x14);
    EXPECT_EQ(s[24], 0xac);

    CScript bad;
    bad << OP_1;
    EXPECT_THROW(
        {
            try {
                // 256 is the first value that does not fit in one byte. It must be refused before
                // anything is appended: the script still holds just 0x51 afterwards.
                bad << static_cast<OpcodeType>(256);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "CScript::operator<<(): invalid opcode");
                // Rethrown after the text check, so that the surrounding EXPECT_THROW sees the
                // exception and checks its type.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(B(bad), Bytes{0x51});

    CScript n;
    // Script numbers go in as data pushes. -255 is the two bytes ff 80 behind a length byte, and
    // zero has no bytes, which leaves a push of length 0.
    n << CScriptNumber(-255) << CScriptNumber(0);
    EXPECT_EQ(B(n), (Bytes{0x02, 0xff, 0x80, 0x00}));

    CScript a(Bytes{1, 2}), b(Bytes{3});
    // Concatenation joins raw bytes and adds no push header, unlike << with a byte vector. The sum
    // below starts from the already extended a, hence the two 3s.
    a += b;
    EXPECT_EQ(B(a), (Bytes{1, 2, 3}));
    EXPECT_EQ(B(a + b), (Bytes{1, 2, 3, 3}));

    CScript big(Seq(100));
    EXPECT_FALSE(big.IsInline());
    // Clear returns to inline mode with capacity 28, whereas Resize(0) keeps a heap-mode vector on
    // the heap.
    big.Clear();
    EXPECT_TRUE(big.empty());
    EXPECT_TRUE(big.IsInline());
    EXPECT_EQ(big.capacity(), 28u);
}

TEST(Script, OpcodeNames)
{
    struct Case {
        unsigned int op;
        const char* name;
    };
    // Bytes 0x01 to 0x4b are direct pushes and have no name; the table samples both ends. Number
    // opcodes are shown as the value they push, such as "-1" and "16".
    const Case cases[] = {
        {0x00, "0"}, {0x01, "OP_UNKNOWN"}, {0x4b, "OP_UNKNOWN"}, {0x4c, "OP_PUSHDATA1"}, {0x4e, "OP_PUSHDATA4"},
        {0x4f, "-1"}, {0x50, "OP_RESERVED"}, {0x51, "1"}, {0x60, "16"}, {0x61, "OP_NOP"}, {0x6a, "OP_RETURN"},
        {0x76, "OP_DUP"}, {0x87, "OP_EQUAL"}, {0xa5, "OP_WITHIN"}, {0xa9, "OP_HASH160"}, {0xac, "OP_CHECKSIG"},
        {0xb1, "OP_CHECKLOCKTIMEVERIFY"}, {0xb2, "OP_CHECKSEQUENCEVERIFY"}, {0xb9, "OP_NOP10"},
        {0xba, "OP_UNKNOWN"}, {0xfe, "OP_UNKNOWN"}, {0xff, "OP_INVALIDOPCODE"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetOpcodeName(static_cast<OpcodeType>(c.op)), c.name) << c.op;
    // Every named opcode between OP_NOP and OP_NOP10 has its own name.
    std::set<std::string> names;
    // The set drops repeated names, so its size matches the 89 opcodes from 0x61 to 0xb9 only if
    // no two share a name.
    for (unsigned int op = 0x61; op <= 0xb9; op++) names.insert(GetOpcodeName(static_cast<OpcodeType>(op)));
    EXPECT_EQ(names.size(), size_t(0xb9 - 0x61 + 1));
    EXPECT_EQ(names.count("OP_UNKNOWN"), 0u);
}

TEST(Script, EraseOccurrences)
{
    struct Case {
        const char* what;
        Bytes script;
        Bytes pattern;
        int removed;
        Bytes after;
    };
    // The pattern is compared at the start of an operation, never inside push data: in 02 ab ac 76
    // the bytes ab ac belong to the push. After a removal the same position is tried again, which
    // catches two in a row. In 76 05 ab ab the 05 announces five bytes but two follow, so scanning
    // ends there and the rest is kept unchanged.
    const Case cases[] = {
        {"empty pattern", {0xac, 0xac}, {}, 0, {0xac, 0xac}},
        {"inside push data only", {0x02, 0xab, 0xac, 0x76}, {0xab, 0xac}, 0, {0x02, 0xab, 0xac, 0x76}},
        {"twice in a row", {0xab, 0xab, 0x76}, {0xab}, 2, {0x76}},
        {"around other ops", {0x76, 0xab, 0x87, 0xab}, {0xab}, 2, {0x76, 0x87}},
        {"multi-byte pattern is a push", {0x01, 0x05, 0x76, 0x01, 0x05}, {0x01, 0x05}, 2, {0x76}},
        {"whole script", {0xab}, {0xab}, 1, {}},
        {"truncated tail kept", {0xab, 0x4c}, {0xab}, 1, {0x4c}},
        {"stops at truncated push", {0x76, 0x05, 0xab, 0xab}, {0xab}, 0, {0x76, 0x05, 0xab, 0xab}},
        {"pattern longer than rest", {0x76, 0xab}, {0xab, 0xab}, 0, {0x76, 0xab}},
        {"pushdata2 skipped as one op", {0x4d, 0x01, 0x00, 0xab, 0xab}, {0xab}, 1, {0x4d, 0x01, 0x00, 0xab}},
    };
    for (const auto& c : cases) {
        CScript s(c.script);
        // Edits the script in place and returns the number of removals, not the number of bytes
        // removed.
        EXPECT_EQ(s.EraseOccurrences(CScript(c.pattern)), c.removed) << c.what;
        EXPECT_EQ(B(s), c.after) << c.what;
    }
}

// --- CScriptNumber ------------------------------------------------------------------------------

TEST(ScriptNumber, SerializeTable)
{
    struct Case {
        int64_t v;
        Bytes bytes;
    };
    // The magnitude is little-endian and the top bit of the last byte is the sign. If the
    // magnitude already uses that bit, a further byte carries the sign: 255 is ff 00 and -255 is
    // ff 80. So 2147483648 takes five bytes while 2147483647 takes four.
    const Case cases[] = {
        {0, {}},        {1, {0x01}},          {-1, {0x81}},         {127, {0x7f}},
        {128, {0x80, 0x00}}, {-128, {0x80, 0x80}}, {255, {0xff, 0x00}}, {-255, {0xff, 0x80}},
        {256, {0x00, 0x01}}, {-256, {0x00, 0x81}}, {2147483647, {0xff, 0xff, 0xff, 0x7f}},
        {-2147483647, {0xff, 0xff, 0xff, 0xff}}, {2147483648LL, {0x00, 0x00, 0x00, 0x80, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CScriptNumber::Serialize(c.v), c.bytes) << c.v;
        EXPECT_EQ(CScriptNumber(c.v).GetBytes(), c.bytes) << c.v;
        if (c.bytes.size() <= 5) {
            // Decoding with the minimal flag set also proves that the encoder never writes a
            // longer form than the decoder accepts.
            EXPECT_EQ(CScriptNumber(c.bytes, true, 5).GetInt64(), c.v) << c.v;
        }
    }
}

TEST(ScriptNumber, DecodeErrors)
{
    // minimal asks the decoder to refuse encodings with a needless last byte, and max is the
    // largest accepted number of bytes.
    struct Case {
        Bytes bytes;
        bool minimal;
        size_t max;
        const char* error; // nullptr: accepted with value
        int64_t value;
    };
    // 7f 80 is -127 with a spare byte, since ff says the same; ff 00 is needed, because ff alone
    // would be negative. 80 is a negative zero, read as 0 when minimal is off. Five zero bytes
    // with max 4 report overflow although they are not minimal either, so the length is checked
    // first.
    const Case cases[] = {
        {{0x80}, true, 4, "non-minimally encoded script number", 0},
        {{0x00}, true, 4, "non-minimally encoded script number", 0},
        {{0x00}, false, 4, nullptr, 0},
        {{0x80}, false, 4, nullptr, 0},
        {{0x01, 0x00}, true, 4, "non-minimally encoded script number", 0},
        {{0x01, 0x00}, false, 4, nullptr, 1},
        {{0x7f, 0x80}, true, 4, "non-minimally encoded script number", 0},
        {{0x7f, 0x80}, false, 4, nullptr, -127},
        {{0xff, 0x00}, true, 4, nullptr, 255},
        {{0x80, 0x80}, true, 4, nullptr, -128},
        {{0x00, 0x00, 0x00, 0x00, 0x00}, true, 4, "script number overflow", 0},
        {{0x00, 0x00, 0x00, 0x00, 0x00}, false, 5, nullptr, 0},
        {{0x01, 0x02, 0x03, 0x04, 0x05}, true, 5, nullptr, 0x0504030201LL},
        {{0xff, 0xff, 0xff, 0xff, 0xff}, true, 5, nullptr, -0x7fffffffffLL},
        {{0x01, 0x02, 0x03, 0x04, 0x05}, true, 4, "script number overflow", 0},
        {{}, true, 4, nullptr, 0},
        {{}, true, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        if (c.error) {
            try {
                CScriptNumber n(c.bytes, c.minimal, c.max);
                // Reached only when the constructor did not throw; without it, a bad encoding that
                // is accepted would pass unnoticed.
                ADD_FAILURE() << "accepted, value " << n.GetInt64();
            } catch (const scriptnum_error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            EXPECT_EQ(CScriptNumber(c.bytes, c.minimal, c.max).GetInt64(), c.value);
        }
    }
}

TEST(ScriptNumber, ArithmeticAndClamp)
{
    CScriptNumber n(5);
    n += 10;
    EXPECT_EQ(n, 15);
    n += -20;
    EXPECT_EQ(n, -5);
    EXPECT_EQ(-n, 5);
    EXPECT_TRUE(CScriptNumber(-1) < CScriptNumber(0));
    // GetInt clamps instead of cutting off high bits. The low 32 bits of 2^40 are all zero, so
    // truncation would give 0 here.
    EXPECT_EQ(CScriptNumber(int64_t(1) << 40).GetInt(), 2147483647);
    // The lower bound is written as a subtraction because 2147483648 does not fit in an int before
    // the minus sign is applied.
    EXPECT_EQ(CScriptNumber(-(int64_t(1) << 40)).GetInt(), -2147483647 - 1);
    EXPECT_EQ(CScriptNumber(-7).GetInt(), -7);
}

// --- serialization -----------------------------------------------------------------------------

TEST(Script, SerializationRoundTripAndSize)
{
    // 28 and 29 straddle the inline limit, 252 and 253 the step from a one-byte to a three-byte
    // length prefix, and 70000 needs a five-byte prefix.
    for (size_t len : {0, 1, 28, 29, 252, 253, 70000}) {
        CScript s(Seq(len, 1));
        CDataStream ss(SER_NETWORK, 70210);
        ss << s;
        // The size is reached by separate routes that must agree with the bytes really written:
        // the counting function, the generic size call, and prefix plus length.
        EXPECT_EQ(ss.size(), CountScriptSerializedSize(s)) << len;
        EXPECT_EQ(GetSerializeSize(s, SER_NETWORK, 70210), CountScriptSerializedSize(s)) << len;
        EXPECT_EQ(size_t(GetCompactSizeLength(len)) + len, ss.size());
        // Starts with other contents, so a read that appended to the target, or left it alone for
        // length 0, would be noticed.
        CScript back(Bytes{9, 9, 9});
        ss >> back;
        EXPECT_EQ(back, s) << len;
        EXPECT_TRUE(ss.empty());
    }
}

TEST(Script, ForgedLengthFailsWithoutLargeAllocation)
{
    // 0x02000000 announced, 10 bytes present.
    CDataStream ss(SER_NETWORK, 70210);
    const Bytes msg = {0xfe, 0x00, 0x00, 0x00, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ss.write(reinterpret_cast<const char*>(msg.data()), msg.size());
    CScript s;
    EXPECT_THROW(ss >> s, std::ios_base::failure);
    // The failed read may leave storage behind, but no more than one allocation step, although
    // over 33 million bytes were announced. The reader must therefore not reserve the announced
    // length up front.
    EXPECT_LE(s.capacity(), MAX_VECTOR_ALLOCATE);
}

TEST(Script, Hash160OfBytes)
{
    // Fixed results of RIPEMD-160 applied to SHA-256, here for empty input and below for "abc".
    // Empty input is valid and has a hash.
    EXPECT_EQ(ToHex(Hash160OfBytes(Bytes{})), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
    EXPECT_EQ(ToHex(Hash160OfBytes(Bytes{'a', 'b', 'c'})), "bb1be98c142444d7a56aa3981c3942a978e4dc33");
    // The script form hashes the script's bytes.
    EXPECT_EQ(Hash160OfBytes(CScript(Bytes{'a', 'b', 'c'})), Hash160OfBytes(Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(Hash160OfBytes(CScript()), Hash160OfBytes(Bytes{}));
}

// --- reading operations, counts and shapes -----------------------------------------------------

TEST(Script, ReadOpcodeTable)
{
    struct Case {
        const char* what;
        Bytes script;
        bool ok;
        unsigned int opcode; // when ok
        size_t dataLen;      // when ok
        // A failed read still moves the position. It stops after the opcode if the length bytes
        // are incomplete, and after the length bytes if the data is too short.
        size_t stopsAt;      // position after the read, good or bad
    };
    Bytes push75{0x4b};
    push75.resize(76, 0x11);
    Bytes pd1{0x4c, 0x05, 1, 2, 3, 4, 5};
    Bytes pd2{0x4d, 0x03, 0x00, 7, 8, 9};
    Bytes pd4{0x4e, 0x02, 0x00, 0x00, 0x00, 7, 8};
    // With the length 0xffffffff and one byte left, the reader must compare the length with what
    // remains; adding it to the position first would leave the script. That row stops at 5, after
    // the opcode and four length bytes.
    const Case cases[] = {
        {"empty script", {}, false, 0, 0, 0},
        {"OP_0", {0x00}, true, OP_0, 0, 1},
        {"direct push 75", push75, true, 0x4b, 75, 76},
        {"direct push short", {0x03, 1, 2}, false, 0, 0, 1},
        {"PUSHDATA1 whole", pd1, true, OP_PUSHDATA1, 5, 7},
        {"PUSHDATA1 0x05 with four bytes", {0x4c, 0x05, 1, 2, 3, 4}, false, 0, 0, 2},
        {"PUSHDATA1 without length", {0x4c}, false, 0, 0, 1},
        {"PUSHDATA2 whole", pd2, true, OP_PUSHDATA2, 3, 6},
        {"PUSHDATA2 with one length byte", {0x4d, 0x01}, false, 0, 0, 1},
        {"PUSHDATA4 whole", pd4, true, OP_PUSHDATA4, 2, 7},
        {"PUSHDATA4 with three length bytes", {0x4e, 1, 0, 0}, false, 0, 0, 1},
        {"PUSHDATA4 huge length", {0x4e, 0xff, 0xff, 0xff, 0xff, 1}, false, 0, 0, 5},
        {"plain opcode", {0xac, 0x76}, true, OP_CHECKSIG, 0, 1},
        {"undefined byte", {0xba}, true, 0xba, 0, 1},
    };
    for (const auto& c : cases) {
        const CScript s(c.script);
        CScript::const_iterator pc = s.begin();
        OpcodeType op;
        // Filled beforehand, so that an operation without data, such as OP_0 or OP_CHECKSIG, must
        // empty it to pass the size check.
        Bytes data{9, 9};
        EXPECT_EQ(s.ReadOpcode(pc, op, data), c.ok) << c.what;
        EXPECT_EQ(size_t(pc - s.begin()), c.stopsAt) << c.what;
        if (c.ok) {
            EXPECT_EQ(op, c.opcode) << c.what;
            ASSERT_EQ(data.size(), c.dataLen) << c.what;
            if (c.dataLen) {
                // The data is the last part of the operation. For the whole PUSHDATA2 row it runs
                // from 6 - 3 = 3 up to 6, after the opcode and two length bytes.
                EXPECT_EQ(Bytes(s.begin() + (c.stopsAt - c.dataLen), s.begin() + c.stopsAt), data) << c.what;
            }
        }
        // The form without data moves the same way.
        CScript::const_iterator pc2 = s.begin();
        OpcodeType op2;
        EXPECT_EQ(s.ReadOpcode(pc2, op2), c.ok) << c.what;
        EXPECT_EQ(pc2, pc) << c.what;
        if (c.ok) {
            EXPECT_EQ(op2, c.opcode) << c.what;
        }
    }
}

TEST(Script, CountSigOpsTable)
{
    const Bytes key(33, 0x02);
    struct Case {
        const char* what;
        CScript script;
        unsigned int inexact;
        unsigned int accurate;
    };
    // A multisig opcode counts as 20 in the inexact mode. The accurate mode uses the opcode right
    // before it when that is OP_1 to OP_16; OP_0, a key push or nothing at all falls back to 20. A
    // truncated push ends the count but keeps what was found: ac 4c gives 1. Signature opcodes
    // inside push data do not count.
    const Case cases[] = {
        {"empty", CScript(), 0, 0},
        {"2-of-3 with key count", CScript() << OP_2 << key << key << key << OP_3 << OP_CHECKMULTISIG, 20, 3},
        {"no key count", CScript() << OP_2 << key << key << key << OP_CHECKMULTISIG, 20, 20},
        {"OP_0 before multisig", CScript() << OP_0 << OP_CHECKMULTISIGVERIFY, 20, 20},
        {"OP_16 before multisig verify", CScript() << OP_16 << OP_CHECKMULTISIGVERIFY, 20, 16},
        {"multisig first", CScript() << OP_CHECKMULTISIG, 20, 20},
        {"checksig and verify", CScript() << OP_CHECKSIG << OP_CHECKSIGVERIFY, 2, 2},
        {"truncated first push", CScript(Bytes{0x05, 0xac, 0xac}), 0, 0},
        {"count stops at truncation", CScript(Bytes{0xac, 0x4c}), 1, 1},
        {"signature opcode inside data", CScript() << Bytes{0xac, 0xae}, 0, 0},
        {"pay to key hash", CScript() << OP_DUP << OP_HASH160 << Bytes(20, 1) << OP_EQUALVERIFY << OP_CHECKSIG, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.script.CountSigOps(false), c.inexact) << c.what;
        EXPECT_EQ(c.script.CountSigOps(true), c.accurate) << c.what;
    }
}

TEST(Script, CountP2SHSigOpsTable)
{
    const Bytes key(33, 0x03);
    // Two keys with OP_2 before the multisig opcode, so the accurate count is 2 and the inexact
    // one would be 20. The rows below can thus tell which mode was used.
    const CScript redeem = CScript() << OP_1 << key << key << OP_2 << OP_CHECKMULTISIG;
    const blob160 id = Hash160OfBytes(redeem);
    const CScript p2sh = CScript() << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUAL;
    // ASSERT, since a script without this shape would make the calls below count the output script
    // itself and ignore the rows' input.
    ASSERT_TRUE(p2sh.IsPayToScriptHash());
    const Bytes redeemBytes(redeem.begin(), redeem.end());

    struct Case {
        const char* what;
        CScript scriptSig;
        unsigned int count;
    };
    // The last data item of the signature script is taken as a script and counted accurately. Any
    // non-push or truncated push gives 0. A final OP_1 carries no data bytes, so there is nothing
    // to count, even though the redeem script was pushed before it.
    const Case cases[] = {
        {"redeem script last", CScript() << OP_0 << Bytes(71, 0x30) << redeemBytes, 2},
        {"non-push in signature script", CScript() << OP_DUP << redeemBytes, 0},
        {"truncated push", CScript(Bytes{0x05, 0x01}), 0},
        {"last item a small number", CScript() << redeemBytes << OP_1, 0},
        {"empty signature script", CScript(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(p2sh.CountP2SHSigOps(c.scriptSig), c.count) << c.what;

    // Not pay-to-script-hash: the output script's own accurate count, whatever the input.
    EXPECT_EQ(redeem.CountP2SHSigOps(CScript() << OP_DUP), 2u);
}

TEST(Script, ShapeTests)
{
    const Bytes h20(20, 0x5a);
    const CScript p2pkh = CScript() << OP_DUP << OP_HASH160 << h20 << OP_EQUALVERIFY << OP_CHECKSIG;
    const CScript p2sh = CScript() << OP_HASH160 << h20 << OP_EQUAL;
    const CScript p2pkC = CScript() << Bytes(33, 0x02) << OP_CHECKSIG;
    Bytes oddHead(p2pkC.begin(), p2pkC.end());
    oddHead[0] = 0x05; // only bytes 1 and 34 are looked at
    // 67 bytes are a push opcode, a 65-byte key and the final opcode. The fill value 0x04 also
    // serves as the key's header at index 1.
    Bytes p2pkU(67, 0x04);
    p2pkU[0] = 0x41;
    p2pkU[66] = OP_CHECKSIG;
    Bytes hybrid = p2pkU;
    // The header must fit the length: 6 is refused in the 67-byte form, and 4 is refused below in
    // the 35-byte form.
    hybrid[1] = 0x06;
    Bytes badKey(p2pkC.begin(), p2pkC.end());
    badKey[1] = 0x04;
    // Pushes the same 20 bytes with a longer header, giving 24 bytes instead of 23. The shape is a
    // match on exact bytes, so an equivalent push does not count.
    Bytes p2shPushdata = {OP_HASH160, OP_PUSHDATA1, 0x14};
    p2shPushdata.insert(p2shPushdata.end(), h20.begin(), h20.end());
    p2shPushdata.push_back(OP_EQUAL);

    struct Case {
        const char* what;
        CScript script;
        bool p2sh, p2pkh, p2pk;
    };
    const Case cases[] = {
        {"p2pkh", p2pkh, false, true, false},
        {"p2sh", p2sh, true, false, false},
        {"p2sh with PUSHDATA1", CScript(p2shPushdata), false, false, false},
        {"p2pkh with extra byte", p2pkh + CScript(Bytes{OP_NOP}), false, false, false},
        {"compressed p2pk", p2pkC, false, false, true},
        {"p2pk with odd first byte", CScript(oddHead), false, false, true},
        {"uncompressed p2pk", CScript(p2pkU), false, false, true},
        {"hybrid header", CScript(hybrid), false, false, false},
        {"35 bytes with header 4", CScript(badKey), false, false, false},
        {"empty", CScript(), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.script.IsPayToScriptHash(), c.p2sh) << c.what;
        EXPECT_EQ(c.script.IsPayToKeyHash(), c.p2pkh) << c.what;
        EXPECT_EQ(c.script.IsPayToPubKey(), c.p2pk) << c.what;
    }
}

TEST(Script, PushOnlyAndUnspendable)
{
    struct Case {
        const char* what;
        Bytes script;
        bool pushOnly;
        bool unspendable;
    };
    // Push-only reaches up to 0x60 and includes 0x50, while 0x61 already fails. An empty script
    // passes and a truncated push does not. Unspendable looks for 0x6a as the first byte: the same
    // opcode after 0x51 does not count.
    const Case cases[] = {
        {"empty", {}, true, false},
        {"pushes and small numbers", {0x00, 0x01, 0xaa, 0x4f, 0x50, 0x51, 0x60}, true, false},
        {"OP_NOP", {0x51, 0x61}, false, false},
        {"truncated push", {0x02, 0xaa}, false, false},
        {"OP_RETURN first", {0x6a, 0x01, 0x02}, false, true},
        {"OP_RETURN alone", {0x6a}, false, true},
        {"OP_RETURN later", {0x51, 0x6a}, false, false},
    };
    for (const auto& c : cases) {
        const CScript s(c.script);
        EXPECT_EQ(s.IsPushOnly(), c.pushOnly) << c.what;
        EXPECT_EQ(s.IsUnspendable(), c.unspendable) << c.what;
    }
    // From a position: the part after a non-push can be all pushes.
    const CScript s(Bytes{0x76, 0x51, 0x01, 0x07});
    EXPECT_FALSE(s.IsPushOnly());
    // The start has to lie on an operation boundary. Index 1 is the opcode 0x51, followed by the
    // complete push 01 07.
    EXPECT_TRUE(s.IsPushOnly(s.begin() + 1));
}

TEST(ScriptNumber, OperatorsTable)
{
    const CScriptNumber a(7), b(-3);
    EXPECT_EQ(a + b, 4);
    EXPECT_EQ(a - b, 10);
    EXPECT_EQ(a + 1, 8);
    EXPECT_EQ(b - 1, -4);
    // The constant is unsigned, so it arrives as the positive value 2147483653. The mask then
    // clears bit 31 and leaves 5.
    EXPECT_EQ(CScriptNumber(0x80000005) & 0x7fffffff, 5);
    CScriptNumber c(1);
    c -= 3;
    EXPECT_EQ(c, -2);
    c += CScriptNumber(10);
    EXPECT_EQ(c, 8);
    c -= CScriptNumber(8);
    EXPECT_EQ(c, 0);

    struct Cmp {
        int64_t x, y;
        bool lt, le, gt, ge;
    };
    // The rows cover less, equal and greater. The equal row separates the strict operators from
    // those that include equality.
    const Cmp cmps[] = {{1, 2, true, true, false, false}, {2, 2, false, true, false, true}, {3, -2, false, false, true, true}};
    for (const auto& k : cmps) {
        const CScriptNumber x(k.x), y(k.y);
        EXPECT_EQ(x < y, k.lt);
        EXPECT_EQ(x <= y, k.le);
        EXPECT_EQ(x > y, k.gt);
        EXPECT_EQ(x >= y, k.ge);
        // The same comparisons with a plain int64_t on the right must agree with those between two
        // script numbers.
        EXPECT_EQ(x < k.y, k.lt);
        EXPECT_EQ(x <= k.y, k.le);
        EXPECT_EQ(x > k.y, k.gt);
        EXPECT_EQ(x >= k.y, k.ge);
    }
}
