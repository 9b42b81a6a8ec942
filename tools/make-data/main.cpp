// Writes the demo's data files into the folder given on the command line: the floor
// picture "1.bmp" and the skeleton model "skelet.3DS".
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "FloorTexture.h"
#include "Framework/Classes.h"
#include "Framework/Graphics.h"
#include "SkeletonModel.h"
#include "Writer3DS.h"

using namespace vornek;

// Exits with 2 for a wrong command line, 1 when the folder or a file cannot be made, and 0 once
// both files are written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // A folder that already exists is fine, so the tool can be run again. Only the last part of
    // the path is created; a missing parent ends the run here.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "make-data: cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    try {
        TBitmap floor;
        PaintFloorTexture(floor);
        floor.SaveToFile(folder + "/1.bmp");

        const TModel skeleton = BuildSkeleton();
        const std::vector<uint8_t> bytes = Write3DS(skeleton);
        // The whole model is built and encoded before the file is created, so an exception in
        // either step leaves skelet.3DS untouched.
        TFileStream out(folder + "/skelet.3DS", fmCreate);
        out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));

        size_t faces = 0;
        for (const TModelMesh& mesh : skeleton.meshes)
            faces += mesh.faces.size();
        std::printf("make-data: %s/1.bmp (%dx%d), %s/skelet.3DS (%zu objects, %zu triangles)\n", folder.c_str(),
                    floor.Width(), floor.Height(), folder.c_str(), skeleton.meshes.size(), faces);
    } catch (const Exception& e) {
        std::fprintf(stderr, "make-data: %s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
