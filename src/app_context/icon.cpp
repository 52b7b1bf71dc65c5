/*
 * Renders the default window icon at compile time as 32 x 32 RGBA bytes. draw_icon samples each
 * pixel on a 4 x 4 grid and counts how many samples fall in the rounded square and how many of
 * those also fall in the check mark. Those two counts give the pixel's colour and alpha. constinit
 * requires the array to be filled during constant initialisation.
 */
#include "app_context/icon.h"

namespace vovodive::app_context {
namespace {

// A light-blue square with rounded corners and a white check mark, anti-aliased by sampling
// each pixel 4 x 4 times. Computed by the compiler, so the pixels are plain read-only data.
constexpr double EDGE_LOW = 1.0, EDGE_HIGH = 31.0, CORNER_RADIUS = 7.0;
constexpr double MARK_HALF_WIDTH = 1.8;
constexpr double MARK[3][2] = {{9.0, 16.5}, {14.0, 21.5}, {23.5, 10.5}};
constexpr std::uint8_t BLUE[3] = {102, 178, 240};
constexpr int SAMPLES = 4;

constexpr double clamp(double v, double low, double high) { return v < low ? low : v > high ? high : v; }

// Clamping moves the point into the square shrunk by the radius. The point lies inside when its
// distance to that clamped point is at most the radius, which gives the corners their curves.
// Example: (1.5, 1.5) clamps to (8, 8), a squared distance of 84.5, above 49, so it lies outside.
constexpr bool in_rounded_square(double x, double y) {
  if (x < EDGE_LOW || x > EDGE_HIGH || y < EDGE_LOW || y > EDGE_HIGH) return false;
  const double cx = clamp(x, EDGE_LOW + CORNER_RADIUS, EDGE_HIGH - CORNER_RADIUS);
  const double cy = clamp(y, EDGE_LOW + CORNER_RADIUS, EDGE_HIGH - CORNER_RADIUS);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= CORNER_RADIUS * CORNER_RADIUS;
}

constexpr double squared_distance_to_segment(double x, double y, const double* a, const double* b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  // t is the point's projection onto the segment, clamped to 0..1, so beyond either end the
  // nearest endpoint is used. This gives the strokes round caps. The MARK endpoints differ, so the
  // divisor is never zero.
  const double t = clamp(((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double px = a[0] + t * dx - x, py = a[1] + t * dy - y;
  return px * px + py * py;
}

constexpr bool in_mark(double x, double y) {
  const double limit = MARK_HALF_WIDTH * MARK_HALF_WIDTH;
  // The two strokes share MARK[1], the corner of the check mark.
  return squared_distance_to_segment(x, y, MARK[0], MARK[1]) <= limit ||
         squared_distance_to_segment(x, y, MARK[1], MARK[2]) <= limit;
}

constexpr std::array<std::uint8_t, ICON_SIZE * ICON_SIZE * 4> draw_icon() {
  std::array<std::uint8_t, ICON_SIZE * ICON_SIZE * 4> pixels{};
  for (std::uint32_t row = 0; row < ICON_SIZE; ++row) {
    for (std::uint32_t column = 0; column < ICON_SIZE; ++column) {
      int square = 0, mark = 0;
      for (int sy = 0; sy < SAMPLES; ++sy) {
        for (int sx = 0; sx < SAMPLES; ++sx) {
          // Sample centres sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in each direction.
          const double x = column + (sx + 0.5) / SAMPLES, y = row + (sy + 0.5) / SAMPLES;
          if (!in_rounded_square(x, y)) continue;
          ++square;
          if (in_mark(x, y)) ++mark;
        }
      }
      // Four bytes per pixel, rows stored one after another.
      const std::size_t at = (row * ICON_SIZE + column) * 4;
      for (int channel = 0; channel < 3; ++channel) {
        // Colour of the covered part: white where the mark is, blue elsewhere.
        const int covered = square ? (255 * mark + BLUE[channel] * (square - mark)) / square : 0;
        pixels[at + channel] = static_cast<std::uint8_t>(covered);
      }
      // Alpha is the square's share of the 16 samples: 8 covered samples give 255*8/16 = 127.
      pixels[at + 3] = static_cast<std::uint8_t>(255 * square / (SAMPLES * SAMPLES));
    }
  }
  return pixels;
}

}  // namespace

constinit const std::array<std::uint8_t, ICON_SIZE * ICON_SIZE * 4> DEFAULT_WINDOW_ICON = draw_icon();

}  // namespace vovodive::app_context
