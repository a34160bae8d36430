"""Small helpers the wallet scripts share: amounts in zells, refused calls and coinbase addresses."""

from test_framework import check, check_equal

ZELLS = 100000000


def zells(value):
    return int(round(value * ZELLS))


def rpc_error(node, method, params):
    """The code and message of a call that must fail."""
    result, error = node.rpc_call(method, params)
    check(error is not None, "%s%r succeeded with %r" % (method, tuple(params), result))
    return error["code"], error["message"]


def expect_error(node, method, params, code, message):
    check_equal(rpc_error(node, method, params), (code, message), "%s%r" % (method, tuple(params)))


def coinbase_address(node, block_hash):
    """The one address the block's coinbase pays."""
    txid = node.rpc("getblock", [block_hash])["tx"][0]
    addresses = node.rpc("getrawtransaction", [txid, 1])["vout"][0]["scriptPubKey"]["addresses"]
    check_equal(len(addresses), 1, "addresses of the coinbase output")
    return addresses[0]
