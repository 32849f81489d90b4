/*
 * Draws the demo's intake pictures into an in-memory RGB canvas and encodes them as PNG bytes
 * without any image or compression library. intake_picture_png paints the scene, and png wraps the
 * canvas in IHDR, IDAT and IEND chunks. The IDAT data is the canvas's scanlines, which zlib_stored
 * packs into uncompressed deflate blocks. crc32 supplies the checksum that ends each chunk, and
 * adler32 the one that ends the zlib stream.
 */
#include "seed/demo_photos.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace crmapi::seed {

namespace {

// Every picture has this fixed size, and both the IHDR header and the scanline layout read it.
constexpr int kWidth = 240;
constexpr int kHeight = 180;

struct Rgb {
  std::uint8_t r, g, b;
};

class Canvas {
 public:
  // Every pixel starts as {0, 0, 0} because the vector value-initialises its elements.
  Canvas() : pixels_(static_cast<std::size_t>(kWidth * kHeight)) {}

  void set(int x, int y, Rgb colour) {
    // Points off the canvas are dropped, so callers can draw shapes across the edges without
    // clipping them first.
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    pixels_[static_cast<std::size_t>(y * kWidth + x)] = colour;
  }
  // The bounds are half-open, so rect(0, y, kWidth, y + 1) fills exactly row y.
  void rect(int x0, int y0, int x1, int y1, Rgb colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, colour);
  }
  // A filled disc, or a ring `width` pixels wide when width > 0.
  void disc(int cx, int cy, int radius, Rgb colour, int width = 0) {
    const int outer = radius * radius;
    // With no width, inner is -1 and every squared distance (at least 0) passes d > inner, which
    // gives a filled disc. With radius 14 and width 3, only squared distances from 122 to 196
    // pass, which gives a ring about three pixels thick.
    const int inner = width > 0 ? (radius - width) * (radius - width) : -1;
    for (int y = cy - radius; y <= cy + radius; ++y) {
      for (int x = cx - radius; x <= cx + radius; ++x) {
        int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d <= outer && d > inner) set(x, y, colour);
      }
    }
  }
  // Scanlines as PNG wants them: a filter byte (none) before each row of RGB bytes.
  std::string scanlines() const {
    std::string out;
    // The size is 180 rows of one filter byte plus 240 × 3 colour bytes, which is 129780 bytes.
    out.reserve(static_cast<std::size_t>(kHeight * (1 + kWidth * 3)));
    for (int y = 0; y < kHeight; ++y) {
      out.push_back('\0');
      for (int x = 0; x < kWidth; ++x) {
        const Rgb& p = pixels_[static_cast<std::size_t>(y * kWidth + x)];
        out.push_back(static_cast<char>(p.r));
        out.push_back(static_cast<char>(p.g));
        out.push_back(static_cast<char>(p.b));
      }
    }
    return out;
  }

 private:
  std::vector<Rgb> pixels_;
};

std::uint32_t crc32(std::string_view data) {
  // The CRC-32 table that PNG requires is built once, on the first call.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char byte : data) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view data) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length field counts only the data, while the CRC covers the four type bytes plus the data.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body.append(data);
  out.append(body);
  put_u32(out, crc32(body));
}

// A zlib stream of stored (uncompressed) deflate blocks: the pictures are small, so no compressor is needed.
std::string zlib_stored(std::string_view data) {
  std::string out = {'\x78', '\x01'};
  constexpr std::size_t kBlock = 65535;
  std::size_t at = 0;
  do {
    // A stored block holds at most 65535 bytes, so the 129780 scanline bytes go out as one block
    // of 65535 and a last block of 64245.
    std::size_t size = std::min(kBlock, data.size() - at);
    // For empty data the do-while still writes one empty final block.
    bool last = at + size == data.size();
    out.push_back(last ? '\x01' : '\x00');
    out.push_back(static_cast<char>(size & 0xFF));
    out.push_back(static_cast<char>(size >> 8));
    // Each stored block header gives LEN in little-endian order, followed by its one's complement
    // NLEN.
    out.push_back(static_cast<char>(~size & 0xFF));
    out.push_back(static_cast<char>((~size >> 8) & 0xFF));
    out.append(data.substr(at, size));
    at += size;
  } while (at < data.size());
  // The zlib stream ends with the Adler-32 of the uncompressed data, written big-endian.
  put_u32(out, adler32(data));
  return out;
}

std::string png(const Canvas& canvas) {
  std::string out("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  put_u32(header, kWidth);
  put_u32(header, kHeight);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter method, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", zlib_stored(canvas.scanlines()));
  put_chunk(out, "IEND", "");
  return out;
}

}  // namespace

std::string intake_picture_png(int variant) {
  static constexpr std::array<Rgb, 4> kBodies = {{{38, 84, 160}, {200, 200, 205}, {150, 30, 40}, {40, 40, 44}}};
  const Rgb body = kBodies[static_cast<std::size_t>(variant) % kBodies.size()];
  const Rgb glass{120, 160, 190};
  const Rgb tyre{25, 25, 28};
  const Rgb rim{170, 170, 175};
  Canvas c;
  for (int y = 0; y < kHeight; ++y) {  // workshop wall fading into the floor
    // The wall darkens by one step every three rows, from 215 at the top to 176 at row 119, with
    // blue 10 higher. Rows from 120 down are a flat floor grey.
    auto shade = static_cast<std::uint8_t>(y < 120 ? 215 - y / 3 : 120);
    c.rect(0, y, kWidth, y + 1, y < 120 ? Rgb{shade, shade, static_cast<std::uint8_t>(shade + 10)} : Rgb{shade, shade, shade});
  }
  c.rect(0, 118, kWidth, 121, {90, 90, 95});
  c.rect(30, 92, 210, 132, body);  // body
  c.rect(70, 66, 170, 94, body);   // cabin
  c.rect(78, 72, 116, 92, glass);
  c.rect(122, 72, 162, 92, glass);
  c.rect(200, 100, 210, 108, {250, 220, 120});  // head lamp
  c.rect(30, 100, 36, 108, {200, 40, 40});      // tail lamp
  for (int cx : {70, 170}) {
    c.disc(cx, 134, 17, tyre);
    c.disc(cx, 134, 8, rim);
  }
  static constexpr std::array<std::array<int, 2>, 4> kSpots = {{{60, 104}, {150, 80}, {190, 112}, {110, 120}}};
  // Adding variant / 4 moves the spot on for each further round of four colours. Variants 0 to 15
  // therefore give sixteen different colour and spot pairs; for example, variant 4 gets body 0 and
  // spot 1.
  const auto& spot = kSpots[static_cast<std::size_t>(variant / 4 + variant) % kSpots.size()];
  c.disc(spot[0], spot[1], 5, {230, 230, 230});
  // The red ring of radius 14 and width 3 is drawn around the white dot underneath.
  c.disc(spot[0], spot[1], 14, {220, 20, 20}, 3);
  return png(c);
}

}  // namespace crmapi::seed
