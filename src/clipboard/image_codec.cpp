#include "clipboard/image_codec.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace korvane::clipboard {

namespace {

std::uint32_t load_u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t load_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void store_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void store_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The size check that comes before any pixel allocation.
std::optional<std::string> too_large(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return "image has no pixels";
    if (width > kMaxDecodedBytes || height > kMaxDecodedBytes || width * height * 4 > kMaxDecodedBytes) {
        return fmt::format("image of {}x{} pixels exceeds the decoding limit", width, height);
    }
    return std::nullopt;
}

DecodeResult decode_png(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        DecodeFailed f{image.message};
        png_image_free(&image);
        return f;
    }
    if (auto e = too_large(image.width, image.height)) {
        png_image_free(&image);
        return DecodeFailed{*e};
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        DecodeFailed f{image.message};
        png_image_free(&image);
        return f;
    }
    return out;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}
void jpeg_quiet(j_common_ptr, int) {}

// No object with a destructor lives between the setjmp and a longjmp from the library: the output
// buffer is made before the jump point, and only its contents change after it.
DecodeResult decode_jpeg(std::span<const std::uint8_t> bytes) {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    std::vector<std::uint8_t> pixels;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeFailed{err.message};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (auto e = too_large(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeFailed{*e};
    }
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 4;
    pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    const std::uint32_t w = cinfo.output_width, h = cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return RgbaImage{w, h, std::move(pixels)};
}

struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int gif_read(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), r->bytes.size() - r->at);
    std::memcpy(out, r->bytes.data() + r->at, k);
    r->at += k;
    return static_cast<int>(k);
}

// The first image of the file on its logical screen, with the transparency of its graphics control.
DecodeResult decode_gif(std::span<const std::uint8_t> bytes) {
    MemoryReader reader{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, gif_read, &error);
    if (!gif) return DecodeFailed{GifErrorString(error) ? GifErrorString(error) : "gif open failed"};
    struct Closer {
        GifFileType* g;
        ~Closer() { DGifCloseFile(g, nullptr); }
    } closer{gif};
    auto failed = [&] {
        const char* t = GifErrorString(gif->Error);
        return DecodeFailed{t ? t : "gif decoding failed"};
    };
    if (auto e = too_large(static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight))) {
        return DecodeFailed{*e};
    }
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type{};
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return failed();
        if (type == TERMINATE_RECORD_TYPE) return DecodeFailed{"gif holds no image"};
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return failed();
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb{};
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return failed();
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return failed();
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0) return DecodeFailed{"gif image has no pixels"};
        if (auto e = too_large(static_cast<std::uint32_t>(d.Width), static_cast<std::uint32_t>(d.Height))) {
            return DecodeFailed{*e};
        }
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map) return DecodeFailed{"gif has no colour map"};
        std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
        std::vector<std::vector<GifPixelType>> rows(static_cast<std::size_t>(d.Height));
        auto read_row = [&](int y) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
            rows[static_cast<std::size_t>(y)] = line;
            return true;
        };
        if (d.Interlace) {
            static constexpr int kStart[] = {0, 4, 2, 1};
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
                    if (!read_row(y)) return failed();
        } else {
            for (int y = 0; y < d.Height; ++y)
                if (!read_row(y)) return failed();
        }
        const auto w = static_cast<std::uint32_t>(gif->SWidth > 0 ? gif->SWidth : d.Width);
        const auto h = static_cast<std::uint32_t>(gif->SHeight > 0 ? gif->SHeight : d.Height);
        RgbaImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 0)};
        for (int y = 0; y < d.Height; ++y) {
            const long long oy = static_cast<long long>(d.Top) + y;
            if (oy < 0 || oy >= h) continue;
            for (int x = 0; x < d.Width; ++x) {
                const long long ox = static_cast<long long>(d.Left) + x;
                if (ox < 0 || ox >= w) continue;
                const int index = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                if (index == transparent || index >= map->ColorCount) continue;
                std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(oy) * w + static_cast<std::size_t>(ox)) * 4];
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
                p[3] = 255;
            }
        }
        return out;
    }
}

struct TiffInput {
    MemoryReader reader;
    std::string error;
};

tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
    auto& r = static_cast<TiffInput*>(h)->reader;
    if (n < 0 || r.at > r.bytes.size()) return 0;
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), r.bytes.size() - r.at);
    std::memcpy(out, r.bytes.data() + r.at, k);
    r.at += k;
    return static_cast<tmsize_t>(k);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    auto& r = static_cast<TiffInput*>(h)->reader;
    std::uint64_t base = whence == SEEK_CUR ? r.at : whence == SEEK_END ? r.bytes.size() : 0;
    const std::uint64_t at = base + off;
    r.at = static_cast<std::size_t>(std::min<std::uint64_t>(at, std::numeric_limits<std::size_t>::max()));
    return at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffInput*>(h)->reader.bytes.size(); }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}
