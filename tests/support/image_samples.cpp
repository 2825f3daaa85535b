#include "image_samples.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>

#include "test_env.hpp"

namespace korvane::test {

namespace {

// The cube levels 0, 51, ..., 255: pattern_image uses only these, so a GIF keeps it exactly.
std::uint8_t level(std::uint32_t v) { return static_cast<std::uint8_t>((v % 6) * 51); }

}  // namespace

clipboard::RgbaImage pattern_image(std::uint32_t width, std::uint32_t height) {
    clipboard::RgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = level(x);
            p[1] = level(y);
            p[2] = level(x + 2 * y + 1);
            p[3] = 255;
        }
    return image;
}

std::vector<std::uint8_t> png_of(const clipboard::RgbaImage& image) {
    auto png = clipboard::encode_png(image.width, image.height, image.rgba);
    if (!png) throw std::runtime_error(png.error().text);
    return *png;
}

std::vector<std::uint8_t> jpeg_of(const clipboard::RgbaImage& image) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = image.width;
    c.image_height = image.height;
    c.input_components = 4;
    c.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.rgba.data() + static_cast<std::size_t>(c.next_scanline) * image.width * 4);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

std::vector<std::uint8_t> gif_of(const clipboard::RgbaImage& image) {
    TempDir dir;
    const auto path = dir.path() / "image.gif";
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) throw std::runtime_error("EGifOpenFileName");
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 216; ++i) map->Colors[i] = GifColorType{level(i / 36), level(i / 6), level(i)};
    EGifPutScreenDesc(gif, static_cast<int>(image.width), static_cast<int>(image.height), 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height), false, nullptr);
    std::vector<GifPixelType> line(image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            line[x] = static_cast<GifPixelType>((p[0] / 51) * 36 + (p[1] / 51) * 6 + p[2] / 51);
        }
        EGifPutLine(gif, line.data(), static_cast<int>(image.width));
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> tiff_of(const clipboard::RgbaImage& image) {
    TempDir dir;
    const auto path = dir.path() / "image.tiff";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("TIFFOpen");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    const std::uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        TIFFWriteScanline(tif, const_cast<std::uint8_t*>(image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4), y, 0);
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> dib32_of(const clipboard::RgbaImage& image) {
    std::vector<std::uint8_t> out(40, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 40);
    put(4, image.width);
    put(8, image.height);
    out[12] = 1;
    out[14] = 32;
    put(20, image.width * image.height * 4);
    for (std::uint32_t r = image.height; r-- > 0;)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(r) * image.width + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], 0});
        }
    return out;
}

}  // namespace korvane::test
