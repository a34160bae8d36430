#!/usr/bin/env python3
"""Makes an -rpcauth entry for veskd: a new random password for the user and the line that lets
the node check it without keeping the password itself.

    share/rpcuser/rpcuser.py <username>

Put the printed "rpcauth=..." line in vesk.conf (or pass it as -rpcauth=... on the command line)
and give the password to the RPC client, e.g. vesk-cli -rpcuser=<username> -rpcpassword=<password>.
The node stores only a salt and the HMAC-SHA256 of the password under that salt.
"""

import hmac
import secrets
import sys


def make_entry(user, password, salt):
    digest = hmac.new(salt.encode(), password.encode(), "sha256").hexdigest()
    return "%s:%s$%s" % (user, salt, digest)


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "-help", "--help"):
        sys.stderr.write("usage: %s <username>\n" % argv[0])
        return 2
    user = argv[1]
    # The node splits an entry at these characters.
    if not user or ":" in user or "$" in user:
        sys.stderr.write("error: the username must not be empty nor contain ':' or '$'\n")
        return 2
    salt = secrets.token_hex(16)
    password = secrets.token_urlsafe(32)
    print("String to be appended to vesk.conf:")
    print("rpcauth=" + make_entry(user, password, salt))
    print("Your password:")
    print(password)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
