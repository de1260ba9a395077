#pragma once

namespace qv {

// The windows are laid out in twips, 15 to the pixel: whole numbers for places finer than a pixel.
constexpr int kTwipsPerPixel = 15;

constexpr int pixels(int twips) {
    // Rounded to the nearest pixel, halves away from zero.
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

} // namespace qv
