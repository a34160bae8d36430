#!/usr/bin/env python3
"""The payment-vote exchange on a synced regtest node, seen by a peer of the test's own: the vote
list request "mnget" is answered with the number of votes in "ssc" once per address within the
expiry and costs 20 when repeated; a vote ("mnw") of a masternode the node does not list is refused,
leaves nothing behind (a request for it is not found, an announcement of it is asked for) and costs
the sender nothing."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import dsha256  # noqa: E402
from p2p_relay_test import RawPeer, start_miner, wait_until  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

MSG_MASTERNODE_PAYMENT_VOTE = 7
MASTERNODE_SYNC_MNW = 3


def compact(n):
    check(n < 0xfd, "short sizes only")
    return bytes([n])


def vote_bytes(txid, index, height, payee_hash, signature):
    """A vote: voter input (outpoint, empty script, sequence), height, pay-to-key-hash payee, signature."""
    payee = b"\x76\xa9\x14" + payee_hash + b"\x88\xac"
    return (txid + struct.pack("<I", index) + compact(0) + struct.pack("<I", 0xFFFFFFFF) + struct.pack("<i", height) +
            compact(len(payee)) + payee + compact(len(signature)) + signature)


def vote_hash(txid, index, height, payee_hash):
    """What names the vote in inventory: payee, height and voter outpoint, without the signature."""
    payee = b"\x76\xa9\x14" + payee_hash + b"\x88\xac"
    return dsha256(compact(len(payee)) + payee + struct.pack("<i", height) + txid + struct.pack("<I", index))


def inv_list(items):
    return compact(len(items)) + b"".join(struct.pack("<I", t) + h for t, h in items)


def receive_until(peer, command, timeout=30):
    """The payload of the next message with that command, skipping the others."""
    while True:
        message = peer.receive(timeout=timeout)
        check(message is not None, "the node closed the connection waiting for " + command)
        if message[0] == command:
            return message[1]


def synced_node(ctx):
    node, builder = start_miner(ctx, ["-debug=mnpayments", "-listen=1"])
    builder.mine(3)
    builder.close()
    while node.rpc("mnsync", ["status"])["AssetID"] != 999:
        node.rpc("mnsync", ["next"])
    return node


def test_vote_list_request_once_per_expiry(ctx):
    node = synced_node(ctx)
    peer = RawPeer(node)
    peer.handshake()
    peer.send("mnget", struct.pack("<i", 5000))
    check_equal(receive_until(peer, "ssc"), struct.pack("<ii", MASTERNODE_SYNC_MNW, 0), "the vote count of an empty store")
    node.wait_for_log(r"MASTERNODEPAYMENTSYNC -- Sent Masternode payment votes to peer \d+$")

    since = len(node.log_lines())
    peer.send("mnget", struct.pack("<i", 5000))
    node.wait_for_log(r"MASTERNODEPAYMENTSYNC -- peer already asked me for the list, peer=\d+$", since=since)
    node.wait_for_log(r"Misbehaving: .* \(0 -> 20\)$", since=since)
    # The connection stays: 20 is far from a ban.
    peer.send("ping", struct.pack("<Q", 77))
    check_equal(receive_until(peer, "pong"), struct.pack("<Q", 77), "the peer is still served")
    peer.close()


def test_vote_of_an_unlisted_masternode_leaves_nothing_behind(ctx):
    node = synced_node(ctx)
    peer = RawPeer(node)
    peer.handshake()
    height = node.rpc("getblockcount") + 5
    txid, payee = bytes(range(32)), bytes([0x42] * 20)
    since = len(node.log_lines())
    peer.send("mnw", vote_bytes(txid, 1, height, payee, bytes([0x1f] * 65)))
    node.wait_for_log(r"MASTERNODEPAYMENTVOTE -- invalid message, error: Unknown Masternode: prevout=", since=since)

    item = (MSG_MASTERNODE_PAYMENT_VOTE, vote_hash(txid, 1, height, payee))
    peer.send("getdata", inv_list([item]))
    check_equal(receive_until(peer, "notfound"), inv_list([item]), "the refused vote is not served")
    # Nothing stands in for it: the real vote, when announced, is asked for.
    peer.send("inv", inv_list([item]))
    check_equal(receive_until(peer, "getdata"), inv_list([item]), "the announced vote is asked for")
    check(not any("Misbehaving" in line for line in node.log_lines()[since:]), "an unknown voter costs nothing")
    peer.close()


if __name__ == "__main__":
    run_tests(globals())
