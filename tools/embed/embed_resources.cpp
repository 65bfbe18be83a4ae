// Build-time generator: turns files of the source tree into C++ arrays compiled into the app.
//
//   embed_resources table <out.cpp> <variable> <brotli|raw> <key>=<file>...
//       a read-only table of EmbeddedAsset { key, bytes }, brotli-compressed (quality 11) or as is
//   embed_resources text <out.cpp> <variable> <file>
//       one text as a std::string_view
//   embed_resources rgba <out.cpp> <variable> <width> <height> <file.png>
//       a PNG decoded to 8-bit RGBA rows from the top, as std::array<std::uint8_t, w*h*4>

#include <brotli/encode.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_if_changed(const std::string& path, const std::string& content) {
    std::ifstream old(path, std::ios::binary);
    if (old) {
        const std::string previous{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()};
        if (previous == content) return;  // keeps dependents from rebuilding
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes brotli_compress(const Bytes& input) {
    size_t size = BrotliEncoderMaxCompressedSize(input.size());
    Bytes output(size ? size : 16);
    size = output.size();
    if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(), input.data(),
                               &size, output.data()))
        throw std::runtime_error("brotli compression failed");
    output.resize(size);
    return output;
}

void append_array(std::ostringstream& out, const std::string& name, const Bytes& bytes) {
    out << "alignas(16) constexpr std::uint8_t " << name << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out << "\n   ";
        out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    if (bytes.empty()) out << "0";
    out << "\n};\n";
}

const char* kPrelude = "// Generated at build time by embed_resources. Do not edit.\n"
                       "#include \"embedded_assets.hpp\"\n\n"
                       "namespace brambleton::generated {\nnamespace {\n";

int make_table(int argc, char** argv) {
    if (argc < 5) throw std::runtime_error("table: missing arguments");
    const std::string out_path = argv[2], variable = argv[3], mode = argv[4];
    if (mode != "brotli" && mode != "raw") throw std::runtime_error("table: mode must be brotli or raw");
    std::ostringstream out;
    out << kPrelude;
    std::vector<std::pair<std::string, size_t>> entries;
    for (int i = 5; i < argc; ++i) {
        const std::string spec = argv[i];
        const auto eq = spec.find('=');
        if (eq == std::string::npos) throw std::runtime_error("table: entry must be key=file: " + spec);
        const Bytes content = read_file(spec.substr(eq + 1));
        append_array(out, "entry_" + std::to_string(entries.size()), mode == "brotli" ? brotli_compress(content) : content);
        entries.emplace_back(spec.substr(0, eq), content.size());
    }
    out << "constexpr EmbeddedAsset entries[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i)
        out << "    {\"" << entries[i].first << "\", {entry_" << i << ", sizeof entry_" << i << "}, "
            << entries[i].second << "},\n";
    if (entries.empty()) out << "    {},\n";
    out << "};\n}  // namespace\n\nextern const std::span<const EmbeddedAsset> " << variable << "{entries, "
        << entries.size() << "};\n\n}  // namespace brambleton::generated\n";
    write_if_changed(out_path, out.str());
    return 0;
}

int make_text(int argc, char** argv) {
    if (argc != 5) throw std::runtime_error("text: expected <out.cpp> <variable> <file>");
    const Bytes content = read_file(argv[4]);
    std::ostringstream out;
    out << kPrelude;
    append_array(out, "text", content);
    out << "}  // namespace\n\nextern const std::string_view " << argv[3]
        << "{reinterpret_cast<const char*>(text), " << content.size()
        << "};\n\n}  // namespace brambleton::generated\n";
    write_if_changed(argv[2], out.str());
    return 0;
}

struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

Bytes decode_png_rgba(const std::string& path, png_uint_32 want_width, png_uint_32 want_height) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot read " + path);
    PngRead read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!read.png) throw std::runtime_error("libpng: out of memory");
    read.info = png_create_info_struct(read.png);
    if (!read.info) throw std::runtime_error("libpng: out of memory");
    if (setjmp(png_jmpbuf(read.png))) throw std::runtime_error("not a readable PNG: " + path);
    png_init_io(read.png, file.get());
    png_read_info(read.png, read.info);
    const png_uint_32 width = png_get_image_width(read.png, read.info);
    const png_uint_32 height = png_get_image_height(read.png, read.info);
    if (width != want_width || height != want_height)
        throw std::runtime_error(path + " is " + std::to_string(width) + "x" + std::to_string(height));
    // Whatever the file's colour type, deliver 8-bit RGBA.
    png_set_expand(read.png);
    png_set_strip_16(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_add_alpha(read.png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);
    if (png_get_rowbytes(read.png, read.info) != width * 4) throw std::runtime_error("unexpected row size");
    Bytes pixels(static_cast<size_t>(width) * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * width * 4;
    png_read_image(read.png, rows.data());
    png_read_end(read.png, nullptr);
    return pixels;
}

int make_rgba(int argc, char** argv) {
    if (argc != 7) throw std::runtime_error("rgba: expected <out.cpp> <variable> <width> <height> <file.png>");
    const auto width = static_cast<png_uint_32>(std::stoul(argv[4]));
    const auto height = static_cast<png_uint_32>(std::stoul(argv[5]));
    const Bytes pixels = decode_png_rgba(argv[6], width, height);
    std::ostringstream out;
    out << kPrelude;
    append_array(out, "pixels", pixels);
    out << "}  // namespace\n\nextern const std::span<const std::uint8_t> " << argv[3] << "{pixels, " << pixels.size()
        << "};\n\n}  // namespace brambleton::generated\n";
    write_if_changed(argv[2], out.str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "table") return make_table(argc, argv);
        if (mode == "text") return make_text(argc, argv);
        if (mode == "rgba") return make_rgba(argc, argv);
        std::cerr << "usage: embed_resources table|text|rgba ...\n";
    } catch (const std::exception& e) {
        std::cerr << "embed_resources: " << e.what() << '\n';
    }
    return 1;
}
