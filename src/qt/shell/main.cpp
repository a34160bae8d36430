#include <qt/shell/pelorinapplication.h>

#include <google/protobuf/stubs/common.h>

int main(int argc, char* argv[])
{
    const int code = GuiMain(argc, argv);
    // Only at the very end: the node's application-layer messages use the library until its shutdown.
    google::protobuf::ShutdownProtobufLibrary();
    return code;
}
