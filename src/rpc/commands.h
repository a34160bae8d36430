/*
 * Gives the RPC handlers one common shape: a JSON array of positional parameters and a help flag
 * in, a JSON value out. As the candy handlers show, failure is reported by throwing, with the help
 * text as a std::runtime_error or with a JSON-RPC error object. A handler that reads a number,
 * flag, array or object also needs a row in the client's conversion table for that position, or
 * the command line delivers it as a string. Renaming a handler's command or reordering its
 * parameters means changing those rows too.
 */
#ifndef VESK_RPC_COMMANDS_H
#define VESK_RPC_COMMANDS_H

#include <univalue.h>

// Handlers of the node's command modules, declared apart from them so that the command list can
// name them without including the modules, which themselves use the server's helpers.

// Blocks, headers, chain state and the memory pool.
UniValue getblockcount(const UniValue& params, bool fHelp);
UniValue getbestblockhash(const UniValue& params, bool fHelp);
UniValue getdifficulty(const UniValue& params, bool fHelp);
// The height at position 0 has a conversion row, so it arrives as a number from the command line.
UniValue getblockhash(const UniValue& params, bool fHelp);
UniValue getblockheader(const UniValue& params, bool fHelp);
// Positions 1 and 2 are converted and position 0 stays a string. One call answers at most
// MAX_HEADERS_PER_CALL headers, 2000, which is also the default count.
UniValue getblockheaders(const UniValue& params, bool fHelp);
UniValue getblock(const UniValue& params, bool fHelp);
UniValue getblockhashes(const UniValue& params, bool fHelp);
UniValue getblockchaininfo(const UniValue& params, bool fHelp);
UniValue getchaintips(const UniValue& params, bool fHelp);
UniValue gettxoutsetinfo(const UniValue& params, bool fHelp);
UniValue gettxout(const UniValue& params, bool fHelp);
// Both parameters are converted from JSON. Their defaults are the values start-up hands to
// SetVerifyChainDefaults, so they can differ from node to node.
UniValue verifychain(const UniValue& params, bool fHelp);
UniValue getmempoolinfo(const UniValue& params, bool fHelp);
UniValue getrawmempool(const UniValue& params, bool fHelp);
UniValue invalidateblock(const UniValue& params, bool fHelp);
UniValue reconsiderblock(const UniValue& params, bool fHelp);

// Raw transactions, signing and merkle proofs.
UniValue getrawtransaction(const UniValue& params, bool fHelp);
UniValue decoderawtransaction(const UniValue& params, bool fHelp);
UniValue decodescript(const UniValue& params, bool fHelp);
UniValue createrawtransaction(const UniValue& params, bool fHelp);
UniValue sendrawtransaction(const UniValue& params, bool fHelp);
// Only positions 1 and 2 are converted; the word at 0 and any word after 2 reach the handler as
// strings.
UniValue signrawtransaction(const UniValue& params, bool fHelp);
UniValue gettxoutproof(const UniValue& params, bool fHelp);
UniValue verifytxoutproof(const UniValue& params, bool fHelp);

// Mining, block templates, generation and fee estimates.
UniValue getblocktemplate(const UniValue& params, bool fHelp);
UniValue getmininginfo(const UniValue& params, bool fHelp);
UniValue getnetworkhashps(const UniValue& params, bool fHelp);
UniValue prioritisetransaction(const UniValue& params, bool fHelp);
UniValue submitblock(const UniValue& params, bool fHelp);
UniValue getgenerate(const UniValue& params, bool fHelp);
UniValue setgenerate(const UniValue& params, bool fHelp);
UniValue generate(const UniValue& params, bool fHelp);
// This and the three estimates after it each have a conversion row for position 0.
UniValue estimatefee(const UniValue& params, bool fHelp);
UniValue estimatepriority(const UniValue& params, bool fHelp);
UniValue estimatesmartfee(const UniValue& params, bool fHelp);
UniValue estimatesmartpriority(const UniValue& params, bool fHelp);

// Control and utility.
UniValue getinfo(const UniValue& params, bool fHelp);
// There is no conversion row for this method, so whatever is typed arrives as a string, digits
// included.
UniValue debug(const UniValue& params, bool fHelp);
UniValue validateaddress(const UniValue& params, bool fHelp);
UniValue createmultisig(const UniValue& params, bool fHelp);
UniValue verifymessage(const UniValue& params, bool fHelp);
UniValue setmocktime(const UniValue& params, bool fHelp);

