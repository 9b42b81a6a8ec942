// Reading the PNG files the tools write, for checks on their pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A decoded PNG file: RGB rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    std::array<int, 3> At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // The largest of the three channels.
    int Brightness(int x, int y) const;
};

// The picture, or an empty one after a test failure naming the file.
Picture ReadPng(const std::string& fileName);
