// Loads one picture file through TPicture and prints its size, or the error. It names no
// picture class but the framework's own, so it shows which readers a program that links the
// static library gets without asking for them.
//     picture-probe FILE
#include <cstdio>
#include <exception>

#include "Framework/Graphics.h"

using namespace vornek;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture-probe FILE\n");
        return 2;
    }
    try {
        TPicture picture;
        picture.LoadFromFile(argv[1]);
        std::printf("%s %d x %d\n", picture.Graphic()->ClassName().c_str(), picture.Width(), picture.Height());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
