#include "FileFormats/File3DS.h"

#include <array>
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
    // The sign is tested first, since a negative index cast to size_t would become a huge number.
    if (index < 0 || size_t(index) >= slots.size())
        throw EListError(Format("List index out of bounds (%d)", index));
    if (!slots[index]) {
        // The record enters the slot only after read succeeds. If read throws, the slot stays
        // empty and the next request tries again.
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
std::vector<TNodeList> ParseKeyframes(TDatabase3DS& db, TChunk3DS* kfdata)
{
    std::vector<TNodeList> nodes;
    if (!kfdata)
        return nodes;
    bool unnumbered = false;
    for (TChunk3DS* c = kfdata->Children; c; c = c->Sibling) {
        if (!IsNodeTag(c->Tag))
            continue;
        TNodeList& node = nodes.emplace_back();
        TChunk3DS* header = FindChunk(c, NODE_HDR);
        if (!header)
            continue;
        ReadNodeHeader(db, *header, node.Name, node.ParentID);
        TChunk3DS* id = FindChunk(c, NODE_ID);
        node.ID = id ? ReadNodeID(db, *id) : int16_t(-1);
        node.Tag = c->Tag;
        if (c->Tag == OBJECT_NODE_TAG)
            if (TChunk3DS* instance = FindChunk(c, INSTANCE_NAME))
                node.InstStr = TakeString(db, *instance);
        unnumbered = unnumbered || node.ID == -1;
    }
    if (unnumbered)
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i].ID = static_cast<int16_t>(i);
    return nodes;
}

// The first node with each ID, so that a duplicate ID names the node it named before. An
// open-addressed table of at least twice as many slots as nodes: built in one pass, each
// lookup a few probes, its size following the file's node count.
class TNodeIndex {
public:
    explicit TNodeIndex(const std::vector<TNodeList>& nodes) : nodes_(nodes)
    {
        size_t size = 16;
        while (size < 2 * nodes.size())
            size *= 2;
        slots_.assign(size, -1);
        for (size_t i = 0; i < nodes.size(); ++i) {
            int32_t& slot = slots_[Find(nodes[i].ID)];
            if (slot < 0)
                slot = static_cast<int32_t>(i);
        }
    }
    const TNodeList* NodeWithID(int16_t id) const
    {
        const int32_t found = slots_[Find(id)];
        return found < 0 ? nullptr : &nodes_[size_t(found)];
    }

private:
    // The slot that holds id's node, or the empty one where it would go.
    size_t Find(int16_t id) const
    {
        const size_t mask = slots_.size() - 1;
        // Multiplying spreads IDs that count up from 0 over the table.
        size_t i = (static_cast<uint16_t>(id) * size_t(0x9E3779B1u)) & mask;
        while (slots_[i] >= 0 && nodes_[size_t(slots_[i])].ID != id)
            i = (i + 1) & mask;
        return i;
    }

    const std::vector<TNodeList>& nodes_;
    std::vector<int32_t> slots_;
};

// The order in which the node tags are given their parents' names.
constexpr uint16_t NodeTagOrder[] = {TARGET_NODE_TAG, OBJECT_NODE_TAG,   CAMERA_NODE_TAG,
                                     LIGHT_NODE_TAG,  L_TARGET_NODE_TAG, SPOTLIGHT_NODE_TAG};

// The first chunk of each node tag in NodeTagOrder within the subtree of top, depth first,
// found in one walk.
void FirstNodesOfTags(TChunk3DS* top, std::array<TChunk3DS*, 6>& first, size_t& missing)
{
    for (TChunk3DS* c = top; c && missing; c = c->Sibling) {
        for (size_t k = 0; k < first.size(); ++k)
            if (c->Tag == NodeTagOrder[k] && !first[k]) {
                first[k] = c;
                --missing;
            }
        FirstNodesOfTags(c->Children, first, missing);
    }
}

