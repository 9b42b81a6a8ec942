// An input backend for tests: keys held and the cursor are plain data, and every cursor
// call is recorded. Installed for the lifetime of the object.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "Framework/Input.h"

using namespace vornek;

class TFakeInputBackend : public TInputBackend {
public:
    TFakeInputBackend() : previous_(SetInputBackend(this)) {}
    ~TFakeInputBackend() override { SetInputBackend(previous_); }
    TFakeInputBackend(const TFakeInputBackend&) = delete;
    TFakeInputBackend& operator=(const TFakeInputBackend&) = delete;

    // Virtual keys held down.
    std::set<int> down;
    // Characters typed by another key than the US layout's (-1: by none).
    std::map<char, int16_t> layout;
    TPoint cursor{};
    TPoint screen{800, 600};
    std::vector<bool> visibility;
    std::vector<TPoint> warps;

    int16_t VkKeyScan(char c) override
    {
        auto it = layout.find(c);
        return it != layout.end() ? it->second : DefaultLayoutVkKeyScan(c);
    }
    bool IsKeyDown(int vk) override { return down.count(vk) != 0; }
    void SetCursorVisible(bool visible) override { visibility.push_back(visible); }
    TPoint CursorPos() override { return cursor; }
    // Like a real warp: the cursor is there afterwards.
    bool SetCursorPos(TPoint position) override
    {
        warps.push_back(position);
        cursor = position;
        return true;
    }
    TPoint ScreenSize() override { return screen; }

private:
    TInputBackend* previous_;
};
