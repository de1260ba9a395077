#include "app/views.h"

#include <algorithm>

namespace qv::app {
namespace {

// The popup's place was laid out in twips, fifteen to the pixel.
constexpr int kTwipsPerPixel = 15;
constexpr int kAboveScreenBottom = 400; // twips

constexpr int pixels(int twips) {
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

} // namespace

Point alertPlace(const AlertGround& ground) {
    const int left = (ground.screen.width - ground.width) * kTwipsPerPixel;
    const int top =
        ground.screen.height * kTwipsPerPixel - (ground.height * kTwipsPerPixel + kAboveScreenBottom);
    const Point wanted{ground.screen.x + pixels(left), ground.screen.y + pixels(top)};
    return {std::min(wanted.x, ground.available.x + ground.available.width - ground.width),
            std::min(wanted.y, ground.available.y + ground.available.height - ground.height)};
}

} // namespace qv::app
