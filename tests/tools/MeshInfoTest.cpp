#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "FileFormats/ChunkWriter3DS.h"
#include "support/DemoDataSupport.h"
#include "support/TempFiles.h"
#include "support/ToolRun.h"

using namespace vornek;

namespace {

// Real files from Debian's assimp-testmodels, which the set-up installs: nine boxes with three
// textured materials whose JPEG pictures sit beside the model in another letter case
// ("IMAGE1.JPG" is IMAGE1.jpg), and five cubes whose one picture is not there at all.
const char kRealFile[] = "/usr/share/assimp/models/3DS/test1.3ds";
const char kRealFileMissingTexture[] = "/usr/share/assimp/models/3DS/cubes_with_alpha.3DS";

using nlohmann::json;

// One parsed record per output line; a line that is not JSON fails the test.
std::vector<json> Records(const std::string& out)
{
    std::vector<json> records;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        json record = json::parse(line, nullptr, false);
        EXPECT_FALSE(record.is_discarded()) << line;
        records.push_back(record);
    }
    return records;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class MeshInfo : public ::testing::Test {
protected:
    TToolRun Run(const std::vector<std::string>& arguments) { return RunTool("mesh-info", arguments, dir.Path()); }

    TTempDir dir;
};

TEST_F(MeshInfo, DescribesTheDemoSkeleton)
{
    ASSERT_FALSE(GenerateSkeletonFile(dir.Path()).empty());
    const TToolRun run = Run({"skelet.3DS"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> records = Records(run.out);
    ASSERT_EQ(records.size(), 1u);
    const json& r = records[0];
    // As the data generator reports the model it writes.
    EXPECT_EQ(r["file"], "skelet.3DS");
    EXPECT_EQ(r["meshes"], 13);
    EXPECT_EQ(r["triangles"], 8408);
    EXPECT_EQ(r["materials"], json::array({"Bone", "BoneShadow"}));
    EXPECT_EQ(r["textures"], json::array());
    EXPECT_GE(r["faceGroups"].get<int>(), 13);
    EXPECT_GT(r["vertices"].get<int>(), 0);
    // Standing on y = 0, about 170 units tall, symmetric left to right.
    EXPECT_FLOAT_EQ(r["min"][1].get<float>(), 0);
    EXPECT_NEAR(r["max"][1].get<float>(), 170, 1);
    EXPECT_FLOAT_EQ(r["min"][0].get<float>(), -r["max"][0].get<float>());
    EXPECT_EQ(run.err, "");
}

TEST_F(MeshInfo, RealFileWithTexturesInAnotherLetterCase)
{
    const TToolRun run = Run({kRealFile});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> records = Records(run.out);
    ASSERT_EQ(records.size(), 1u);
    const json& r = records[0];
    EXPECT_EQ(r["meshes"], 9);
    EXPECT_EQ(r["triangles"], 9 * 12);
    EXPECT_EQ(r["materials"].size(), 3u);
    EXPECT_EQ(r["format"], "3D Studio files");
    EXPECT_EQ(r["ignored"], json::array());
    // Beside the model under another letter case than the file writes.
    const std::string folder = std::string(kRealFile).substr(0, std::string(kRealFile).rfind('/') + 1);
    json textures = json::array();
    for (const char* name : {"IMAGE1", "CWALL02", "IMAGE2"})
        textures.push_back({{"file", std::string(name) + ".JPG"}, {"path", folder + name + ".jpg"}, {"found", true}});
    EXPECT_EQ(r["textures"], textures);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_LT(r["min"][axis].get<float>(), r["max"][axis].get<float>()) << axis;
}

TEST_F(MeshInfo, RealFileWithMissingTextures)
{
    // Without the option a missing texture is the file's error.
    const TToolRun strict = Run({kRealFileMissingTexture});
    EXPECT_EQ(strict.exitCode, 1);
    std::vector<json> records = Records(strict.out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["file"], kRealFileMissingTexture);
    EXPECT_EQ(records[0]["error"]["class"], "ETexture");
    EXPECT_EQ(records[0]["error"]["message"],
              std::string(kRealFileMissingTexture) + ": Could not open file: BERETTA_.JPG");

    const TToolRun lenient = Run({"--ignore-missing-textures", kRealFileMissingTexture});
    ASSERT_EQ(lenient.exitCode, 0) << lenient.err;
    records = Records(lenient.out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["meshes"], 5);
    EXPECT_EQ(records[0]["textures"],
              json::array({{{"file", "BERETTA_.JPG"}, {"path", "BERETTA_.JPG"}, {"found", false}}}));
}

// glTF files of the test models: where their textures are, their animations, and what they
// hold that the meshes do not.
TEST_F(MeshInfo, GLTFFilesNameTheirTexturesAndIgnoredFeatures)
{
    const std::string folder = "/usr/share/assimp/models/glTF2/";
    const std::string boxFolder = folder + "BoxTextured-glTF/";
    const TToolRun run = Run({"--ignore-missing-textures", boxFolder + "BoxTextured.gltf",
                              folder + "simple_skin/simple_skin.gltf", folder + "BoxTextured-glTF-Binary/BoxTextured.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const std::vector<json> records = Records(run.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["format"], "glTF 2.0 files");
    EXPECT_EQ(records[0]["triangles"], 12);
    EXPECT_EQ(records[0]["materials"], json::array({"Texture"}));
    EXPECT_EQ(records[0]["textures"], json::array({{{"file", "CesiumLogoFlat.png"},
                                                    {"path", boxFolder + "CesiumLogoFlat.png"},
                                                    {"found", true}}}));
    EXPECT_EQ(records[0]["ignored"], json::array());
    // The skin and its animation are read: only their listing is left.
    EXPECT_EQ(records[1]["ignored"], json::array());
    EXPECT_EQ(records[1]["animations"], json::array({{{"name", "animation0"}, {"duration", 5.5f}, {"channels", 1}}}));
    EXPECT_EQ(records[0]["animations"], json::array());
    // The binary file holds its picture: no texture file is asked for.
    EXPECT_EQ(records[2]["format"], "glTF 2.0 binary files");
    EXPECT_EQ(records[2]["textures"], json::array());
}

TEST_F(MeshInfo, MalformedFilesGetAnErrorRecordAndTheRunGoesOn)
{
    ASSERT_FALSE(GenerateSkeletonFile(dir.Path()).empty());
    const std::string skeleton = ReadFileBytes(dir.File("skelet.3DS"));
    // A mesh whose face names a vertex it does not have.
    TMeshDesc3DS badFace;
    badFace.name = "Bad";
    badFace.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    badFace.faces = {{0, 1, 7}};
    // A root chunk that claims far more bytes than the file holds.
    std::string oversized = skeleton.substr(0, 64);
    oversized[2] = '\x7f';

    // Messages of the load itself name the file first; the file-not-found one names it anyway.
    struct Case {
        const char* file;
        std::string bytes;
        const char* errorClass;
        std::string message;
        bool named = true;
    };
    const std::string invalidChunk =
        "An invalid Chunk structure was encountered while reading\rthe database. Usually caused by a corrupt "
        "database or file.";
    const std::vector<Case> cases = {
        {"empty.3ds", "", "E3DSError", invalidChunk},
        {"truncated.3ds", skeleton.substr(0, skeleton.size() / 2), "E3DSError", invalidChunk},
        {"oversized.3ds", oversized, "E3DSError", invalidChunk},
        {"badface.3ds", AsText(Model3DS({}, {badFace})), "E3DSError", invalidChunk},
        {"badnode.gltf", R"({"asset": {"version": "2.0"}, "nodes": [{"mesh": 3}]})", "EInvalidVectorFile",
         "node 0 names mesh 3, which is not in the file"},
        {"model.xyz", skeleton, "EInvalidVectorFile",
         "Unknown file extension (xyz), maybe you forgot to add the support unit to your uses? (GLFileXYZ?)"},
        {"absent.3ds", "", "Exception", "File not found: \"absent.3ds\"", false},
    };
    std::vector<std::string> arguments;
    for (const Case& c : cases) {
        if (std::string(c.file) != "absent.3ds")
            dir.Write(c.file, c.bytes);
        arguments.push_back(c.file);
    }
    arguments.push_back("skelet.3DS");

    const TToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<json> records = Records(run.out);
    ASSERT_EQ(records.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(records[i]["file"], cases[i].file);
        EXPECT_EQ(records[i]["error"]["class"], cases[i].errorClass);
        // The reader's fixed sentence stays at the start, the file starts the line of the
        // detail after it; a message of one line gets the file in front.
        const std::string message = records[i]["error"]["message"];
        const std::string file = cases[i].file;
        if (!cases[i].named)
            EXPECT_EQ(message, cases[i].message);
        else if (cases[i].errorClass == std::string("E3DSError"))
            EXPECT_EQ(message.substr(0, cases[i].message.size() + file.size() + 3),
                      cases[i].message + "\n" + file + ": ");
        else
            EXPECT_EQ(message, file + ": " + cases[i].message);
        EXPECT_FALSE(records[i].contains("triangles"));
    }
    // The good file after the bad ones is still described.
    EXPECT_EQ(records.back()["triangles"], 8408);
}

TEST_F(MeshInfo, UsageErrors)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--no-such-option", "a.3ds"}}) {
        const TToolRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: mesh-info"), std::string::npos) << run.err;
    }
}

} // namespace
