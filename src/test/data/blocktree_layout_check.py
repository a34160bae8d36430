#!/usr/bin/env python3
"""Reads a block-tree database written by the unit tests with plyvel, decoding each key and
value from the documented byte layout alone, and prints what it found in key order."""
import struct
import sys

import plyvel


def compact_size(buf, pos):
    n = buf[pos]
    if n < 253:
        return n, pos + 1
    width = {253: 2, 254: 4, 255: 8}[n]
    return int.from_bytes(buf[pos + 1:pos + 1 + width], "little"), pos + 1 + width


def text(buf, pos):
    n, pos = compact_size(buf, pos)
    return buf[pos:pos + n].decode(), pos + n


def main(path):
    db = plyvel.DB(path, create_if_missing=False)
    lines = []
    for key, value in db:
        if key[0] < 0x20:
            prefix, pos = text(key, 0)
            if prefix == "masternode_payee":
                address, _ = text(key, pos)
                times, height, block_time = struct.unpack("<iiq", value)
                lines.append(f"payee {address} times={times} height={height} time={block_time}")
            elif prefix == "assetname_assetid":
                name, _ = text(key, pos)
                assert len(value) == 36, len(value)
                (height,) = struct.unpack("<i", value[32:])
                lines.append(f"assetname {name} height={height}")
            elif prefix == "candyheight_totalamount":
                (height,) = struct.unpack("<i", key[pos:])
                (total,) = struct.unpack("<q", value)
                lines.append(f"candyheight_totalamount {height} {total}")
            else:
                lines.append(f"unexpected prefix {prefix}")
        elif key[:1] == b"a":
            assert len(key) == 67, len(key)
            addr_type = key[1]
            height, tx_index = struct.unpack(">II", key[22:30])
            (index,) = struct.unpack("<I", key[62:66])
            (amount,) = struct.unpack("<q", value)
            lines.append(f"address type={addr_type} height={height} txindex={tx_index} index={index} "
                         f"spending={key[66]} amount={amount}")
        else:
            lines.append(f"unexpected key {key.hex()}")
    record = db.get(b"\x0e\x00obfuscate_key")
    lines.append("obfuscation key record: " + ("absent" if record is None else record.hex()))
    db.close()
    print("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1])
