// Image files read back for the tests: the BMP that plenvar writes, and PNG
// images decoded with libpng, both as red, green and blue values per pixel.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/PixelSupport.h"
#include "testing/TestSupport.h"

// A BMP file as written by Allegro's saver: the header fields that tell the
// format, and the pixels, bottom row first, each row padded to 4 bytes.
struct BmpImage {
  std::string bytes;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int compression = -1;
  std::size_t pixelsOffset = 0;

  Rgb at(int x, int y) const {
    std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::size_t offset = pixelsOffset + static_cast<std::size_t>(height - 1 - y) * rowBytes + x * 3;
    auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(bytes[offset + i])); };
    return {byte(2), byte(1), byte(0)};
  }
};

inline std::uint32_t littleEndian(const std::string& bytes, std::size_t offset, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// Reads the BMP file; a file that is not a complete uncompressed 24-bit BMP
// fails the test.
inline BmpImage readBmp(const std::string& path) {
  BmpImage image;
  image.bytes = readFile(path);
  const std::string& b = image.bytes;
  if (b.size() < 54 || b.compare(0, 2, "BM") != 0) {
    ADD_FAILURE() << path << " is not a BMP file";
    return image;
  }
  image.pixelsOffset = littleEndian(b, 10, 4);
  image.width = static_cast<std::int32_t>(littleEndian(b, 18, 4));
  image.height = static_cast<std::int32_t>(littleEndian(b, 22, 4));
  image.bitsPerPixel = static_cast<int>(littleEndian(b, 28, 2));
  image.compression = static_cast<int>(littleEndian(b, 30, 4));
  std::size_t rowBytes = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
  if (image.bitsPerPixel != 24 || image.compression != 0 || image.height <= 0 ||
      b.size() < image.pixelsOffset + rowBytes * image.height) {
    ADD_FAILURE() << path << " is not a complete uncompressed 24-bit BMP, bottom row first";
    image.width = image.height = 0;
  }
  return image;
}

// A decoded PNG image, 8 bits a channel.
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row from the top

  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes the open PNG file into image through libpng's reader; false when
// libpng cannot. No object with a destructor lives in this frame, which
// libpng's errors leave by a long jump.
inline bool decodePng(png_structp png, png_infop info, std::FILE* file, std::vector<unsigned char>& bytes,
                      PngImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  // As large as PNG allows, as plenvar writes them; what libpng would let
  // pass with a warning, such as a wrong check of the compressed data, fails.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_benign_errors(png, 0);
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  std::size_t rowBytes = 3 * static_cast<std::size_t>(image.width);
  bytes.resize(rowBytes);
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    png_read_row(png, bytes.data(), nullptr);
    for (std::size_t i = 0; i < rowBytes; i += 3) image.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
  }
  png_read_end(png, nullptr);
  return true;
}

// Reads the PNG file with libpng, any colour type turned into 8-bit RGB (an
// alpha channel dropped); a file that libpng cannot read fails the test.
inline PngImage readPng(const std::string& path) {
  PngImage image;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    ADD_FAILURE() << "cannot open " << path;
    return image;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<unsigned char> bytes;
  if (!info || !decodePng(png, info, file, bytes, image)) {
    ADD_FAILURE() << path << " is not a PNG image that libpng can decode";
    image = PngImage{};
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return image;
}