// Stores each node's parent name ("name" or "name.instance") under its NODE_HDR. Nodes are
// taken tag by tag, each tag's from its first chunk in the tree along that chunk's siblings.
void AssignParentNames(TDatabase3DS& db, TChunk3DS* kfdata, const std::vector<TNodeList>& nodes)
{
    if (!kfdata)
        return;
    const TNodeIndex index(nodes);
    std::array<TChunk3DS*, 6> first{};
    size_t missing = first.size();
    // kfdata itself is no node; its subtree holds them.
    FirstNodesOfTags(kfdata->Children, first, missing);
    for (size_t k = 0; k < first.size(); ++k) {
        const uint16_t tag = NodeTagOrder[k];
        for (TChunk3DS* c = first[k]; c; c = FindNextChunk(c->Sibling, tag)) {
            TChunk3DS* header = FindChunk(c, NODE_HDR);
            TChunk3DS* id = FindChunk(c, NODE_ID);
            if (!header || !id)
                continue;
            const TNodeList* node = index.NodeWithID(ReadNodeID(db, *id));
            if (!node || node->ParentID == -1)
                continue;
            const TNodeList* parent = index.NodeWithID(node->ParentID);
            if (!parent || parent->Name.empty())
                continue;
            TChunk3DS* target = FindNextChunk(header->Children, PARENT_NAME);
            if (target && !target->Data)
                continue;
            auto text = std::make_unique<TStringData3DS>();
            text->Value.reserve(parent->Name.size() + (parent->InstStr.empty() ? 0 : 1 + parent->InstStr.size()));
            text->Value = parent->Name;
            if (!parent->InstStr.empty())
                text->Value.append(".").append(parent->InstStr);
            if (!target) {
                target = InitChunk(db);
                target->Tag = PARENT_NAME;
                target->Size = static_cast<uint32_t>(ChunkHeaderSize3DS + text->Value.size() + 1);
                AddChild(*header, target);
            }
            target->Data = std::move(text);
        }
    }
}

} // namespace

int32_t TMaterialList::Count()
{
    if (list_.empty() && owner_.Database().MatListDirty)
        list_.resize(GetMaterialCount(owner_.Database()));
    return static_cast<int32_t>(list_.size());
}

TMaterial3DS* TMaterialList::Material(int32_t index)
{
    if (Count() == 0)
        return nullptr;
    return CachedSlot(list_, index, [&](TMaterial3DS& m) { GetMaterialByIndex(owner_.Database(), index, m); });
}

TMaterial3DS* TMaterialList::MaterialByName(const std::string& name)
{
    if (last_ && name == lastName_)
        return last_;
    TMaterial3DS* found = FindByName(name);
    if (found) {
        lastName_ = name;
        last_ = found;
    }
    return found;
}

TMaterial3DS* TMaterialList::FindByName(const std::string& name)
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
        meshes_.resize(GetMeshCount(owner_.Database()));
    return static_cast<int32_t>(meshes_.size());
}

TMesh3DS* TObjectList::Mesh(int32_t index)
{
    MeshCount();
    return CachedSlot(meshes_, index, [&](TMesh3DS& m) { GetMeshByIndex(owner_.Database(), index, m); });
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
    // A file opened earlier is closed here and its records dropped, so that no slot can answer for
    // the previous stream.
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
    database_.Bytes.reset();
    database_.ByteCount = 0;
}

void TFile3DS::InitDatabase()
{
    database_ = TDatabase3DS();
}

void TFile3DS::ReleaseDatabase()
{
    database_.TopChunk = nullptr;
    database_.FirstKFData = nullptr;
    database_.ObjList.reset();
    database_.MatList.reset();
    database_.Chunks.Clear();
}

void TFile3DS::ReadDatabase()
{
    try {
        const int64_t streamSize = stream_->Size();
        // One read of the whole stream: the tree and the records then cost no system calls.
        // The bytes are written first by the read itself.
        const uint64_t available = streamSize < 0 ? 0 : uint64_t(streamSize);
        database_.Bytes.reset(new uint8_t[available]);
        database_.ByteCount = available;
        stream_->SetPosition(0);
        if (available)
            stream_->ReadBuffer(database_.Bytes.get(), static_cast<int64_t>(available));
        database_.TopChunk = ReadChunkHeader(database_, 0, available, false);
        TChunk3DS& top = *database_.TopChunk;
        if (!IsMainChunkTag(top.Tag))
            return;
        // A root that claims more than the stream holds is rejected before anything is read.
        if (top.Size < ChunkHeaderSize3DS || top.Size > available)
            throw E3DSError(std::string(Err3DSInvalidChunk) + "\n" + ChunkText3DS(top.Tag, 0) + " claims " +
                            Grouped3DS(top.Size) + " bytes, the file holds " + Grouped3DS(available));
        if (OnProgress)
            OnProgress(0, static_cast<int32_t>(streamSize));
        database_.Progress = &OnProgress;
        try {
            ReadChildren(database_, top);
        } catch (...) {
            database_.Progress = nullptr;
            throw;
        }
        database_.Progress = nullptr;
        TChunk3DS* kfdata = database_.FirstKFData;
        AssignParentNames(database_, kfdata, ParseKeyframes(database_, kfdata));
    } catch (const std::bad_alloc&) {
        ReleaseDatabase();
        throw E3DSError(std::string(Err3DSNotEnoughMemory) + "\nthe chunk tree of " + Grouped3DS(database_.ByteCount) +
                        " bytes did not fit in memory");
    } catch (...) {
        ReleaseDatabase();
        throw;
    }
}

} // namespace vornek
