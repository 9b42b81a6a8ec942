/*
 * Checks how file streams are opened and file existence is answered when hooks, a live
 * TApplicationFileIO component and the file system compete, in that order of precedence. The hooks
 * are shared by the whole process, so the fixture clears them around each test. A small text data
 * file then sends loads and saves through the same layer. The last test covers paths that exist
 * but are not regular files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "ApplicationFileIO.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

// Sizes the result by what remains after the current position, so a stream that has already been
// read from yields just its tail.
std::string ReadAll(TStream& stream)
{
    std::string text(static_cast<size_t>(stream.Remaining()), '\0');
    stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    return text;
}

// The bytes are copied into the stream's own vector, so the text may be a temporary.
std::unique_ptr<TStream> MemoryStreamOf(const std::string& text)
{
    return std::make_unique<TMemoryStream>(std::vector<uint8_t>(text.begin(), text.end()));
}

// Every test starts and ends without hooks.
class FileIO : public ::testing::Test {
protected:
    void SetUp() override { ClearHooks(); }
    void TearDown() override { ClearHooks(); }
    // A hook outlives the test body that set it, and one below captures locals by reference, so a
    // hook left in place would refer to dead variables.
    static void ClearHooks()
    {
        SetCreateFileStreamHook(nullptr);
        SetFileStreamExistsHook(nullptr);
    }

    TTempDir dir;
};

// Reads the whole file into Text; writes Text back.
class TTextDataFile : public TDataFile {
public:
    using TDataFile::TDataFile;
    // The copy gets the new owner but starts with empty text; the content is not carried over.
    std::unique_ptr<TDataFile> CreateCopy(TPersistent* owner) const override
    {
        return std::make_unique<TTextDataFile>(owner);
    }
    void LoadFromStream(TStream& stream) override { text = ReadAll(stream); }
    void SaveToStream(TStream& stream) override
    {
        // Writes the bare characters with no length in front, so the saved file equals the text
        // byte for byte.
        stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
    std::string text;
};

} // namespace

TEST_F(FileIO, WithoutHooksTheFileSystemAnswers)
{
    const std::string present = dir.Write("present.txt", "abc");
    EXPECT_FALSE(ApplicationFileIODefined());
    EXPECT_TRUE(FileStreamExists(present));
    EXPECT_FALSE(FileStreamExists(dir.File("missing.txt")));
    EXPECT_FALSE(FileStreamExists(dir.Path())) << "a directory is not a file";

    EXPECT_EQ(ReadAll(*CreateFileStream(present, fmShareDenyWrite)), "abc");
    // The cast gives both elements one type, which the braced list needs for its element type to
    // be deduced.
    for (uint16_t mode : {fmShareDenyWrite, static_cast<uint16_t>(fmShareDenyNone)}) {
        const std::string missing = dir.File("missing.txt");
        try {
            CreateFileStream(missing, mode);
            ADD_FAILURE() << "no error for a missing file in mode " << mode;
        } catch (const Exception& e) {
            // The handler would also accept a derived class, so the name is compared to pin the
            // plain Exception.
            EXPECT_EQ(e.ClassName(), "Exception");
            EXPECT_EQ(e.Message(), "File not found: \"" + missing + "\"");
        }
    }

    const std::string created = dir.File("created.txt");
    // The temporary stream is destroyed at the end of this statement, before the file is read
    // back.
    CreateFileStream(created, fmCreate)->WriteBuffer("xy", 2);
    EXPECT_EQ(ReadFileBytes(created), "xy");
}

TEST_F(FileIO, HooksReplaceStreamsAndTheExistenceTest)
{
    const std::string present = dir.Write("present.txt", "on disk");
    std::string askedName;
    uint16_t askedMode = 0;
    // Records what it was asked and serves a single name; for other names it returns null, which
    // is how a hook declines.
    SetCreateFileStreamHook([&](const std::string& name, uint16_t mode) -> std::unique_ptr<TStream> {
        askedName = name;
        askedMode = mode;
        return name == "archive:one" ? MemoryStreamOf("from the archive") : nullptr;
    });
    EXPECT_FALSE(ApplicationFileIODefined()) << "only one of the two hooks is set";

    EXPECT_EQ(ReadAll(*CreateFileStream("archive:one", fmShareDenyNone)), "from the archive");
    EXPECT_EQ(askedMode, fmShareDenyNone);
    // A hook that gives no stream leaves the file to the platform.
    EXPECT_EQ(ReadAll(*CreateFileStream(present)), "on disk");
    // The name recorded here shows that the hook was asked first, although the content came from
    // disk.
    EXPECT_EQ(askedName, present);
    ExpectRaises<Exception>([&] { CreateFileStream("archive:two"); }, "File not found: \"archive:two\"");

    SetFileStreamExistsHook([](const std::string& name) { return name == "archive:one"; });
    EXPECT_TRUE(ApplicationFileIODefined());
    EXPECT_TRUE(FileStreamExists("archive:one"));
    EXPECT_FALSE(FileStreamExists(present)) << "the hook answers, not the file system";
}

TEST_F(FileIO, TheComponentServesWhenNoHookIsSet)
{
    const std::string present = dir.Write("present.txt", "on disk");
    {
        // The component takes part for as long as it lives, so the inner block sets its span.
        TApplicationFileIO fileIO(nullptr);
        EXPECT_TRUE(ApplicationFileIODefined());
        EXPECT_TRUE(FileStreamExists(present)) << "without events the file system still answers";

        fileIO.OnFileStream = [](const std::string&, uint16_t) { return MemoryStreamOf("component"); };
        fileIO.OnFileStreamExists = [](const std::string&) { return false; };
        EXPECT_EQ(ReadAll(*CreateFileStream(present)), "component");
        EXPECT_FALSE(FileStreamExists(present));

        SetCreateFileStreamHook([](const std::string&, uint16_t) { return MemoryStreamOf("hook"); });
        SetFileStreamExistsHook([](const std::string&) { return true; });
        EXPECT_EQ(ReadAll(*CreateFileStream(present)), "hook") << "the hook comes before the component";
        EXPECT_TRUE(FileStreamExists("anything"));
        // Left set, the two hooks would still make ApplicationFileIODefined true after the
        // component is gone.
        ClearHooks();

        // The first component is still alive here, and a second one beside it is refused.
        ExpectRaises<EAssertionFailed>([] { TApplicationFileIO second(nullptr); }, "Assertion failure");
    }
    EXPECT_FALSE(ApplicationFileIODefined());
    EXPECT_EQ(ReadAll(*CreateFileStream(present)), "on disk");
}

TEST_F(FileIO, DataFilesLoadAndSaveThroughTheLayer)
{
    TTextDataFile file(nullptr);
    // The base class reports reading only, yet SaveToFile below works through the overridden
    // SaveToStream.
    EXPECT_EQ(TDataFile::Capabilities(), dfcRead);
    file.LoadFromFile(dir.Write("model.txt", "vertices"));
    EXPECT_EQ(file.text, "vertices");
    EXPECT_EQ(file.ResourceName(), "model.txt");

    file.text = "changed";
    file.SaveToFile(dir.File("saved.txt"));
    EXPECT_EQ(ReadFileBytes(dir.File("saved.txt")), "changed");

    // This hook ignores the name, so the path below need not exist; the resource name is still cut
    // from it, "pack/inner/skin.txt" giving "skin.txt".
    SetCreateFileStreamHook([](const std::string&, uint16_t) { return MemoryStreamOf("hooked"); });
    file.LoadFromFile("pack/inner/skin.txt");
    EXPECT_EQ(file.text, "hooked");
    EXPECT_EQ(file.ResourceName(), "skin.txt");
    ClearHooks();

    ExpectRaises<Exception>([&] { file.LoadFromFile(dir.File("absent.txt")); }, "File not found: ");
}

// Something that is there but is no regular file is refused with what it is, and a fifo
// without a writer does not hold the reader up (the test would hang if it did).
TEST_F(FileIO, DirectoriesAndFifosAreRefusedWithTheirReason)
{
    const std::string fifo = dir.File("pipe.3ds");
    // Stops the test if the fifo cannot be made, since the loop would otherwise meet a missing
    // file and a different error.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct TCase {
        std::string path;
        const char* reason;
    };
    for (const TCase& c : {TCase{dir.Path(), "Is a directory"}, TCase{fifo, "Not a regular file"},
                           TCase{"/dev/null", "Not a regular file"}}) {
        SCOPED_TRACE(c.path);
        // The layer and a directly built TFileStream must refuse the path with the same class and
        // text.
        ExpectRaises<EFOpenError>([&] { CreateFileStream(c.path); },
                                  "Cannot open file \"" + c.path + "\". " + c.reason);
        ExpectRaises<EFOpenError>([&] { TFileStream stream(c.path, fmOpenRead); },
                                  "Cannot open file \"" + c.path + "\". " + c.reason);
    }
    // Written to, a device is still a file like any other.
    TFileStream sink("/dev/null", fmOpenWrite);
    sink.WriteBuffer("x", 1);
}