int tiff_error(TIFF*, void* user, const char* module, const char* fmt_text, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt_text, args);
    auto* in = static_cast<TiffInput*>(user);
    if (in->error.empty()) in->error = module ? fmt::format("{}: {}", module, text) : std::string(text);
    return 1;
}
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

DecodeResult decode_tiff(std::span<const std::uint8_t> bytes) {
    TiffInput in{{bytes}, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &in);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_quiet, &in);
    TIFF* tif = TIFFClientOpenExt("clipboard", "rm", &in, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                                  tiff_map, tiff_unmap, options);
    TIFFOpenOptionsFree(options);
    auto failed = [&](std::string_view fallback) {
        return DecodeFailed{in.error.empty() ? std::string(fallback) : in.error};
    };
    if (!tif) return failed("tiff open failed");
    struct Closer {
        TIFF* t;
        ~Closer() { TIFFClose(t); }
    } closer{tif};
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) {
        return failed("tiff has no image size");
    }
    if (auto e = too_large(w, h)) return DecodeFailed{*e};
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        return failed("tiff decoding failed");
    }
    RgbaImage out{w, h, std::vector<std::uint8_t>(raster.size() * 4)};
    for (std::size_t i = 0; i < raster.size(); ++i) {
        out.rgba[i * 4 + 0] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
        out.rgba[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
        out.rgba[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
        out.rgba[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
    }
    return out;
}

DecodeResult decode_bmp(std::span<const std::uint8_t> file) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
    auto take_error = [&](std::string_view fallback) {
        DecodeFailed f{error && error->message ? error->message : std::string(fallback)};
        if (error) g_error_free(error);
        error = nullptr;
        return f;
    };
    if (!loader) return take_error("no bmp loader");
    const bool written = gdk_pixbuf_loader_write(loader, file.data(), file.size(), &error);
    DecodeFailed write_error;
    if (!written) write_error = take_error("bmp decoding failed");
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    if (!written) {
        g_object_unref(loader);
        return write_error;
    }
    if (!closed) {
        auto f = take_error("bmp decoding failed");
        g_object_unref(loader);
        return f;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!pixbuf) {
        g_object_unref(loader);
        return DecodeFailed{"bmp decoding gave no image"};
    }
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    RgbaImage out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
    for (int y = 0; y < h; ++y) {
        const guchar* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
            p[0] = row[x * channels + 0];
            p[1] = row[x * channels + 1];
            p[2] = row[x * channels + 2];
            p[3] = channels == 4 ? row[x * channels + 3] : 255;
        }
    }
    g_object_unref(loader);
    return out;
}

DecodeResult decode_dib(std::span<const std::uint8_t> dib) {
    const auto offset = dib_pixel_offset(dib);
    if (!offset) return DecodeUnsupported{};
    const std::uint32_t header = load_u32(dib, 0);
    const std::int64_t width = header == 12 ? load_u16(dib, 4) : static_cast<std::int32_t>(load_u32(dib, 4));
    std::int64_t height = header == 12 ? load_u16(dib, 6) : static_cast<std::int32_t>(load_u32(dib, 8));
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0) return DecodeFailed{"bitmap has no pixels"};
    if (auto e = too_large(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) return DecodeFailed{*e};
    const std::uint64_t file_size = dib.size() + 14ULL;
    const std::uint64_t pixels_at = *offset + 14;
    if (file_size > std::numeric_limits<std::uint32_t>::max() || pixels_at > std::numeric_limits<std::uint32_t>::max()) {
        return DecodeFailed{"bitmap too large"};
    }
    std::vector<std::uint8_t> file;
    file.reserve(static_cast<std::size_t>(file_size));
    file.push_back('B');
    file.push_back('M');
    store_u32(file, static_cast<std::uint32_t>(file_size));
    store_u16(file, 0);
    store_u16(file, 0);
    store_u32(file, static_cast<std::uint32_t>(pixels_at));
    file.insert(file.end(), dib.begin(), dib.end());
    return decode_bmp(file);
}

Result<std::vector<std::uint8_t>> check_rgba(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba) {
    const auto expected = rgba_length(width, height);
    if (!expected || *expected != rgba.size()) {
        return fail(fmt::format("invalid RGBA length: expected {}, got {}", expected ? *expected : 0, rgba.size()));
    }
    if (width > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return fail("image width too large");
    if (height > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return fail("image height too large");
    return std::vector<std::uint8_t>{};
}

// The rows last to first, each pixel as blue, green, red (and alpha), each row padded with zeros to
// `stride` bytes.
void append_bottom_up_bgr(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> rgba, bool alpha, std::uint64_t stride) {
    const std::uint64_t pixel_bytes = (alpha ? 4ULL : 3ULL) * width;
    for (std::uint32_t r = height; r-- > 0;) {
        const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(r) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            out.push_back(row[x * 4 + 2]);
            out.push_back(row[x * 4 + 1]);
            out.push_back(row[x * 4 + 0]);
            if (alpha) out.push_back(row[x * 4 + 3]);
        }
        out.resize(out.size() + static_cast<std::size_t>(stride - pixel_bytes), 0);
    }
}

}  // namespace

