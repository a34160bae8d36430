// Feeds arbitrary bytes to the payload codec: as a whole reserve, and as a body to every parser.
// Whatever a parser accepts must fill back into a body that parses to the same record, and a
// split reserve must be the header written again followed by the body.
#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <primitives/serialize.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail() { std::abort(); }

using Bytes = std::vector<unsigned char>;

// Strips the header from a filled reserve so the body can go back to its parser. Aborts if
// ParseReserve refuses the reserve, so the output of each Fill function used below must be
// splittable.
Bytes BodyOf(const Bytes& reserve)
{
    CAppHeader header;
    Bytes body;
    if (!ParseReserve(reserve, header, body)) Fail();
    return body;
}

// Shared by the Fill calls below. BodyOf drops the header it parses, so these values take no part
// in the record comparisons.
const CAppHeader HEADER(g_nAppPayloadVersion, uint256(), 0);

// Compares through the registration hash, so a lost field is noticed only if HashAppRegistration
// covers it.
bool SameApp(const CAppData& a, const CAppData& b)
{
    return HashAppRegistration(a, SER_GETHASH, 0) == HashAppRegistration(b, SER_GETHASH, 0);
}

bool SameAsset(const CAssetData& a, const CAssetData& b)
{
    return HashAssetIssue(a, SER_GETHASH, 0) == HashAssetIssue(b, SER_GETHASH, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes bytes(data, data + size);

    CAppHeader header;
    Bytes body;
    if (ParseReserve(bytes, header, body)) {
        // An accepted reserve has at least one body byte, and the body is all that follows the
        // header: an input of APP_HEADER_SIZE + 1 bytes must give a body of exactly 1.
        if (size < APP_HEADER_SIZE + 1 || body.size() != size - APP_HEADER_SIZE) Fail();
        Bytes again;
        AppendReserveHeader(header, again);
        again.insert(again.end(), body.begin(), body.end());
        // The flag is not kept, so only bytes 4 onwards come back.
        if (!std::equal(again.begin() + 4, again.end(), bytes.begin() + 4)) Fail();
    } else if (size >= APP_HEADER_SIZE + 1 && !(bytes[4] == 'v' && bytes[5] == 'p' && bytes[6] == 'o' && bytes[7] == 's')) {
        // A refusal is fine when the input is too short for a header and one body byte, or when
        // bytes 4 to 7 spell "vpos". Any other refusal aborts.
        Fail();
    }
    // The answer is ignored; the call only has to cope with arbitrary input.
    IsDecodableAssetPayload(bytes);

    std::string admin, adminBack;
    CAppData app, appBack;
    // From here the whole input is taken as a body, with no header, and offered to each parser in
    // turn whether or not an earlier one accepted it. Each accepted record is filled into a
    // reserve, stripped by BodyOf, parsed again and compared.
    if (ParseRegisterData(bytes, app, &admin)) {
        if (!ParseRegisterData(BodyOf(FillRegisterData(admin, HEADER, app)), appBack, &adminBack)) Fail();
        if (!SameApp(app, appBack) || admin != adminBack) Fail();
    }
    CAuthData auth, authBack;
    if (ParseAuthData(bytes, auth, &admin)) {
        if (!ParseAuthData(BodyOf(FillAuthData(admin, HEADER, auth)), authBack, &adminBack)) Fail();
        if (auth.setType != authBack.setType || auth.userAddress != authBack.userAddress || auth.auth != authBack.auth ||
            admin != adminBack)
            Fail();
    }
    CExtendData extend, extendBack;
    if (ParseExtendData(bytes, extend)) {
        if (!ParseExtendData(BodyOf(FillExtendData(HEADER, extend)), extendBack)) Fail();
        if (extend.auth != extendBack.auth || extend.extendData != extendBack.extendData) Fail();
    }
    CAssetData asset, assetBack;
    if (ParseIssueData(bytes, asset)) {
        // The second parse must succeed before assetBack is compared; the short circuit keeps that
        // order.
        if (!ParseIssueData(BodyOf(FillIssueData(HEADER, asset)), assetBack) || !SameAsset(asset, assetBack)) Fail();
    }
    CCommonData common, commonBack;
    if (ParseCommonData(bytes, common)) {
        if (!ParseCommonData(BodyOf(FillCommonData(HEADER, common)), commonBack)) Fail();
        if (common.assetId != commonBack.assetId || common.amount != commonBack.amount || common.remarks != commonBack.remarks) Fail();
    }
    CPutCandyData put, putBack;
    if (ParsePutCandyData(bytes, put)) {
        if (!ParsePutCandyData(BodyOf(FillPutCandyData(HEADER, put)), putBack)) Fail();
        if (put.assetId != putBack.assetId || put.amount != putBack.amount || put.expired != putBack.expired ||
            put.remarks != putBack.remarks)
            Fail();
    }
    CGetCandyData get, getBack;
    if (ParseGetCandyData(bytes, get)) {
        if (!ParseGetCandyData(BodyOf(FillGetCandyData(HEADER, get)), getBack)) Fail();
        if (get.assetId != getBack.assetId || get.amount != getBack.amount || get.remarks != getBack.remarks) Fail();
    }
    std::string remarks, remarksBack;
    // The record here is a single string, so plain inequality is enough to compare it.
    if (ParseTransferVeskData(bytes, remarks)) {
        if (!ParseTransferVeskData(BodyOf(FillTransferVeskData(HEADER, remarks)), remarksBack) || remarks != remarksBack) Fail();
    }
    return 0;
}
