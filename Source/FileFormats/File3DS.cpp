#include "FileFormats/File3DS.h"

#include <cctype>
#include <new>
#include <unordered_map>

#include "ApplicationFileIO.h"
#include "FileFormats/Const3DS.h"
#include "FileFormats/Utils3DS.h"

namespace vornek {

namespace {

// The record in slot index, read into the slot on first request; an index outside the
// slots raises the list's index error.
template <class T, class Read>
T* CachedSlot(std::vector<std::unique_ptr<T>>& slots, int32_t index, Read read)
{
    if (index < 0 || size_t(index) >= slots.size())
        throw EListError(Format("List index out of bounds (%d)", index));
    if (!slots[index]) {
        auto record = std::make_unique<T>();
        read(*record);
        slots[index] = std::move(record);
    }
    return slots[index].get();
}

bool IsNodeTag(uint16_t tag)
{
    switch (tag) {
    case OBJECT_NODE_TAG: case CAMERA_NODE_TAG: case TARGET_NODE_TAG: case LIGHT_NODE_TAG:
    case L_TARGET_NODE_TAG: case SPOTLIGHT_NODE_TAG:
        return true;
    default:
        return false;
    }
}

// The keyframe nodes of KFDATA in file order, with IDs renumbered in that order when any
// node lacks one.
std::vector<TNodeList> ParseKeyframes(TFile3DS& file, TChunk3DS* kfdata)
{
    std::vector<TNodeList> nodes;
    if (!kfdata)
        return nodes;
    bool unnumbered = false;
    for (TChunk3DS* c = kfdata->Children.get(); c; c = c->Sibling.get()) {
        if (!IsNodeTag(c->Tag))
            continue;
        TNodeList& node = nodes.emplace_back();
        TChunk3DS* header = FindChunk(c, NODE_HDR);
        if (!header)
            continue;
        const TFieldsData3DS hdr = TakeFields(file, *header);
        node.Name = hdr.Strings.at(0);
        node.ParentID = static_cast<int16_t>(hdr.Int(2));
        TChunk3DS* id = FindChunk(c, NODE_ID);
        node.ID = id ? static_cast<int16_t>(TakeFields(file, *id).Int(0)) : int16_t(-1);
        node.Tag = c->Tag;
        if (c->Tag == OBJECT_NODE_TAG)
            if (TChunk3DS* instance = FindChunk(c, INSTANCE_NAME))
                node.InstStr = TakeString(file, *instance);
        unnumbered = unnumbered || node.ID == -1;
    }
    if (unnumbered)
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i].ID = static_cast<int16_t>(i);
    return nodes;
}

// The first node with each ID, so that a duplicate ID names the node it named before.
class TNodeIndex {
public:
    explicit TNodeIndex(const std::vector<TNodeList>& nodes)
    {
        byID_.reserve(nodes.size());
        for (const TNodeList& node : nodes)
            byID_.emplace(node.ID, &node);
    }
    const TNodeList* NodeWithID(int16_t id) const
    {
        const auto found = byID_.find(id);
        return found == byID_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<int16_t, const TNodeList*> byID_;
};

// Stores each node's parent name ("name" or "name.instance") under its NODE_HDR.
void AssignParentNames(TFile3DS& file, TChunk3DS* kfdata, const std::vector<TNodeList>& nodes)
{
    if (!kfdata)
        return;
    const TNodeIndex index(nodes);
    for (uint16_t tag : {TARGET_NODE_TAG, OBJECT_NODE_TAG, CAMERA_NODE_TAG, LIGHT_NODE_TAG, L_TARGET_NODE_TAG,
                         SPOTLIGHT_NODE_TAG}) {
        for (TChunk3DS* c = FindChunk(kfdata, tag); c; c = FindNextChunk(c->Sibling.get(), tag)) {
            TChunk3DS* header = FindChunk(c, NODE_HDR);
            TChunk3DS* id = FindChunk(c, NODE_ID);
            if (!header || !id)
                continue;
            const TNodeList* node = index.NodeWithID(static_cast<int16_t>(TakeFields(file, *id).Int(0)));
            if (!node || node->ParentID == -1)
                continue;
            const TNodeList* parent = index.NodeWithID(node->ParentID);
            if (!parent || parent->Name.empty())
                continue;
            std::string name = parent->Name;
            if (!parent->InstStr.empty())
                name += "." + parent->InstStr;

            TChunk3DS* target = FindNextChunk(header->Children.get(), PARENT_NAME);
            if (target && !target->Data)
                continue;
            if (!target) {
                auto added = InitChunk();
                added->Tag = PARENT_NAME;
                added->Size = static_cast<uint32_t>(ChunkHeaderSize3DS + name.size() + 1);
                target = AddChild(*header, std::move(added));
            }
            auto text = std::make_unique<TStringData3DS>();
            text->Value = std::move(name);
            target->Data = std::move(text);
        }
    }
}

} // namespace

int32_t TMaterialList::Count()
{
    if (list_.empty() && owner_.Database().MatListDirty)
        list_.resize(GetMaterialCount(owner_));
    return static_cast<int32_t>(list_.size());
}

TMaterial3DS* TMaterialList::Material(int32_t index)
{
    if (Count() == 0)
        return nullptr;
    return CachedSlot(list_, index, [&](TMaterial3DS& m) { GetMaterialByIndex(owner_, index, m); });
}

TMaterial3DS* TMaterialList::MaterialByName(const std::string& name)
{
    const auto folded = [](std::string text) {
        for (char& ch : text)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text;
    };
    const std::string key = folded(name);
    if (const auto found = byName_.find(key); found != byName_.end())
        return Material(found->second);
    // Materials are read in order, as far as the first match, and each name seen is kept
    // for later lookups (the first material of a name wins, as in a scan from the start).
    for (; named_ < Count(); ++named_) {
        TMaterial3DS* m = Material(named_);
        const std::string seen = folded(m->Name);
        byName_.emplace(seen, named_);
        if (seen == key) {
            ++named_;
            return m;
        }
    }
    return nullptr;
}

int32_t TObjectList::MeshCount()
{
    if (meshes_.empty())
        meshes_.resize(GetMeshCount(owner_));
    return static_cast<int32_t>(meshes_.size());
}

TMesh3DS* TObjectList::Mesh(int32_t index)
{
    MeshCount();
    return CachedSlot(meshes_, index, [&](TMesh3DS& m) { GetMeshByIndex(owner_, index, m); });
}

TFile3DS::TFile3DS() : materials_(*this), objects_(*this) {}

TFile3DS::~TFile3DS()
{
    ClearLists();
    ReleaseStream();
}

std::unique_ptr<TFile3DS> TFile3DS::CreateFromFile(const std::string& fileName)
{
    auto file = std::make_unique<TFile3DS>();
    file->fileName_ = fileName;
    file->ownedStream_ = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    file->stream_ = file->ownedStream_.get();
    file->InitDatabase();
    try {
        file->ReadDatabase();
    } catch (Exception& e) {
        e.SetMessage(MessageNamingFile(e.Message(), fileName));
        throw;
    }
    return file;
}

void TFile3DS::LoadFromStream(TStream& stream)
{
    ReleaseStream();
    ClearLists();
    fileName_.clear();
    stream_ = &stream;
    InitDatabase();
    ReadDatabase();
}

void TFile3DS::ClearLists()
{
    materials_.ClearList();
    objects_.ClearLists();
    ReleaseDatabase();
}

void TFile3DS::ReleaseStream()
{
    ownedStream_.reset();
    stream_ = nullptr;
    bytes_ = std::vector<uint8_t>();
}

void TFile3DS::InitDatabase()
{
    database_ = TDatabase3DS();
}

void TFile3DS::ReleaseDatabase()
{
    database_.TopChunk.reset();
    database_.ObjList.reset();
    database_.MatList.reset();
}

void TFile3DS::ReadDatabase()
{
    try {
        const int64_t streamSize = stream_->Size();
        // One read of the whole stream: the tree and the records then cost no system calls.
        bytes_.assign(streamSize < 0 ? 0 : size_t(streamSize), 0);
        stream_->SetPosition(0);
        if (!bytes_.empty())
            stream_->ReadBuffer(bytes_.data(), static_cast<int64_t>(bytes_.size()));
        const uint64_t available = bytes_.size();
        database_.TopChunk = ReadChunkHeader(*this, 0, available, false);
        TChunk3DS& top = *database_.TopChunk;
        if (!IsMainChunkTag(top.Tag))
            return;
        // A root that claims more than the stream holds is rejected before anything is read.
        if (top.Size < ChunkHeaderSize3DS || top.Size > available)
            throw E3DSError(std::string(Err3DSInvalidChunk) + "\n" + ChunkText3DS(top.Tag, 0) + " claims " +
                            Grouped3DS(top.Size) + " bytes, the file holds " + Grouped3DS(available));
        if (OnProgress)
            OnProgress(0, static_cast<int32_t>(streamSize));
        ReadChildren(*this, top);
        TChunk3DS* kfdata = FindChunk(&top, KFDATA);
        AssignParentNames(*this, kfdata, ParseKeyframes(*this, kfdata));
    } catch (const std::bad_alloc&) {
        ReleaseDatabase();
        throw E3DSError(std::string(Err3DSNotEnoughMemory) + "\nthe chunk tree of " + Grouped3DS(bytes_.size()) +
                        " bytes did not fit in memory");
    } catch (...) {
        ReleaseDatabase();
        throw;
    }
}

} // namespace vornek