std::optional<std::uint64_t> rgba_length(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t row = static_cast<std::uint64_t>(width) * 4;
    if (height != 0 && row > std::numeric_limits<std::uint64_t>::max() / height) return std::nullopt;
    return row * height;
}

std::optional<std::uint64_t> dib_pixel_offset(std::span<const std::uint8_t> dib) {
    if (dib.size() < 4) return std::nullopt;
    const std::uint64_t header = load_u32(dib, 0);
    std::uint64_t offset = 0;
    if (header == 12) {
        if (dib.size() < 12) return std::nullopt;
        const std::uint16_t bits = load_u16(dib, 10);
        offset = 12 + (bits <= 8 ? 3ULL << bits : 0);
    } else {
        if (header < 40 || header > dib.size()) return std::nullopt;
        const std::uint64_t clr_used = load_u32(dib, 32);
        const std::uint16_t bits = load_u16(dib, 14);
        const std::uint64_t colours = clr_used != 0 ? clr_used : bits <= 8 ? 1ULL << bits : 0;
        std::uint64_t part = header;
        if (header == 40) {
            const std::uint32_t compression = load_u32(dib, 16);
            if (compression == 3) part += 12;       // BI_BITFIELDS
            else if (compression == 6) part += 16;  // BI_ALPHABITFIELDS
        }
        offset = 4 * colours + part;
    }
    if (dib.size() < offset) return std::nullopt;
    return offset;
}

DecodeResult decode_clip_image(std::uint8_t format_id, std::span<const std::uint8_t> bytes) {
    switch (format_id) {
        case 1: return decode_png(bytes);
        case 2: return decode_jpeg(bytes);
        case 3: return decode_tiff(bytes);
        case 4: return decode_gif(bytes);
        case 5: return decode_dib(bytes);
        default: return DecodeUnsupported{};
    }
}

Result<std::vector<std::uint8_t>> encode_png(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba) {
    if (auto st = check_rgba(width, height, rgba); !st) return std::unexpected(st.error());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) {
        std::string text = image.message;
        png_image_free(&image);
        return fail(text.empty() ? "png encoding failed" : text);
    }
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        std::string text = image.message;
        png_image_free(&image);
        return fail(text.empty() ? "png encoding failed" : text);
    }
    out.resize(size);
    return out;
}

Result<std::vector<std::uint8_t>> rgba_to_dib(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba) {
    if (auto st = check_rgba(width, height, rgba); !st) return std::unexpected(st.error());
    const std::uint64_t stride = (3ULL * width + 3) & ~3ULL;
    if (height != 0 && stride > (std::numeric_limits<std::uint64_t>::max() - 40) / height) return fail("image too large");
    const std::uint64_t image_size = stride * height;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(40 + image_size));
    store_u32(out, 40);
    store_u32(out, width);
    store_u32(out, height);
    store_u16(out, 1);
    store_u16(out, 24);
    store_u32(out, 0);
    store_u32(out, static_cast<std::uint32_t>(image_size));
    for (int i = 0; i < 4; ++i) store_u32(out, 0);
    append_bottom_up_bgr(out, width, height, rgba, false, stride);
    return out;
}

Result<std::vector<std::uint8_t>> rgba_to_dibv5(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> rgba) {
    if (auto st = check_rgba(width, height, rgba); !st) return std::unexpected(st.error());
    std::vector<std::uint8_t> out;
    out.reserve(124 + rgba.size());
    store_u32(out, 124);
    store_u32(out, width);
    store_u32(out, height);
    store_u16(out, 1);
    store_u16(out, 32);
    store_u32(out, 3);  // BI_BITFIELDS
    store_u32(out, static_cast<std::uint32_t>(rgba.size()));
    for (int i = 0; i < 4; ++i) store_u32(out, 0);  // resolution, colours used and important
    store_u32(out, 0x00FF0000);
    store_u32(out, 0x0000FF00);
    store_u32(out, 0x000000FF);
    store_u32(out, 0xFF000000);
    store_u32(out, 0x73524742);                      // LCS_sRGB, "sRGB"
    for (int i = 0; i < 9 + 3; ++i) store_u32(out, 0);  // endpoints, then the three gammas
    store_u32(out, 4);                               // LCS_GM_IMAGES
    for (int i = 0; i < 3; ++i) store_u32(out, 0);   // profile data and size, reserved
    append_bottom_up_bgr(out, width, height, rgba, true, 4ULL * width);
    return out;
}

}  // namespace korvane::clipboard
