// vesk-walletdbfile: writes and reads wallet database files through the node's own handles, so
// that the functional tests can hold them against the library's command-line tools.
//
//   vesk-walletdbfile write <dir> <file> <key> <value> [<key> <value> ...]
//       opens the environment in <dir>, creates <file> when missing, stores each text value under
//       its text key (both serialized as the wallet stores texts), then shuts the environment
//       down as the node does at exit (the file detached, the log folder removed)
//   vesk-walletdbfile read <dir> <file>
//       prints every record of <file> as "<key hex> <value hex>", in key order
//   vesk-walletdbfile verify <dir> <file>
//       prints "passed" or "failed" as the environment's check of the file says; status 0 or 1

#include <wallet/db.h>

#include <util/strencodings.h>

#include <exception>
#include <iostream>
#include <string>

namespace {

int Usage()
{
    std::cerr << "usage: vesk-walletdbfile write <dir> <file> <key> <value> [<key> <value> ...]\n"
                 "       vesk-walletdbfile read <dir> <file>\n"
                 "       vesk-walletdbfile verify <dir> <file>\n";
    return 2;
}

int Write(CDBEnv& env, const std::string& file, int argc, char** argv)
{
    {
        CDB db(env, file, "cr+");
        for (int i = 4; i + 1 < argc; i += 2) {
            if (!db.Write(std::string(argv[i]), std::string(argv[i + 1]))) {
                std::cerr << "cannot write " << argv[i] << "\n";
                return 1;
            }
        }
    }
    env.Flush(false);
    env.Flush(true);
    return 0;
}

int Read(CDBEnv& env, const std::string& file)
{
    CDB db(env, file, "r");
    Dbc* cursor = db.OpenCursor();
    if (cursor == nullptr) return 1;
    int ret;
    while (true) {
        CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        CDataStream ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        ret = db.CursorRead(cursor, ssKey, ssValue);
        if (ret != 0) break;
        std::cout << ToHex(ssKey.begin(), ssKey.end()) << " " << ToHex(ssValue.begin(), ssValue.end()) << "\n";
    }
    cursor->close();
    return ret == DB_NOTFOUND ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return Usage();
    const std::string command = argv[1];
    const boost::filesystem::path dir = argv[2];
    const std::string file = argv[3];
    if (command == "write" && argc % 2 != 0) return Usage();
    if (command != "write" && argc != 4) return Usage();
    try {
        CDBEnv env;
        if (!env.Open(dir)) {
            std::cerr << "cannot open the database environment in " << dir.string() << "\n";
            return 1;
        }
        if (command == "write") return Write(env, file, argc, argv);
        if (command == "read") return Read(env, file);
        if (command == "verify") {
            const bool passed = env.VerifyFile(file, nullptr) == CDBEnv::VERIFY_PASSED;
            std::cout << (passed ? "passed" : "failed") << "\n";
            return passed ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return Usage();
}