// The peer-to-peer network.
UniValue getnetworkinfo(const UniValue& params, bool fHelp);
UniValue addnode(const UniValue& params, bool fHelp);
UniValue disconnectnode(const UniValue& params, bool fHelp);
UniValue getaddednodeinfo(const UniValue& params, bool fHelp);
UniValue getconnectioncount(const UniValue& params, bool fHelp);
UniValue getnettotals(const UniValue& params, bool fHelp);
UniValue getpeerinfo(const UniValue& params, bool fHelp);
UniValue ping(const UniValue& params, bool fHelp);
// Conversion starts at position 2, so the first two words stay strings while the third and fourth
// must be valid JSON.
UniValue setban(const UniValue& params, bool fHelp);
UniValue listbanned(const UniValue& params, bool fHelp);
UniValue clearbanned(const UniValue& params, bool fHelp);
UniValue setnetworkactive(const UniValue& params, bool fHelp);

// The address and spent indexes.
UniValue getaddressmempool(const UniValue& params, bool fHelp);
// All six methods of this group have position 0 converted. A bare address typed there is not valid
// JSON and is refused by the client before any request is made; it needs quotes or an enclosing
// object.
UniValue getaddressutxos(const UniValue& params, bool fHelp);
UniValue getaddressdeltas(const UniValue& params, bool fHelp);
UniValue getaddresstxids(const UniValue& params, bool fHelp);
UniValue getaddressbalance(const UniValue& params, bool fHelp);
UniValue getspentinfo(const UniValue& params, bool fHelp);

// The read-only application and asset queries (rpc/appquery.cpp, rpc/assetquery.cpp).
UniValue getappdetails(const UniValue& params, bool fHelp);
UniValue getauthlist(const UniValue& params, bool fHelp);
// The rows for this method cover positions 2 and 3, but those for getapptxids cover 1 and 2, so
// the two are not interchangeable in parameter order.
UniValue getaddressapptxids(const UniValue& params, bool fHelp);
UniValue getapptxids(const UniValue& params, bool fHelp);
UniValue getapplistbyaddress(const UniValue& params, bool fHelp);
UniValue getapplist(const UniValue& params, bool fHelp);
UniValue getextenddata(const UniValue& params, bool fHelp);
UniValue getappinfo(const UniValue& params, bool fHelp);
UniValue getassetinfo(const UniValue& params, bool fHelp);
UniValue getassetlist(const UniValue& params, bool fHelp);
UniValue getassetlistbyaddress(const UniValue& params, bool fHelp);
UniValue getaddrassetbalance(const UniValue& params, bool fHelp);
UniValue getassetidtxids(const UniValue& params, bool fHelp);
UniValue getaddrassettxids(const UniValue& params, bool fHelp);
UniValue getassetdetails(const UniValue& params, bool fHelp);

// Applications, assets and candy.
UniValue resetcandyheight(const UniValue& params, bool fHelp);
UniValue getallcandyheight(const UniValue& params, bool fHelp);
// Replies with the busy error until the first full candy scan is done, so a caller should treat
// that code as a reason to ask again later, not as an empty list.
UniValue getavailablecandylist(const UniValue& params, bool fHelp);
// Both parameters are text, so the method has no conversion rows; the second may be left out.
UniValue getaddresscandylist(const UniValue& params, bool fHelp);
UniValue getaddressamountbyheight(const UniValue& params, bool fHelp);

// The masternode sync and sporks.
UniValue mnsync(const UniValue& params, bool fHelp);
UniValue spork(const UniValue& params, bool fHelp);
// Masternodes and governance.
UniValue masternode(const UniValue& params, bool fHelp);
UniValue masternodelist(const UniValue& params, bool fHelp);
UniValue masternodebroadcast(const UniValue& params, bool fHelp);
UniValue getgovernanceinfo(const UniValue& params, bool fHelp);
UniValue getsuperblockbudget(const UniValue& params, bool fHelp);
// Positions 1 and 5 are converted and those between them are not, so a parameter inserted before
// either would shift the rows out of place.
UniValue voteraw(const UniValue& params, bool fHelp);
UniValue gobject(const UniValue& params, bool fHelp);
/** The last superblock at or below the height (0 before the first) and the next one above it. */
void SuperblockHeights(int nHeight, int nStart, int nCycle, int& nLastRet, int& nNextRet);

#endif // VESK_RPC_COMMANDS_H
