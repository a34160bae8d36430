#!/usr/bin/env python3
"""Payment voting between six -masternode regtest nodes and two plain ones on the fork-era chain,
with masternode payments enforced (SPORK_8): every new tip makes each masternode vote for the
block ten above it, and the votes reach the plain nodes; once a payee has six votes for a height,
the template of a plain node pays it, a block at that height leaving it out is refused
"bad-cb-payee" and the block paying it is taken."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import Skipped  # noqa: E402
from mnnetwork import SANITIZER_SKIP, start_network, payment_votes, template_block, wait_until  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

SPORK_8 = "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT"
MASTERNODES = 6
VOTES_REQUIRED = 6
VOTE_AHEAD = 10


def required_payee(node, height):
    """The payee with at least six of the node's votes for the height, or None."""
    counts = {}
    for payee in payment_votes(node, height).values():
        counts[payee] = counts.get(payee, 0) + 1
    leaders = [payee for payee, n in counts.items() if n >= VOTES_REQUIRED]
    check(len(leaders) <= 1, "two payees with six votes for %d: %r" % (height, counts))
    return leaders[0] if leaders else None


def test_six_votes_make_the_payee_required(ctx):
    try:
        net = start_network(ctx, MASTERNODES, n_plain=2, extra_args=["-debug=mnpayments"])
    except Skipped as e:
        print("SKIP %s" % e)
        return
    hub, plain = net.plain
    outpoints = {mn.outpoint for mn in net.entries}
    payees = {mn.collateral_key.address for mn in net.entries}
    net.set_spork(SPORK_8, 1)

    # Every tip draws a vote of each masternode for the height ten above it, seen by both plain
    # nodes (the second only through the hub's relay), each naming a listed masternode.
    first = tip = net.mine_block()
    while True:
        for node in (hub, plain):
            wait_until("node%d has %d votes for %d" % (node.index, MASTERNODES, tip + VOTE_AHEAD),
                       lambda n=node, h=tip + VOTE_AHEAD: set(payment_votes(n, h)) == outpoints, 60)
            votes = payment_votes(node, tip + VOTE_AHEAD)
            check(set(votes.values()) <= payees, "votes for %d name unknown payees: %r" % (tip + VOTE_AHEAD, votes))
        for mn in net.entries:
            check(any("CMasternodePayments::ProcessBlock -- Start: nBlockHeight=%d, masternode=%s" % (tip + VOTE_AHEAD, mn.outpoint)
                      in line for line in mn.node.log_lines()), "masternode %d did not vote for %d" % (mn.index, tip + VOTE_AHEAD))
        if tip == first + VOTE_AHEAD - 1:
            break
        # Without six votes a template pays the masternode next in the queue, but a block that
        # leaves it out is taken (and is mined so here).
        tmpl = plain.rpc("getblocktemplate")
        required = required_payee(plain, tmpl["height"])
        if required is None:
            check(tmpl["masternode"].get("payee") in payees, "the template's payee at %d: %r" % (tmpl["height"], tmpl["masternode"]))
        else:
            check_equal(tmpl["masternode"].get("payee"), required, "the template's payee at %d" % tmpl["height"])
        tip = net.mine_block(plain, pay_masternode=required is not None)

    # The first height voted on after the start is next: the plain node's template pays the
    # payee with six votes, and only a block paying it is taken.
    target = first + VOTE_AHEAD
    winner = required_payee(plain, target)
    check(winner is not None, "no payee with six votes for %d: %r" % (target, payment_votes(plain, target)))
    tmpl = plain.rpc("getblocktemplate")
    check_equal(tmpl["height"], target, "the template's height")
    check_equal(tmpl["masternode_payments_enforced"], True, "enforcement in the template")
    check_equal(tmpl["masternode"].get("payee"), winner, "the template's masternode payee")
    check(0 < tmpl["masternode"]["amount"] < tmpl["coinbasevalue"], "the masternode's share: %r" % tmpl["masternode"])

    check_equal(template_block(plain, tmpl, pay_masternode=False), "bad-cb-payee", "a block leaving the payee out")
    check(any("CMasternodeBlockPayees::IsTransactionValid -- ERROR: Missing required payment, possible payees: '%s'" % winner
              in line for line in plain.log_lines()), "the refusal names the payee")
    check_equal(plain.rpc("getblockcount"), target - 1, "the tip after the refusal")
    check_equal(template_block(plain, tmpl), None, "the block paying the payee")
    net.sync_all(node=plain)
    net.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
