// A 3D Studio file read into a chunk database: the file's bytes are read into memory in
// one piece, the tree of all chunk headers is built from them once, chunk data on demand;
// meshes and materials are answered as records, cached per index until the lists are
// cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileFormats/Types3DS.h"
#include "Framework/Classes.h"

namespace vornek {

class TFile3DS;

// The file's materials, one slot per material entry, each read on first request.
class TMaterialList : public TObject {
public:
    explicit TMaterialList(TFile3DS& owner) : owner_(owner) {}

    int32_t Count();
    // None when there are no materials; an index outside the slots raises EListError.
    TMaterial3DS* Material(int32_t index);
    // The first material whose name equals name, ignoring letter case.
    TMaterial3DS* MaterialByName(const std::string& name);
    void ClearList()
    {
        list_.clear();
        byName_.clear();
        named_ = 0;
        lastName_.clear();
        last_ = nullptr;
    }

private:
    TMaterial3DS* FindByName(const std::string& name);

    TFile3DS& owner_;
    std::vector<std::unique_ptr<TMaterial3DS>> list_;
    // Folded names of the materials 0 .. named_ - 1, each to its first index.
    std::unordered_map<std::string, int32_t> byName_;
    int32_t named_ = 0;
    // The name last found, exactly as asked, and its material: an import asks for the same
    // material of one face group after the other.
    std::string lastName_;
    TMaterial3DS* last_ = nullptr;
};

// The file's triangle meshes, one slot per named object holding one, each read on first
// request.
class TObjectList : public TObject {
public:
    explicit TObjectList(TFile3DS& owner) : owner_(owner) {}

    int32_t MeshCount();
    // An index outside the slots raises EListError.
    TMesh3DS* Mesh(int32_t index);
    void ClearLists() { meshes_.clear(); }

private:
    TFile3DS& owner_;
    std::vector<std::unique_ptr<TMesh3DS>> meshes_;
};

// A 3D Studio file opened for reading: load a file or stream, then ask its Materials() and
// Objects() (meshes and their key frames). Owns its chunk database and the records it answered.
class TFile3DS : public TObject {
public:
    TFile3DS();
    ~TFile3DS() override;
    TFile3DS(const TFile3DS&) = delete;
    TFile3DS& operator=(const TFile3DS&) = delete;

    // Opens fileName through CreateFileStream (read, writes by others denied) and reads
    // its database; the file stays open, owned. An error names the file.
    static std::unique_ptr<TFile3DS> CreateFromFile(const std::string& fileName);

    // Starts from scratch on stream, read from position 0 to its end into memory, where
    // the queries read chunk data. The stream is not owned.
    void LoadFromStream(TStream& stream);
    // Releases the cached records and the chunk database.
    void ClearLists();
    void ReleaseStream();
    void InitDatabase();
    void ReleaseDatabase();
    // Reads the stream's bytes, the root header and, for a model, library or project root,
    // the whole tree of chunk headers; then assigns the keyframe nodes' parent names. A
    // corrupt structure raises E3DSError (its fixed sentence, a line break, then which
    // chunk and what did not fit) and leaves no database.
    void ReadDatabase();

    TMaterialList& Materials() { return materials_; }
    TObjectList& Objects() { return objects_; }
    // The chunk tree and the stream's bytes as ReadDatabase read them.
    TDatabase3DS& Database() { return database_; }
    TStream* Stream() const { return stream_; }
    bool OwnsStream() const { return ownedStream_ != nullptr; }
    const std::string& FileName() const { return fileName_; }

    // Called with (0, stream size) before the tree is read, then with (position, 0) per chunk.
    std::function<void(int32_t position, int32_t total)> OnProgress;

private:
    std::unique_ptr<TStream> ownedStream_;
    TStream* stream_ = nullptr;
    std::string fileName_;
    TDatabase3DS database_;
    TMaterialList materials_;
    TObjectList objects_;
};

} // namespace vornek
