#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileSearch.h"
#include "FileFormats/PNGPicture.h"
#include "Framework/Classes.h"
#include "GLTexture.h"
#include "support/Expectations.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

// A model folder and a current folder, with files whose names differ from what a model asks
// for only in letter case; the current folder is entered for the test's duration.
class FileSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.File("model/Sub"));
        std::filesystem::create_directories(dir.File("cwd"));
        for (const char* name : {"model/m.3ds", "model/Tex.PNG", "model/Sub/Wood.jpg", "model/exact.png",
                                 "model/EXACT.png", "model/both.png", "cwd/both.png", "cwd/Only-Here.png",
                                 "cwd/BESIDE.png", "model/beside.png"})
            dir.Write(name, "x");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.File("cwd"));
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    std::string Model() const { return dir.File("model/m.3ds"); }

    TTempDir dir;
    std::filesystem::path previous;
};

} // namespace

TEST_F(FileSearch, ModelTexturesAreFoundBesideTheModelThenInTheCurrentFolderIgnoringCase)
{
    struct Case {
        std::string asked;
        std::string found; // relative to the temporary folder; "" for nowhere
    } cases[] = {
        {"Tex.PNG", "model/Tex.PNG"},
        {"TEX.png", "model/Tex.PNG"},
        {"sub/WOOD.JPG", "model/Sub/Wood.jpg"},
        // An exact name wins over names that match only ignoring case; among those, name order.
        {"exact.png", "model/exact.png"},
        {"Exact.png", "model/EXACT.png"},
        // Beside the model first, even when the current folder has the exact name.
        {"both.png", "model/both.png"},
        {"BESIDE.png", "model/beside.png"},
        {"Only-Here.png", "Only-Here.png"},
        {"ONLY-HERE.PNG", "Only-Here.png"},
        {"missing.png", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::string found = FindModelTexture(c.asked, Model());
        if (c.found.empty())
            EXPECT_EQ(found, "");
        else if (c.found.rfind("model/", 0) == 0)
            EXPECT_EQ(found, dir.File(c.found));
        else
            EXPECT_EQ(found, c.found);
    }
    // A name from the root is taken as it is, then ignoring case.
    const std::string absolute = dir.File("MODEL/sub/wood.jpg");
    EXPECT_EQ(FindModelTexture(absolute, Model()), dir.File("model/Sub/Wood.jpg"));
}

// The library's own picture loading finds a file named in another letter case too, and still
// reports a file that is not there under any case.
TEST_F(FileSearch, PersistentImagesLoadFilesNamedInAnotherCase)
{
    TPNGPicture picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(4, 2);
    picture.SaveToFile(dir.File("model/floor.png"));
    TGLTexture texture(nullptr);
    auto* image = static_cast<TGLPersistentImage*>(texture.Image());
    image->LoadFromFile(dir.File("model/FLOOR.PNG"));
    EXPECT_EQ(image->Width(), 4);
    EXPECT_EQ(image->Height(), 2);
    const std::string missing = dir.File("model/nowhere.png");
    ExpectRaises<ETexture>([&] { image->LoadFromFile(missing); }, "Could not open file: " + missing);
}
