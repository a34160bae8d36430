/*
 * Starts the program through GuiMain, whose result becomes the exit code.
 */
#include <qt/pelorinapplication.h>

int main(int argc, char* argv[])
{
    return GuiMain(argc, argv);
}
